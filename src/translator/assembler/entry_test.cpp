/*
 * Checks how attributes and modifiers travel through the assembler state, and the small table and
 * distance helpers. Two stub handlers stand for an instruction that succeeds or fails, with plain
 * strings as code. Since the state holds functions rather than results, attrOf and errorsOf run
 * those functions on a sample node or an empty generator state and look at what comes out. The
 * armed hook is called by hand, with true for the next code and false for the end of a fragment.
 */
#include "translator/assembler/entry.hpp"

#include "object/expr/reduce.hpp"

#include "common/exception.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::assembler {
namespace {

using Code = std::string;
using State = AssemblerState<Code>;
using Outcome = EntryOutcome<Code>;
using Operands = std::vector<Operand>;

// errorsOf replays the queued adjustments at this position, so the expected diagnostics carry it
// too.
const common::SourcePos linePos{common::Pos<>{"e.s", 12, 1}, " line"};

Outcome succeeding(std::optional<common::Symbol> label, const Operands&, State st) {
  return EntrySuccess<Code>{std::move(label), Code("code"), std::move(st)};
}
Outcome failing(std::optional<common::Symbol>, const Operands&, State) {
  return std::unexpected<std::string>("handler failed");
}

// Wraps a bare node the way the state would wrap the line's node and reads the attribute back; a
// state without an attribute gives IA_Empty.
IAttr attrOf(const State& st) {
  return nodeAttr(st.nodeWrapper(Node<Code>{CNode{"x", RpnContext{}}}));
}

// Queued messages become visible only when the adjustments run, here against an empty generator
// state.
std::vector<Diagnostic> errorsOf(const State& st) {
  const auto errors = applyStateAdjustments(CGState<Code>{}, st, linePos).errors;
  return {errors.begin(), errors.end()};
}

TEST(ApplyAttr, FailurePassesThroughAndSuccessWrapsTheLine) {
  EXPECT_EQ(applyAttr(IAttr::IA_Data1, failing, std::nullopt, {}, State{}).error(),
            "handler failed");
  const auto label = mkSymbol("attr-label");
  Outcome out = applyAttr(IAttr::IA_Data1, succeeding, label, {}, State{});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->passThrough, label);
  EXPECT_EQ(out->code, Code("code"));
  EXPECT_EQ(attrOf(out->state), IAttr::IA_Data1);
  // Starts from the state that already carries IA_Data1, so the wrapper is set twice. The later
  // attribute must win, and the result must still be a plain CNode.
  out = applyAttr(IAttr::IA_Char, succeeding, label, {}, State(out->state));
  const Node<Code> wrapped = out->state.nodeWrapper(Node<Code>{CNode{"x", RpnContext{}}});
  EXPECT_EQ(nodeAttr(wrapped), IAttr::IA_Char);
  EXPECT_TRUE(std::holds_alternative<CNode>(wrapped));
}

// Arms a copy of the given state, because applyNextAttr consumes its argument; callers can go on
// using the state they passed in.
Outcome arm(const State& st) {
  return applyNextAttr(IAttr::IA_Uncond, "already .unconditional",
                       "section ends with active .unconditional", succeeding, std::nullopt, {},
                       State(st));
}

TEST(ApplyNextAttr, ArmedAttributeReachesTheNextCode) {
  Outcome out = arm(State{});
  ASSERT_TRUE(out);
  // The arming line itself stays without the attribute; only the hook holds it.
  EXPECT_EQ(attrOf(out->state), IAttr::IA_Empty);
  ASSERT_TRUE(out->state.nextAssemblerState);
  const State next = (*out->state.nextAssemblerState)(out->state, true);
  EXPECT_EQ(attrOf(next), IAttr::IA_Uncond);
  // The hook clears itself when it fires, so the attribute reaches one piece of code and not the
  // one after it.
  EXPECT_FALSE(next.nextAssemblerState);
  EXPECT_TRUE(errorsOf(next).empty());
}

TEST(ApplyNextAttr, ArmingTwiceQueuesOneErrorAndKeepsTheFirst) {
  const State first = arm(State{})->state;
  // The second arming starts from an armed state: it still succeeds as an outcome, and the
  // repetition shows up only as a queued message.
  const State second = arm(first)->state;
  EXPECT_EQ(errorsOf(second), (std::vector<Diagnostic>{{linePos, "already .unconditional"}}));
  EXPECT_EQ(attrOf((*second.nextAssemblerState)(second, true)), IAttr::IA_Uncond);
}

TEST(ApplyNextAttr, FragmentEndQueuesAnErrorAndEndsTheArming) {
  const State armed = arm(State{})->state;
  const State ended = (*armed.nextAssemblerState)(armed, false);
  EXPECT_EQ(errorsOf(ended),
            (std::vector<Diagnostic>{{linePos, "section ends with active .unconditional"}}));
  EXPECT_EQ(attrOf(ended), IAttr::IA_Empty);
  // The attribute does not leak into the first code of the next fragment.
  EXPECT_FALSE(ended.nextAssemblerState);
}

