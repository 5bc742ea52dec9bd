/*
 * Checks that each accessor of the two compiler states replaces one field and nothing else, and
 * that fresh numbers are drawn, saved and restored in order. Some fields hold functions, so states
 * are compared through text: fieldViews() gives one view per function-state field and
 * compilationView() condenses a compilation state into one line. replaceField() pairs with
 * fieldViews() by name and supplies a value that its view must show as different. The later tests
 * draw numbers directly and inside steps, then go back to a checkpoint and expect the same numbers
 * again.
 */
#include "translator/compiler/cg_state.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg_state_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg_state_test {
namespace {

using cg::test_targets::PairReg;
using type_test::expectInternalError;

// What a test can see of each CGState field, in declaration order: the
// text form where the field has one, what its functions answer where it
// holds functions.
struct FieldView {
  // Selects the branch in replaceField() and becomes the suffix of the test's name, so it must be
  // unique and hold only letters, digits and underscores.
  std::string name;
  std::function<std::string(const State&)> view;
};

// The variant index tells apart entry nodes of different kinds that carry the same label; of the
// middle nodes only the number shows.
std::string blockView(const State& s) {
  if (!s._block)
    return "none";
  return common::show(NodeTraits<State::Node>::entryLabel(s._block->first)) + ":" +
         std::to_string(s._block->first.index()) + ":" + std::to_string(s._block->middles.size());
}

// Runs the prologue and epilogue on a fresh function state and reads what
// they left in the inline parameter list.
std::string preludeView(const State& s) {
  // The steps take mutable states, so they run on throwaway ones and the viewed state stays as it
  // was.
  State scratch = functionState();
  Compilation c = compilationState({});
  // The prologue runs first because the list keeps the order of the pushes: the pair from
  // replaceField() leaves "pro", then "epi", and the library entries follow.
  std::get<0>(s._preludePair)(scratch, c);
  std::get<1>(s._preludePair)(scratch, c);
  return common::show(scratch._inlineParameterList) + common::show(std::get<2>(s._preludePair));
}

// Shows the operand and the first of the two integers of each entry, so the entry built in
// replaceField() reads "o1/3;". A change to the other parts of an entry would not show.
std::string spillView(const State& s) {
  std::string out;
  for (const auto& entry : s._spillStack)
    out += std::get<0>(entry) + "/" + std::to_string(std::get<4>(entry)) + ";";
  return out;
}

// Built once, on the first call. The order matters: a position here is both the parameter of the
// accessor test and the index into the result of viewAll().
const std::vector<FieldView>& fieldViews() {
  static const std::vector<FieldView> views{
      {"body",
       [](const State& s) {
         // Shows each block's label and its count of middle nodes; the node that ends a block is
         // left out.
         std::string out;
         for (const auto& [label, block] : s._body)
           out += common::show(label) + ":" + std::to_string(block.middles.size()) + ";";
         return out;
       }},
      {"block", blockView},
      {"referencedLabels", [](const State& s) { return common::show(s._referencedLabels); }},
      {"extraRTAttrs", [](const State& s) { return common::show(s._extraRTAttrs); }},
      {"function", [](const State& s) { return s._function._funDecl._funName; }},
      {"debugContext", [](const State& s) { return common::show(s._debugContext); }},
      {"regVarOperand", [](const State& s) { return s._regVarOperand(il::VarIdentSSA{4}); }},
      {"preludePair", preludeView},
      {"stackFrames", [](const State& s) { return common::show(s._stackFrames); }},
      {"finalStackFrames", [](const State& s) { return common::show(s._finalStackFrames); }},
      {"stackAreaAdjusts", [](const State& s) { return common::show(s._stackAreaAdjusts); }},
      {"spillStack", spillView},
      {"dynamicStackAreas", [](const State& s) { return common::show(s._dynamicStackAreas); }},
      {"dynamicStacks", [](const State& s) { return common::show(s._dynamicStacks); }},
      {"backOffStackOffset", [](const State& s) { return common::show(s._backOffStackOffset); }},
      {"funUsingVLA",
       [](const State& s) {
         if (const auto* uses = std::get_if<il::UsesVLA<PairReg>>(&s._funUsingVLA))
           return "uses " + common::show(uses->framePointer);
         // The explicit string keeps both returns of the lambda at one type, which its deduced
         // return type requires.
         return std::string("not");
       }},
      {"rcfun", [](const State& s) { return common::show(s._rcfun(PairReg::r2).rcKey); }},
      {"stackFrameLimits", [](const State& s) { return common::show(s._stackFrameLimits); }},
      {"inlineParameterList", [](const State& s) { return common::show(s._inlineParameterList); }},
  };
  return views;
}

// Element i of the result belongs to fieldViews()[i], which lets two results be compared field by
// field.
std::vector<std::string> viewAll(const State& s) {
  std::vector<std::string> out;
  for (const auto& v : fieldViews())
    out.push_back(v.view(s));
  return out;
}

// The state with the named field replaced through its accessor by a value
// that every view tells apart from functionState()'s.
State replaceField(const State& s, const std::string& name) {
  using cg::StackIdent;
  using cg::StackRegionIdent;
  // Serves both stackFrames and finalStackFrames. An accessor that wrote to the wrong one of the
  // two would still be caught, because the view of the other field must not change.
  cg::StackFrames<PairReg> frames;
  frames.inStack[StackRegionIdent::AutoArea] = {StackIdent::CStack};
  const cg::StackBlock<PairReg> block{StackRegionIdent::SpillArea, cg::SomeSpace{}, Alignment{2},
                                      std::nullopt};
  if (name == "body") {
    BlockMap<State::Node> body;
    // A block needs an entry and an end, so this one goes straight from label 7 to a jump to label
    // 8, with no middle nodes.
    body.emplace(Label{7}, Block<State::Node>{lowil::Label<LowNodeTypes<Target>>{{}, Label{7}},
                                              {},
                                              lowil::Jump<LowNodeTypes<Target>>{{}, Label{8}}});
    return s.body(std::move(body));
  }
  if (name == "block")
    return s.block(OpenBlock<State::Node>{lowil::Label0<LowNodeTypes<Target>>{{}, Label{3}}, {}});
  if (name == "referencedLabels")
    return s.referencedLabels({Label{9}});
  if (name == "extraRTAttrs")
    return s.extraRTAttrs({{RTAttrKey::Core, rtAttr(RTAttrKey::Core, "nut")}});
  if (name == "function")
    return s.function(withFunDecl(s._function, withFunName(s._function._funDecl, "g")));
  if (name == "debugContext")
    return s.debugContext(s._debugContext.sourceLoc(common::Pos<>{"g.c", 4, 2}));
  // The view asks for variable 4, but the answer is the same for every variable.
  if (name == "regVarOperand")
    return s.regVarOperand([](const il::VarIdentSSA&) { return std::string("other"); });
  if (name == "preludePair")
    return s.preludePair({[](State& f, Compilation&) { f._inlineParameterList.push_back("pro"); },
                          [](State& f, Compilation&) { f._inlineParameterList.push_back("epi"); },
                          {"save"}});
  if (name == "stackFrames")
    return s.stackFrames(frames);
  if (name == "finalStackFrames")
    return s.finalStackFrames(frames);
  if (name == "stackAreaAdjusts")
    return s.stackAreaAdjusts({{StackRegionIdent::AutoArea, common::StorageSize{4}}});
  if (name == "spillStack")
    return s.spillStack({{"o1", {}, cg::SpillParam{true}, {StackRegionIdent::SpillArea}, 3, 4}});
  if (name == "dynamicStackAreas")
    return s.dynamicStackAreas({{StackRegionIdent::SpillArea, StackIdent::CPUStack}});
  if (name == "dynamicStacks")
    return s.dynamicStacks({{StackIdent::CStack, block}});
  if (name == "backOffStackOffset")
    return s.backOffStackOffset(
        {{{il::VarIdentSSA{1}, il::RefIdent{2}}, {cg::NodeLabel::Add, cg::NodeLabel::And}}});
  if (name == "funUsingVLA")
    return s.funUsingVLA(il::UsesVLA<PairReg>{PairReg::r3});
  // Wraps a copy of the present function and changes only the key, so the rest of the class record
  // stays well formed. The view asks about r2, whose key must not be P beforehand or the
  // replacement would go unseen.
  if (name == "rcfun")
    return s.rcfun([rc = s._rcfun](const PairReg&) {
      auto c = rc(PairReg::r0);
      c.rcKey = cg::test_targets::PairClass::P;
      return c;
    });
  if (name == "stackFrameLimits")
    return s.stackFrameLimits({{common::StorageSize{12}, cg::NodeLabel::Call}});
  if (name == "inlineParameterList")
    return s.inlineParameterList({"a", "b"});
  // Reached when a view has a name without a branch above. ADD_FAILURE does not leave the
  // function, so the unchanged state is returned, and the caller's check for a difference then
  // fails as well.
  ADD_FAILURE() << "no replacement for " << name;
  return s;
}

// The parameter is a position in fieldViews(), not a field name.
class CGStateAccessor : public testing::TestWithParam<std::size_t> {};

TEST_P(CGStateAccessor, ReplacesOnlyItsField) {
  const std::size_t field = GetParam();
  const State base = functionState();
  const std::vector<std::string> before = viewAll(base);
  const State changed = replaceField(base, fieldViews()[field].name);
  const std::vector<std::string> after = viewAll(changed);
  // Every view is compared, not just the chosen one, so an accessor that also disturbs a
  // neighbouring field fails with that neighbour's name.
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i == field)
      EXPECT_NE(after[i], before[i]) << fieldViews()[i].name << " not replaced";
    else
      EXPECT_EQ(after[i], before[i]) << fieldViews()[i].name << " changed";
  }
  // Reads the base again after the replacement, to show that the accessor worked on a copy.
  EXPECT_EQ(viewAll(base), before) << "the original changed";
}

