/*
 * Pins the exact names that a tool record yields, and when a missing one fails. Records are built
 * by either factory function and then read through the accessors, because building one must
 * succeed even where its long name cannot be formed.
 */
#include "common/tool.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::common {
namespace {

using translator::clang::Arch;

const ArchTriple nut{Arch::ArchNut, "Nut", "Hewlett-Packard Nut"};

TEST(ToolIdentity, LongNamesOfTheSixPrograms) {
  struct Case {
    Tool tool;
    const char* name;
    const char* longName;
  };
  // The short names differ from the descriptions, so the expected texts show that the short name
  // has no part in this form.
  const Case cases[] = {
      {Tool::Assembler, "gorvel", "Vornale assembler for Hewlett-Packard Nut"},
      {Tool::Quenloiler, "quenlo", "Vornale RPN compiler for Hewlett-Packard Nut"},
      {Tool::Linker, "morkin", "Vornale linker for Hewlett-Packard Nut"},
      {Tool::Debugger, "tavrel", "Vornale debugger for Hewlett-Packard Nut"},
      {Tool::Pendra, "pendra", "Vornale module tool for Hewlett-Packard Nut"},
      {Tool::Loxwen, "loxwen", "Vornale loxwen tool for Hewlett-Packard Nut"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(toolNameLong(newToolArch(nut, c.tool, c.name)), c.longName);
}

TEST(ToolIdentity, GeneratorsWithoutArchitectureAreNamedByTheirToolName) {
  // The long architecture name is set although there is no architecture: the generator must ignore
  // it, and the assembler must still print it.
  const ArchTriple none{Arch::ArchNone, "", "none at all"};
  EXPECT_EQ(toolNameLong(newToolArch(none, Tool::InstrGen, "instrgen")), "Instrgen");
  EXPECT_EQ(toolNameLong(newToolArch(none, Tool::Assembler, "x")),
            "Vornale assembler for none at all");
}

TEST(ToolIdentity, MissingLongNameFailsOnlyWhenAskedFor) {
  // Building the record does not throw; the error waits in it, and the short name stays readable.
  const ToolArch burs = newToolArch(nut, Tool::Burs, "burs");
  EXPECT_EQ(burs.toolName, "burs");
  EXPECT_THROW(toolNameLong(burs), MyException);
  // The other way to have no long name: a generator without an architecture, whose empty tool name
  // leaves nothing to capitalize.
  const ToolArch unnamed = newToolArch({Arch::ArchNone, "", ""}, Tool::InstrGen, "");
  EXPECT_THROW(toolNameLong(unnamed), MyException);
}

TEST(ToolIdentity, GivenLongNameIsKept) {
  // Burs on this architecture has no formed name, so getting a result at all shows that the given
  // one is used.
  EXPECT_EQ(toolNameLong(newToolArchWithToolNameLong(nut, Tool::Burs, "b", "My Burs")), "My Burs");
}

TEST(ToolIdentity, DebuggerFileNames) {
  const ToolArch tavrel = newToolArch(nut, Tool::Debugger, "tavrel");
  EXPECT_EQ(debuggerInitFilename(tavrel), ".tavrel");
  EXPECT_EQ(defaultLoggingFile(tavrel), "tavrel.log");
  EXPECT_EQ(defaultLoggingFile(newToolArch(nut, Tool::Debugger, "a.b")), "a.log");
  EXPECT_EQ(defaultLoggingFile(newToolArch(nut, Tool::Debugger, "x.d/tool")), "x.d/tool.log");
}

TEST(ToolIdentity, ShowsAsItsToolName) {
  // The name appears without quotes, unlike a Symbol, which shows as a quoted literal.
  EXPECT_EQ(show(newToolArch(nut, Tool::Linker, "morkin")), "morkin");
  EXPECT_EQ(vendor(), "Vornale");
}

} // namespace
} // namespace vornale::common