// The handler runs before the hook is set, so its error comes back unchanged and there is no state
// left to inspect.
TEST(ApplyNextAttr, HandlerFailureArmsNothing) {
  const Outcome out = applyNextAttr(IAttr::IA_Uncond, "a", "b", failing, std::nullopt, {}, State{});
  EXPECT_EQ(out.error(), "handler failed");
}

InstrModifier<Code> prefix(std::string p) {
  return [p](Code c) { return p + c; };
}

TEST(Modifiers, StateUpdateModifierReplacesThePendingOne) {
  EntrySuccess<Code> first = stateUpdateModifier<Code>(std::nullopt, prefix("a:"), State{});
  EXPECT_FALSE(first.code);
  EntrySuccess<Code> second = stateUpdateModifier<Code>(std::nullopt, prefix("b:"), first.state);
  // The result is "b:x" and not "b:a:x": a new modifier replaces the pending one instead of being
  // composed with it.
  EXPECT_EQ((*second.state.instrModifier)("x"), "b:x");
  EXPECT_THROW(stateUpdateModifier<Code>(std::nullopt, std::nullopt, State{}), common::MyException);
}

TEST(Modifiers, WrapModifierAppliesAndClearsThePendingModifier) {
  const State pending = insertInstrModifier<Code>(prefix("m:"), State{});
  EntrySuccess<Code> applied = wrapModifier(EntrySuccess<Code>{std::nullopt, Code("v"), pending});
  EXPECT_EQ(applied.code, Code("m:v"));
  EXPECT_FALSE(applied.state.instrModifier);
  // A line without code must not use up the modifier, which stays pending for the next line that
  // has some.
  EntrySuccess<Code> noCode = wrapModifier(EntrySuccess<Code>{std::nullopt, std::nullopt, pending});
  EXPECT_TRUE(noCode.state.instrModifier);
  EntrySuccess<Code> noModifier =
      wrapModifier(EntrySuccess<Code>{std::nullopt, Code("v"), State{}});
  EXPECT_EQ(noModifier.code, Code("v"));
}

TEST(TableHelpers, PrefixDot) {
  EXPECT_EQ(prefixDot(""), "");
  EXPECT_EQ(prefixDot("byte"), ".byte");
  // The dot is added without looking at the text, so a name that already starts with one gets a
  // second.
  EXPECT_EQ(prefixDot(".byte"), "..byte");
}

TEST(TableHelpers, SelectActiveExtensions) {
  const std::vector<std::pair<IAttr, std::string>> pairs{
      {IAttr::IA_Empty, "a"}, {IAttr::IA_Cond, "b"}, {IAttr::IA_Empty, "c"}};
  EXPECT_TRUE(selectActiveExtensions(pairs, {}).empty());
  // IA_Empty has position 0, so both of its items are chosen and IA_Cond's is left out. The result
  // follows the order of the pairs, and an enumeration value may occur more than once.
  EXPECT_EQ(selectActiveExtensions(pairs, {0}), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(selectActiveExtensions(pairs, {0, 1, 2}), (std::vector<std::string>{"a", "b", "c"}));
}

expr::Expr at(std::int64_t section, std::int64_t fragment, std::uint64_t offset) {
  return expr::Reloc{SectionID{section}, FragmentID{fragment}, offset};
}

TEST(DirectionHeuristics, DistanceWithinOneFragmentOnly) {
  const expr::NodeFunction resolve = expr::baseReduce;
  const expr::Expr here = at(1, 2, 10);
  EXPECT_EQ(directionHeuristics(resolve, here, at(1, 2, 10)), 0);
  EXPECT_TRUE(forwardHeuristics(resolve, here, at(1, 2, 10)));
  EXPECT_EQ(directionHeuristics(resolve, here, at(1, 2, 7)), -3);
  EXPECT_FALSE(forwardHeuristics(resolve, here, at(1, 2, 7)));
  // Section and fragment must both match: here only the fragment differs, in the next check only
  // the section, and either is enough for no distance.
  EXPECT_EQ(directionHeuristics(resolve, here, at(1, 3, 7)), std::nullopt);
  EXPECT_EQ(directionHeuristics(resolve, here, at(2, 2, 7)), std::nullopt);
  const expr::Expr undefined = expr::Identifier{mkSymbol("dir-undefined")};
  EXPECT_EQ(directionHeuristics(resolve, here, undefined), std::nullopt);
  EXPECT_TRUE(forwardHeuristics(resolve, here, undefined));
  // An unknown target is an ordinary result, but a current location that is no relocatable value
  // is an internal error and throws.
  EXPECT_THROW((void)directionHeuristics(resolve, expr::Value{3}, here), common::MyException);
}

} // namespace
} // namespace vornale::translator::assembler