// The upper bound is exclusive, so the positions are 0 to 18. A new field needs a view, a branch
// in replaceField() and a higher bound here.
INSTANTIATE_TEST_SUITE_P(EveryField, CGStateAccessor, testing::Range<std::size_t>(0, 19),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return fieldViews()[info.param].name;
                         });

// Ties the table to the bound of the range above: a view added without raising the bound would
// otherwise get no test of its own.
TEST(CGStateAccessor, ViewsEveryFieldOnce) { EXPECT_EQ(fieldViews().size(), 19u); }

TEST(CGStateAccessor, ReadsTheFieldValue) {
  // Each accessor call returns a whole state, so the second replacement must keep the list set by
  // the first.
  const State s = functionState().inlineParameterList({"x"}).referencedLabels({Label{5}});
  EXPECT_EQ(s.inlineParameterList(), std::vector<std::string>{"x"});
  EXPECT_EQ(s.referencedLabels(), std::set<Label>{Label{5}});
  EXPECT_EQ(s.function()._funDecl._funName, "f");
  EXPECT_EQ(s.rcfun()(PairReg::r1).rcRegList, std::vector<PairReg>{PairReg::r1});
}

// What a test can see of the whole compilation state: the next numbers of
// its supplies (drawn from copies), its variables and its helpers' options.
std::string compilationView(const Compilation& c) {
  // take() hands back the number together with the rest; dropping the rest leaves the viewed
  // supply where it was.
  const auto next = [](const Supply& s) { return std::to_string(s.take("empty").first); };
  // takeFreshLabel() writes the rest back into its argument, hence the copy.
  Supply labels = c._freeLabels;
  std::string out = "labels ";
  // Only the label supply may be empty here. The restore test draws all its labels before it takes
  // a view, which then reads "labels none" instead of ending in an exception.
  try {
    out += std::to_string(takeFreshLabel(labels));
  } catch (const common::MyException&) {
    out += "none";
  }
  return out + "; vars " + common::show(c._variables) + "; ids " + next(c._freeVarIdents) + " " +
         next(c._freeVarIdentSSAs) + " " + next(c._freeRefIdents) + "; options " +
         c._cgHelpers.options.name;
}

