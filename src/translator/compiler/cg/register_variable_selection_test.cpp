/*
 * Checks which SSA versions regVarSelect puts into registers and which into memory, and how
 * classifyVariable sorts a single variable into its kind. The selection tests build a small
 * function with use counts, pass both with a list of parameter allocations to a run, and then read
 * the lazy parts of the result through get(). Classifier answers and class proposals are injected
 * there, so these tests do not depend on classifyVariable, which the classification tests call
 * directly. Both fixtures share a log with their configuration hooks, and its entries show when a
 * hook was asked and when it was not.
 */
#include "translator/compiler/cg/register_variable_selection.hpp"

#include "translator/compiler/cg/register_variable_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::register_variable_test {
namespace {

using il::ClassifiedVariable;
using type_test::expectInternalError;
using type_test::intType;
using Alloc = cc::Allocation<PairReg>;
using Classes = std::vector<PairClass>;
using Keys = std::vector<std::int64_t>;

Alloc inReg(PairReg r) { return cc::AllocReg<PairReg>{r}; }
// The position becomes a constant expression in the region of incoming parameters. The slot helper
// builds the same location without the allocation around it, so a test can compare the slot it
// gets back with the one it passed in.
Alloc onStack(std::int64_t at) {
  return cc::AllocStack{{expr::Value{at}, StackRegionIdent::ParametersIn}};
}
StackLocation slot(std::int64_t at) { return {expr::Value{at}, StackRegionIdent::ParametersIn}; }

// The two arguments are independent: a key can be automatic without a recorded count, and that is
// not the same as a count of zero. For a register parameter with second key 11, counts of {{11,
// 0}} and {} lead to different hints.
analysis::VariablesInfo<il::VarIdentSSA> usesOf(const std::map<std::int64_t, std::int64_t>& counts,
                                                const Keys& autos) {
  analysis::VariablesInfo<il::VarIdentSSA> info;
  for (const auto& [k, n] : counts)
    info.usageCount.emplace(il::VarIdentSSA{k}, n);
  for (const std::int64_t k : autos)
    info.allAutos.insert(il::VarIdentSSA{k});
  return info;
}

// Every listed version is an automatic int; the classifier answers from
// `kinds`, ClassRegister for the others.
struct Selection {
  // The hooks hold their own reference to this log, so the calls of several runs of one Selection
  // add up in it.
  std::shared_ptr<HookLog> log = std::make_shared<HookLog>();
  std::map<std::int64_t, ClassifiedVariable> kinds;
  // Copied into the configuration on each run, so a test has to replace it before the run that
  // should use it.
  std::function<Classes(Hint, const Type&)> classes = [](Hint, const Type&) {
    return Classes{PairClass::S};
  };

