/*
 * Types short expressions against test programs and checks the answer of refersToLocals for each.
 * The cases cover variables with fixed and with frame-dependent locations, a context without debug
 * information, and location lists that cannot be found. Typing and asking take a context each, so
 * a tree typed in one program can be judged in another context.
 */
#include "debugger/expression/typing/refers_to_locals.hpp"

#include "debugger/expression/typing/typed_program_test_support.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/dwarf/read.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace refers_to_locals_test {
namespace {

using translator::target::nut::Reg;

EvalContext<Reg> contextOf(std::shared_ptr<const kernel::ProgramDebugInfo> info) {
  return EvalContext<Reg>{{}, std::move(info), globalContext()};
}

const EvalContext<Reg>& inProgram() {
  // Built on first use and then shared by the tests, which only read it.
  static const EvalContext<Reg> context = contextOf(test::typedProgram());
  return context;
}

TypedTree typed(const EvalContext<Reg>& context, std::string_view text) {
  const TreeResult tree = test::typeText(context, text);
  // The message is evaluated only when the check fails, so error() is not called on a result that
  // holds a tree.
  EXPECT_TRUE(tree) << text << ": " << tree.error();
  return TypedTree{*tree};
}

// The unit keeps its location-list base through the DWARF writer and loader.
TEST(RefersToLocals, ReadsTheListsOfTheVariablesUnit) {
  const auto& info = *inProgram().debugInfo;
  const auto* unit =
      std::get_if<file::dwarf::DIE_CompileUnit<file::dwarf::RefDIE>>(info._dies->label(0));
  // Stops the test here on failure, because the next line dereferences both the unit and its base.
  ASSERT_TRUE(unit && unit->_cu_loclists_base);
  EXPECT_TRUE(info.rawLocationLists->contains(*unit->_cu_loclists_base));
}

TEST(RefersToLocals, FindsVariablesLocatedByTheFrame) {
  // One variable bound to the frame is enough, as in `g + x`. It counts even where its value is
  // not read, as in `&x` and `sizeof x`.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1 + $a", false},  {"$cfa", false},      {"g", false}, {"s.a", false},
      {"fa", false},      {"fixedlist", false}, {"x", true},  {"r", true},
      {"l", true},        {"g + x", true},      {"&x", true}, {"i ? g : x", true},
      {"sizeof x", true}, {"lost", true},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(refersToLocals(inProgram(), typed(inProgram(), text)), expected) << text;
}

TEST(RefersToLocals, IsFalseWithoutDebugInformation) {
  const EvalContext<Reg> none = contextOf(nullptr);
  // The texts are typed in the full program, since the names could not be looked up without one.
  // The same trees for x and l give true in that program, so the false here comes from the context
  // alone.
  for (const std::string_view text : {"x", "l", "1 + $a"})
    EXPECT_FALSE(refersToLocals(none, typed(inProgram(), text))) << text;
}

// A list that cannot be found binds the variable to its frame.
TEST(RefersToLocals, TakesALocationListThatCannotBeFoundAsLocal) {
  // A copy, so that the program the other tests share keeps its lists.
  kernel::ProgramDebugInfo withoutLists = *test::typedProgram();
  // The table is present but empty: the search gets past the null check and fails at looking up
  // the unit's base.
  withoutLists.rawLocationLists =
      std::make_shared<const file::dwarf::ListTables<file::dwarf::LocationListEntry>>();
  const EvalContext<Reg> noTable =
      contextOf(std::make_shared<const kernel::ProgramDebugInfo>(std::move(withoutLists)));
  // With its lists in place "fixedlist" is not local, as the cases above show; only the failed
  // search makes it so.
  EXPECT_TRUE(refersToLocals(noTable, typed(noTable, "fixedlist")));
  const EvalContext<Reg> noBase = contextOf(test::operatorProgram());
  EXPECT_TRUE(refersToLocals(noBase, typed(noBase, "unlisted")));
  // A variable of the same program that stays false shows that the answer depends on the
  // variable's own location, not on the program as a whole.
  EXPECT_FALSE(refersToLocals(noBase, typed(noBase, "g")));
}

} // namespace
} // namespace refers_to_locals_test
} // namespace vornale::debugger::expression
