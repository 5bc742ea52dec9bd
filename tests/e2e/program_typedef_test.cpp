// A typedef of the loaded program names a type wherever C takes a type
// name, as the target's size_t does: alone in parentheses before a sign it
// is a cast, not a value minus one.

#include "debug_object_link.hpp"
#include "debugger/symbols/die_graph_test_support.hpp"
#include "file/dwarf/die.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

namespace dwarf = file::dwarf;
using debugger::kernel::test::baseType;
using debugger::kernel::test::cCompileUnit;
using debugger::kernel::test::DIEGraphBuilder;

// One C unit that declares `typedef unsigned char uint8;`.
dwarf::DIEGraph typedefUnit() {
  DIEGraphBuilder b{cCompileUnit("types.c")};
  const common::Node byte =
      b.add(0, baseType("unsigned char", dwarf::TypeEncoding::Name::DW_ATE_unsigned_char, 1));
  dwarf::DIE_Typedef<dwarf::RefDIE> alias{};
  alias._typedef_name = "uint8";
  alias._typedef_ref_type = dwarf::RefDIE{byte};
  b.add(0, alias);
  return b.graph();
}

const char* const startOnly = R"(
        .public START
        .section HEADER1
        .con    7
        .con    0
        .section Code1
START:  rtn
)";

TEST(ProgramTypedef, NamesATypeAfterACastsSignAndInSizeof) {
  const ScratchDirectory program{"vornale-typedef-"};
  const ScratchDirectory home{"vornale-typedef-home-"};
  linkWithDebugObject(program, startOnly, debugInformationObject(typedefUnit()));
  const struct {
    std::string expression;
    std::string answer;
  } rows[] = {
      {"(uint8)-1", "(uint8) $1 = 255"},
      {"(uint8)+300", "(uint8) $1 = 44"},
      {"sizeof(uint8)", "(size_t) $1 = 1"},
      {"(uint8)7 - 8", "(int) $1 = -1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expression);
    // The answer to the first line tells that the program's debug information
    // has reached the lines read after it.
    const Outcome outcome = batchSession(home, (program / "prog.elf").string(),
                                         {"info source", "print " + row.expression});
    EXPECT_NE(outcome.out.find(row.answer + "\n"), std::string::npos) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

} // namespace
} // namespace vornale::e2e