  // Without a state the back-off record is empty. Passing the backOffState of an earlier result
  // continues from the class lists recorded there.
  auto run(const Fn& function, const analysis::VariablesInfo<il::VarIdentSSA>& info,
           std::vector<Alloc> allocations,
           RegVarLocations<PairClass> state = newRegVarLocations<PairClass>()) {
    // The classifier captures this copy by value, so it depends neither on the Selection nor on
    // later changes to its map when a lazy part of the result is read.
    auto known = kinds;
    auto classifier = [known](il::VarIdentSSA v) {
      const auto found = known.find(v.ssaKey);
      return found == known.end() ? ClassifiedVariable::ClassRegister : found->second;
    };
    return regVarSelect(selectConfig(log, classes), classifier, function, info,
                        std::move(allocations), std::move(state));
  }
};

std::vector<std::pair<std::int64_t, il::Variable>> ints(const Keys& keys) {
  std::vector<std::pair<std::int64_t, il::Variable>> out;
  for (const std::int64_t k : keys)
    out.emplace_back(k, automatic(intType));
  return out;
}

template <typename V> Keys keysOf(const IntMap<V>& map) {
  Keys keys;
  for (const auto& [k, v] : map)
    keys.push_back(k);
  return keys;
}

// Neither 3 nor 5 has a recorded use, yet both get a class: a missing count does not keep an
// ordinary candidate out of the table.
TEST(RegVarSelect, AFunctionWithoutParametersRecordsNoArrivals) {
  Selection s;
  const auto result = s.run(functionOf(Pairs{}, ints({3, 5})), usesOf({}, {3, 5}), {});
  EXPECT_EQ(
      registerVariableList(result.selection.get().registerVariables),
      (std::vector<std::pair<std::int64_t, PairClass>>{{3, PairClass::S}, {5, PairClass::S}}));
  EXPECT_TRUE(result.parameterLocations.get().empty());
  EXPECT_TRUE(result.parameterStackSlots.get().empty());
}

// Pairs and allocations are matched by position, and the longer list is cut to the length of the
// shorter. With two pairs and three registers r2 has no effect; with r3 alone only key 1 gets a
// location, and key 2 appears in neither map.
TEST(RegVarSelect, ParametersAndAllocationsWithoutPartnerAreIgnored) {
  Selection s;
  const Pairs pairs{{1, 11}, {2, 12}};
  // Uses are counted under the second key of a pair, while the location and the pinned class are
  // filed under the first.
  const auto uses = usesOf({{11, 3}, {12, 3}}, {});
  const auto more = s.run(functionOf(pairs, {}), uses,
                          {inReg(PairReg::r0), inReg(PairReg::r1), inReg(PairReg::r2)});
  EXPECT_EQ(keysOf(more.parameterLocations.get()), (Keys{1, 2}));
  EXPECT_EQ(keysOf(more.selection.get().registerVariables), (Keys{1, 2}));
  const auto fewer = s.run(functionOf(pairs, {}), uses, {inReg(PairReg::r3)});
  EXPECT_EQ(keysOf(fewer.parameterLocations.get()), (Keys{1}));
  EXPECT_EQ(registerVariableList(fewer.selection.get().registerVariables),
            (std::vector<std::pair<std::int64_t, PairClass>>{{1, PairClass::R3}}));
}

// Version 4 takes a different route in each row. A VLA lands in neither the table nor the memory
// list; a static or an automatic goes to memory without a question to the hook. For ClassRegister
// a recorded list replaces the hook's answer, so the last row yields S although the hook would
// offer P.
TEST(RegVarSelect, EachCandidateGoesByItsClassAndTheBackOffRecord) {
  struct Case {
    std::string name;
    ClassifiedVariable kind;
    // No entry and an entry with an empty list differ: the first leads to the hook, the second
    // straight to memory.
    std::optional<Classes> recorded;
    Classes proposed;
    bool inTable;
    bool inMemory;
    bool hookAsked;
    // An empty answer from the hook leaves no entry, so that row expects nullopt and not an empty
    // list.
    std::optional<Classes> recordedAfter;
  };
  using enum ClassifiedVariable;
  const std::vector<Case> cases = {
      {"a VLA", ClassVLA, std::nullopt, {PairClass::S}, false, false, false, std::nullopt},
      {"a static", ClassStatic, std::nullopt, {PairClass::S}, false, true, false, std::nullopt},
      {"an automatic", ClassAuto, std::nullopt, {PairClass::S}, false, true, false, std::nullopt},
      {"no option left", ClassRegister, Classes{}, {PairClass::S}, false, true, false, Classes{}},
      {"the hook offers none", ClassRegister, std::nullopt, {}, false, true, true, std::nullopt},
      {"the hook offers two",
       ClassRegister,
       std::nullopt,
       {PairClass::P, PairClass::S},
       true,
       false,
       true,
       Classes{PairClass::P, PairClass::S}},
      {"a recorded list",
       ClassRegister,
       Classes{PairClass::S},
       {PairClass::P},
       true,
       false,
       false,
       Classes{PairClass::S}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Selection s;
    s.kinds = {{4, c.kind}};
    s.classes = [&](Hint, const Type&) { return c.proposed; };
    RegVarLocations<PairClass> state;
    if (c.recorded)
      state._boState = state._boState.insert(4, *c.recorded);
    const auto result = s.run(functionOf(Pairs{}, ints({4})), usesOf({}, {4}), {}, state);
    const auto& got = result.selection.get();
    EXPECT_EQ(isRegisterVariable(4, got.registerVariables), c.inTable);
    EXPECT_EQ(got.memoryVariables, c.inMemory ? Keys{4} : Keys{});
    EXPECT_EQ(!s.log->classesAsked.empty(), c.hookAsked);
    // A missing key gives a null pointer; turning it into an optional keeps "no entry" apart from
    // "an empty list" in the comparison.
    const auto* after = got.backOffState._boState.find(4);
    EXPECT_EQ(after ? std::optional(*after) : std::nullopt, c.recordedAfter);
  }
}

// The hook offers P and S. The front of the list wins, so 4 starts with P, and the whole list is
// recorded. Once P is taken off the record, the second run must give S while the hook's count
// stays at 1.
TEST(RegVarSelect, TheBackOffsShortenedListGivesTheNextClassWithoutTheHook) {
  Selection s;
  s.classes = [](Hint, const Type&) { return Classes{PairClass::P, PairClass::S}; };
  const Fn f = functionOf(Pairs{}, ints({4}));
  const auto first = s.run(f, usesOf({}, {4}), {}).selection.get();
  EXPECT_EQ(lookupRegisterVariable(4, first.registerVariables), PairClass::P);
  ASSERT_EQ(s.log->classesAsked.size(), 1U);
  RegVarLocations<PairClass> shortened = first.backOffState;
  shortened._boState = shortened._boState.insert(4, {PairClass::S});
  // Differs from the initial 0, so the comparison at the end shows that a selection passes the
  // generation through unchanged.
  shortened._boGeneration = 3;
  const auto second = s.run(f, usesOf({}, {4}), {}, shortened).selection.get();
  EXPECT_EQ(lookupRegisterVariable(4, second.registerVariables), PairClass::S);
  EXPECT_EQ(s.log->classesAsked.size(), 1U);
  EXPECT_EQ(second.backOffState, shortened);
}

// The first run stores nothing for 4, so the state it returns cannot answer for the hook, and the
// count of questions reaches 2.
TEST(RegVarSelect, AnEmptyProposalIsAskedAgainNextTime) {
  Selection s;
  s.classes = [](Hint, const Type&) { return Classes{}; };
  const Fn f = functionOf(Pairs{}, ints({4}));
  const auto first = s.run(f, usesOf({}, {4}), {}).selection.get();
  (void)s.run(f, usesOf({}, {4}), {}, first.backOffState).selection.get();
  EXPECT_EQ(s.log->classesAsked.size(), 2U);
}

// The keys go in as 9, 4, 7, -2 and must come out by signed value; an order by unsigned bit
// pattern would put -2 last.
TEST(RegVarSelect, TheMemoryListIsAscending) {
  Selection s;
  s.classes = [](Hint, const Type&) { return Classes{}; };
  const auto result =
      s.run(functionOf(Pairs{}, ints({9, 4, 7, -2})), usesOf({}, {9, 4, 7, -2}), {});
  const auto& got = result.selection.get();
  EXPECT_EQ(got.memoryVariables, (Keys{-2, 4, 7, 9}));
  EXPECT_EQ(s.log->classesAsked.size(), 4U);
}

// Version 2 has a symbol and version 3 is a parameter's value on entry. Both are dropped from the
// candidates, so they reach neither the table nor the memory list, although the injected
// classifier would answer ClassRegister for them.
TEST(RegVarSelect, SymbolsAndEntryValuesAreNoCandidates) {
  Selection s;
  std::vector<std::pair<std::int64_t, il::Variable>> vars = ints({1, 2, 3});
  vars[1].second = withSymbol(intType);
  const auto result = s.run(functionOf(Pairs{}, vars, {}, {3}), usesOf({}, {1, 2, 3}), {});
  const auto& got = result.selection.get();
  EXPECT_EQ(keysOf(got.registerVariables), (Keys{1}));
  EXPECT_TRUE(got.memoryVariables.empty());
}

// Key 1 arrives in r2 and 11 is its partner. Pinning 1 to the class of r2 takes a recorded count
// above zero; the hint for 11 takes a recorded count below two. So a count of 1 gives both, 2 only
// the pin, 0 only the hint, and no record gives neither.
TEST(RegVarSelect, ARegisterParameterIsPinnedAndHintedByItsSecondKeysUses) {
  struct Case {
    std::string name;
    std::optional<std::int64_t> uses;
    bool pinned;
    bool hinted;
  };
  const std::vector<Case> cases = {{"used once", 1, true, true},
                                   {"used twice", 2, true, false},
                                   {"recorded unused", 0, false, true},
                                   {"not recorded", std::nullopt, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Selection s;
    std::map<std::int64_t, std::int64_t> counts;
    if (c.uses)
      counts[11] = *c.uses;
    const auto result =
        s.run(functionOf(Pairs{{1, 11}}, ints({11})), usesOf(counts, {11}), {inReg(PairReg::r2)});
    const auto& table = result.selection.get().registerVariables;
    EXPECT_EQ(isRegisterVariable(1, table), c.pinned);
    if (c.pinned) {
      EXPECT_EQ(lookupRegisterVariable(1, table), PairClass::R2);
    }
    // The assertion ends the test on a wrong size, because the next check indexes the log. One
    // question is expected in every row: it is about 11, as 1 takes its class from the register.
    ASSERT_EQ(s.log->classesAsked.size(), 1U);
    // The count is dereferenced only in hinted rows, which all have one. For the first row the
    // hint is r2 with 1.
    EXPECT_EQ(s.log->classesAsked[0].first,
              c.hinted ? Hint(std::pair{PairReg::r2, *c.uses}) : std::nullopt);
    EXPECT_EQ(std::get<LocationReg<PairReg>>(result.parameterLocations.get().find(1)->get()).reg,
              PairReg::r2);
  }
}

// The first keys 1, 2 and 3 always keep their slot. A second key gets the same slot only if that
// version stays in memory: 12 because it is classified automatic, 13 because of its single use. 11
// has a register and needs none.
TEST(RegVarSelect, StackParametersKeepTheirPositionUnderTheKeysThatNeedIt) {
  Selection s;
  s.kinds = {{12, ClassifiedVariable::ClassAuto}};
  // 1/11 is used twice and lives in a register; 2/12 is used twice and
  // stays in memory; 3/13 is used once.
  const auto result = s.run(functionOf(Pairs{{1, 11}, {2, 12}, {3, 13}}, ints({11, 12, 13})),
                            usesOf({{11, 2}, {12, 2}, {13, 1}}, {11, 12, 13}),
                            {onStack(0), onStack(2), onStack(4)});
  const auto& slots = result.parameterStackSlots.get();
  EXPECT_EQ(keysOf(slots), (Keys{1, 2, 3, 12, 13}));
  EXPECT_EQ(*slots.find(12), slot(2));
  EXPECT_EQ(*slots.find(13), slot(4));
  const auto& got = result.selection.get();
  EXPECT_EQ(got.memoryVariables, (Keys{12, 13}));
  EXPECT_EQ(keysOf(got.registerVariables), (Keys{11}));
  EXPECT_TRUE(
      std::holds_alternative<LocationStack>(result.parameterLocations.get().find(3)->get()));

  // A recorded class does not keep a single-use stack parameter out of
  // memory.
  RegVarLocations<PairClass> recorded;
  recorded._boState = IntMap<Classes>{{13, {PairClass::S}}};
  const auto again = s.run(functionOf(Pairs{{3, 13}}, ints({13})), usesOf({{13, 1}}, {13}),
                           {onStack(4)}, recorded);
  EXPECT_EQ(again.selection.get().memoryVariables, (Keys{13}));
  EXPECT_TRUE(again.selection.get().registerVariables.empty());
}

// The map of locations has its keys at once, but each location is computed when read. The
// selection and the stack slots also finish without error, which shows that neither of them reads
// the location of key 2 here.
TEST(RegVarSelect, AVoidAllocationFailsOnlyWhenItsLocationIsRead) {
  Selection s;
  const auto result = s.run(functionOf(Pairs{{1, 11}, {2, 12}}, {}), usesOf({{11, 1}}, {}),
                            {inReg(PairReg::r0), cc::AllocVoid{}});
  const auto& locations = result.parameterLocations.get();
  EXPECT_EQ(keysOf(locations), (Keys{1, 2}));
  EXPECT_TRUE(std::holds_alternative<LocationReg<PairReg>>(locations.find(1)->get()));
  EXPECT_EQ(keysOf(result.selection.get().registerVariables), (Keys{1}));
  EXPECT_TRUE(result.parameterStackSlots.get().empty());
  expectInternalError([&] { (void)locations.find(2)->get(); },
                      "internal error: Translator/Compiler/CG/RegisterVariable:(217,7)-(218,52): "
                      "Non-exhaustive patterns in function location");
}

// Each block breaks one assumption about the inputs. The run itself still returns; the error comes
// from get() on a part that needs the broken input, and the other parts stay readable.
TEST(RegVarSelect, InconsistentInputsFailWhereTheirValueIsUsed) {
  const std::string prefix = "internal error: Translator/Compiler/CG/RegisterVariable:";
  {
    Selection s;
    // Without pairs the entry block opens with a QuitExpr instead of an Enter, so there is no
    // parameter list and all three parts fail alike.
    const auto result = s.run(functionOf(std::nullopt, {}), usesOf({}, {}), {});
    for (const auto& read : std::vector<std::function<void()>>{
             [&] { (void)result.selection.get(); }, [&] { (void)result.parameterLocations.get(); },
             [&] { (void)result.parameterStackSlots.get(); }})
      expectInternalError(read, prefix + "167:7-48: Irrefutable pattern failed for pattern "
                                         "Enter _ params");
  }
  {
    Selection s;
    // Key 5 is listed as automatic although the function has no versions at all. The locations
    // need only the pair and its allocation, so they can still be read.
    const auto result = s.run(functionOf(Pairs{{1, 11}}, {}), usesOf({}, {5}), {onStack(0)});
    EXPECT_TRUE(result.parameterLocations.get().contains(1));
    expectInternalError([&] { (void)result.parameterStackSlots.get(); },
                        prefix + "184:15-81: Irrefutable pattern failed for pattern Just (_, var)");
  }
  {
    Selection s;
    Fn f = functionOf(Pairs{}, ints({5}));
    f._funSSAIdRecord.reset();
    const auto result = s.run(f, usesOf({}, {5}), {});
    expectInternalError([&] { (void)result.selection.get(); },
                        prefix + "130:7-49: Irrefutable pattern failed for pattern "
                                 "Just SSAIdRecord {..}");
    // With a symbol, version 5 is dropped before the SSA record is needed, so the same missing
    // record does no harm here.
    std::vector<std::pair<std::int64_t, il::Variable>> statics{{5, withSymbol(intType)}};
    Fn g = functionOf(Pairs{}, statics);
    g._funSSAIdRecord.reset();
    EXPECT_TRUE(s.run(g, usesOf({}, {5}), {}).selection.get().memoryVariables.empty());
  }
  {
    Selection s;
    // The count of 1 for key 11 matters, since it makes the selection pin key 1 and therefore look
    // for a class for p01, which it does not find.
    const auto result =
        s.run(functionOf(Pairs{{1, 11}}, {}), usesOf({{11, 1}}, {}), {inReg(PairReg::p01)});
    EXPECT_TRUE(result.parameterLocations.get().contains(1));
    expectInternalError([&] { (void)result.selection.get(); },
                        prefix + "173:21-56: Irrefutable pattern failed for pattern Just rc");
  }
}

// --- Classification ----------------------------------------------------------------

QualType structType() { return type_test::plain(Struct{{TagIdent{-3}, std::nullopt}}); }
QualType unsignedType() {
  return type_test::plain(
      Unsigned{common::BitSize{16}, clang::IntegerKind::IntegerUShort, std::nullopt});
}

// The class hook accepts pointers and integers and refuses other types, and structs are the types
// passed by reference. A struct can therefore become ClassRegister only by way of its pointer.
struct Classify {
  std::shared_ptr<HookLog> log = std::make_shared<HookLog>();
  // The initializer reads log, so this member has to stay declared after it.
  std::shared_ptr<const SelectConfig> config = selectConfig(
      log,
      [](Hint, const Type& type) {
        return std::holds_alternative<Pointer<NoAnnotation>>(type) ||
                       std::holds_alternative<Unsigned>(type) ||
                       std::holds_alternative<Signed>(type)
                   ? Classes{PairClass::S}
                   : Classes{};
      },
      [](const QualType& type) { return std::holds_alternative<Struct>(typePart(type)); });
  // This set holds plain variables and the next one SSA versions. functionOf gives version k the
  // plain variable k, so one number serves for both.
  il::VarIdentSet automaticVariables;
  il::VarIdentSSASet automaticVersions;

  ClassifiedVariable operator()(const Fn& function, std::int64_t k) const {
    return classifyVariable(*config, automaticVariables, automaticVersions, function,
                            il::VarIdentSSA{k});
  }
};

// Variables 1 to 3 each satisfy two tests, so the winner reveals the order: the VLA test beats the
// symbol (1) and the automatic set (2), and the symbol beats the automatic set (3). The type is
// analyzed only for what is left, here 5.
TEST(ClassifyVariable, TheCheapTestsDecideFirstInTheirOrder) {
  // 1: a VLA with a symbol; 2: a VLA in the automatic set; 3: a static in
  // the automatic set; 4: an int in the version set only; 5: an int.
  std::vector<std::pair<std::int64_t, il::Variable>> vars{{1, withSymbol(intType)},
                                                          {2, automatic(intType)},
                                                          {3, withSymbol(intType)},
                                                          {4, automatic(intType)},
                                                          {5, automatic(intType)}};
  Fn f = functionOf(Pairs{}, vars);
  // The identifiers 90 to 92 belong to no variable of the function; what counts here is that 1 and
  // 2 are keys of _funVLAs.
  const il::VLA vla{il::VarIdent{90}, il::VarIdent{91}, il::VarIdent{92}};
  f._funVLAs = {{il::VarIdent{1}, vla}, {il::VarIdent{2}, vla}};
  Classify classify;
  classify.automaticVariables = {il::VarIdent{2}, il::VarIdent{3}};
  classify.automaticVersions = {il::VarIdentSSA{4}};
  using enum ClassifiedVariable;
  const std::vector<std::pair<std::int64_t, ClassifiedVariable>> expected{
      {1, ClassVLA}, {2, ClassVLA}, {3, ClassStatic}, {4, ClassAuto}, {5, ClassRegister}};
  for (const auto& [k, kind] : expected)
    EXPECT_EQ(classify(f, k), kind) << k;
  EXPECT_EQ(classify.log->classesAsked.size(), 1U);

  // Without a function type only variable 5 reaches the analysis of it.
  f._funDecl._funType = intType;
  for (const auto& [k, kind] : expected) {
    if (k != 5) {
      EXPECT_EQ(classify(f, k), kind) << k;
    }
  }
  expectInternalError([&] { (void)classify(f, 5); },
                      "internal error: splitAtVarargs: not a pointer to a function type: int");
  // The function type is still int at this point, so this message also shows that the version is
  // looked up before the function type is examined.
  expectInternalError([&] { (void)classify(f, 6); },
                      "internal error: lookupSSAVariable: no variable varIdentSSA #6");
}

// Both variables have the same struct type, but only 1 is a parameter. The by-reference answer
// makes the classification continue with a pointer to the struct, hence the star in the size
// request. Variable 2 is judged as the struct itself and ends as ClassAuto without reaching the
// class hook.
TEST(ClassifyVariable, AStructPassedByReferenceIsItsPointer) {
  Fn f = functionOf(Pairs{}, {{1, automatic(structType())}, {2, automatic(structType())}}, {1});
  Classify classify;
  EXPECT_EQ(classify(f, 1), ClassifiedVariable::ClassRegister);
  EXPECT_EQ(classify.log->sizesAsked, (std::vector<std::string>{"rvsel struct <anonymous: -3>*"}));
  EXPECT_EQ(classify(f, 2), ClassifiedVariable::ClassAuto);
  EXPECT_EQ(classify.log->byReferenceAsked.size(), 1U);
  EXPECT_EQ(classify.log->classesAsked.size(), 1U);
}

// With a named count of 0 or -1 the only parameter lies beyond the named ones. It is then treated
// as a plain struct, even though the hook would pass it by reference.
TEST(ClassifyVariable, AVariadicFunctionsUnnamedParametersAreNotAskedAbout) {
  for (const std::int64_t named : {0, -1}) {
    Fn f = functionOf(Pairs{}, {{1, automatic(structType())}}, {1}, {}, functionPointer(named));
    Classify classify;
    EXPECT_EQ(classify(f, 1), ClassifiedVariable::ClassAuto) << named;
    EXPECT_TRUE(classify.log->byReferenceAsked.empty()) << named;
  }
}

// The type named u16 is accepted because it resolves to an unsigned integer, yet the size request
// still shows the alias. Void and the array are turned down before a size is asked; bool gets that
// far and is then refused by the class hook, so its request is in the log.
TEST(ClassifyVariable, TheKindIsLookedUpThroughTypedefsButTheSizeAskedOfTheVariablesType) {
  struct Case {
    std::string name;
    QualType type;
    ClassifiedVariable kind;
    std::vector<std::string> sizesAsked;
  };
  using enum ClassifiedVariable;
  const std::vector<Case> cases = {
      {"a typedef of unsigned",
       type_test::alias("u16", unsignedType()),
       ClassRegister,
       {"rvsel u16"}},
      {"void", type_test::plain(Void{}), ClassAuto, {}},
      {"an array", type_test::arrayOf(ArraySizeConst{4}, intType), ClassAuto, {}},
      {"a class the hook refuses", type_test::plain(Bool{}), ClassAuto, {"rvsel bool"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Classify classify;
    EXPECT_EQ(classify(functionOf(Pairs{}, {{1, automatic(c.type)}}), 1), c.kind);
    EXPECT_EQ(classify.log->sizesAsked, c.sizesAsked);
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::register_variable_test