TEST(CStateAccessor, ReplacesOnlyItsField) {
  const Compilation base = compilationState({5});
  struct Case {
    std::string field;
    Compilation changed;
    std::string view;
  };
  // Each expected text is the complete view and differs from the base in one part, so an unwanted
  // change elsewhere fails too.
  const std::vector<Case> cases{
      {"freeLabels", base.freeLabels(Supply({8})),
       "labels 8; vars fromList []; ids 100 200 300; options test"},
      {"variables", base.variables({{il::VarIdent{1}, autoVariable("v")}}),
       "labels 5; vars " + common::show(il::VariableTable{{il::VarIdent{1}, autoVariable("v")}}) +
           "; ids 100 200 300; options test"},
      {"freeVarIdents", base.freeVarIdents(Supply({1})),
       "labels 5; vars fromList []; ids 1 200 300; options test"},
      {"freeVarIdentSSAs", base.freeVarIdentSSAs(Supply({2})),
       "labels 5; vars fromList []; ids 100 2 300; options test"},
      {"freeRefIdents", base.freeRefIdents(Supply({3})),
       "labels 5; vars fromList []; ids 100 200 3; options test"},
      {"cgHelpers", base.cgHelpers(helpers("other")),
       "labels 5; vars fromList []; ids 100 200 300; options other"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compilationView(c.changed), c.view) << c.field;
  EXPECT_EQ(compilationView(base), "labels 5; vars fromList []; ids 100 200 300; options test");
}

TEST(FreshUnique, DrawsTheSupplyInOrderAtBothLevels) {
  struct Case {
    std::string level;
    std::function<std::int64_t(State&, Compilation&)> draw;
  };
  // The lambdas give the two overloads, which take different numbers of arguments, one common
  // signature.
  const std::vector<Case> cases{
      {"compilation", [](State&, Compilation& c) { return freshUnique(c); }},
      {"function", [](State& f, Compilation& c) { return freshUnique(f, c); }},
  };
  for (const auto& c : cases) {
    // New states for each case, so both levels start from 5.
    Compilation compilation = compilationState({5, 6, 7});
    State function = functionState().inlineParameterList({"kept"});
    const std::vector<std::string> before = viewAll(function);
    EXPECT_EQ(c.draw(function, compilation), 5) << c.level;
    EXPECT_EQ(c.draw(function, compilation), 6) << c.level;
    EXPECT_EQ(viewAll(function), before) << c.level;
    // What is left is [7]: one more number, then none.
    Supply rest = compilation._freeLabels;
    EXPECT_EQ(takeFreshLabel(rest), 7) << c.level;
    expectInternalError([&] { takeFreshLabel(rest); },
                        "internal error: fresh label supply exhausted");
  }
}

TEST(FreshUnique, NumbersDrawnInsideAndOutsideFunctionStepsNeverRepeat) {
  Compilation compilation = compilationState({1, 2, 3, 4});
  State function = functionState();
  const CGStep<Target, std::int64_t> inside = [](State& f, Compilation& c) {
    return freshUnique(f, c);
  };
  // A braced list is evaluated from left to right, so the draws happen in the written order and
  // the expected 1, 2, 3, 4 is well defined.
  std::vector<std::int64_t> drawn{freshUnique(compilation), inside(function, compilation),
                                  freshUnique(compilation), inside(function, compilation)};
  EXPECT_EQ(drawn, (std::vector<std::int64_t>{1, 2, 3, 4}));
  expectInternalError([&] { freshUnique(compilation); },
                      "internal error: fresh label supply exhausted");
}

TEST(Checkpoint, RestoreUndoesDrawsAndVariables) {
  Compilation c = compilationState({10, 11, 12});
  // Drawing 10 before the checkpoint shows that the restore returns to the saved point, where 11
  // is next, and not to the start.
  freshUnique(c);
  const Checkpoint<Target> saved = checkpoint(c);
  const std::string atCheckpoint = compilationView(c);
  EXPECT_EQ(compilationView(saved), atCheckpoint);

  const std::int64_t first = freshUnique(c);
  // Takes 12, the last label, so the restore also has to refill an empty supply.
  freshUnique(c);
  c = c.variables(il::insertVariable(il::VarIdent{7}, autoVariable("t"), c._variables));
  c._freeVarIdents = c._freeVarIdents.take("").second;
  c._cgHelpers.options.name = "changed";
  EXPECT_NE(compilationView(c), atCheckpoint);

  // restore() takes its checkpoint by value, so the saved copy remains intact.
  restore(c, saved);
  EXPECT_EQ(compilationView(c), atCheckpoint);
  EXPECT_EQ(freshUnique(c), first);
  EXPECT_EQ(first, 11);
}

TEST(Checkpoint, RestoreInsideAFunctionStepLeavesTheFunctionState) {
  Compilation compilation = compilationState({1, 2, 3});
  State function = functionState().inlineParameterList({"p"});
  const std::vector<std::string> before = viewAll(function);
  // The step draws 1 and 2, goes back, and draws 1 again. It works on the caller's compilation
  // state by reference, so the next draw outside it gives 2.
  const CGStep<Target, std::int64_t> step = [](State& f, Compilation& c) {
    const Checkpoint<Target> saved = checkpoint(c);
    freshUnique(f, c);
    freshUnique(f, c);
    restore(c, saved);
    return freshUnique(f, c);
  };
  EXPECT_EQ(step(function, compilation), 1);
  EXPECT_EQ(viewAll(function), before);
  EXPECT_EQ(freshUnique(compilation), 2);
}

TEST(Checkpoint, ACaughtStepFailureContinuesFromTheSavedState) {
  Compilation compilation = compilationState({1, 2, 3});
  State function = functionState();
  // The draw and the new variable are already in the caller's state when the error is raised; the
  // exception itself undoes neither.
  const CGStep<Target, void> failing = [](State& f, Compilation& c) {
    freshUnique(f, c);
    c._variables = il::insertVariable(il::VarIdent{1}, autoVariable("lost"), c._variables);
    common::fatalError(std::nullopt, "no rule for this tree");
  };
  // Must be taken before the step runs, since afterwards the state holds the step's partial
  // changes.
  const Checkpoint<Target> saved = checkpoint(compilation);
  try {
    failing(function, compilation);
    ADD_FAILURE() << "the step did not fail";
  } catch (const common::MyException& e) {
    EXPECT_EQ(common::show(e), "fatal error: no rule for this tree");
    restore(compilation, saved);
  }
  // The variable "lost" is gone, and the number 1 that the failed step drew is available again.
  EXPECT_TRUE(compilation._variables.empty());
  EXPECT_EQ(freshUnique(compilation), 1);
}

} // namespace
} // namespace vornale::translator::compiler::cg_state_test
