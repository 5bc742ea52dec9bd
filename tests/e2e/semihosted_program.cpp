#include "semihosted_program.hpp"

#include "translator/object_writer/test_object.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vornale::e2e {

namespace {

namespace fixture = debugger::target::semihosting_fixture;

const char* const fixedPageRules = R"(
(define memories
  '((memory ONE (address (#x8000 . #x8FFF)) (section (HEADER1 #x8000) Code1) (fill 0))))
)";

const char* const fixedPageDescription =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModFile FileFormat=\"MOD1\" Title=\"Semi\" "
    "Version=\"1A\" PartNumber=\"\" Author=\"T\" Copyright=\"\" License=\"\" Comments=\"\" "
    "Category=\"2\" Hardware=\"0\" MemoryModules=\"0\" XMemoryModules=\"0\">\n"
    "  <Page Name=\"ONE\" Identity=\"SEMI-1A\" Page=\"8\" PageGroup=\"0\" Bank=\"1\" "
    "BankGroup=\"0\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"/>\n</ModFile>\n";

// Stores the unit in the data register at its address: C holds the
// register number, then the unit, with every other digit 0.
void storeUnit(std::string& source, const fixture::DataUnit& unit) {
  source += "        c=0     w\n";
  source += "        ldi     " + std::to_string(unit.address) + "\n";
  source += "        dadd=c\n";
  source += "        c=0     w\n";
  source += "        ldi     " + std::to_string(unit.unit) + "\n";
  source += "        data=c\n";
}

std::string programSource(const std::vector<SemiHostedRequest>& requests) {
  std::string source = "        .public START\n"
                       "        .public _DebugBreak\n"
                       "        .section HEADER1\n"
                       "        .con    7\n"
                       "        .con    0\n"
                       "        .section Code1\n"
                       "START:\n";
  for (const SemiHostedRequest& request : requests) {
    for (const auto& [at, text] : request.strings)
      for (const fixture::DataUnit& unit : fixture::stringUnits(at, text))
        storeUnit(source, unit);
    for (const fixture::DataUnit& unit : fixture::requestUnits(request.action, request.members))
      storeUnit(source, unit);
    source += "        gosub   _DebugBreak\n";
  }
  source += "        rtn\n"
            "_DebugBreak:\n"
            "        rtn\n";
  return source;
}

// The object of the program's C debug information: no code, one unit.
std::string variablesObject(const fixture::SemiHostedProgramShape& shape) {
  file::elf::test_object::WriterInputs inputs;
  inputs.options._optDebugInfo = true;
  inputs.debugInfo.translationUnitDIE = {fixture::semiHostedUnitGraph(shape), 0};
  inputs.debugInfo.primarySource = "semihosted.c";
  const auto object = inputs.object("semihosted.o", {});
  EXPECT_TRUE(object.diagnostics.empty());
  return object.bytes;
}

} // namespace

void linkSemiHostedProgram(const ScratchDirectory& dir, const std::vector<SemiHostedRequest>& requests,
                           const fixture::SemiHostedProgramShape& shape) {
  dir.write("prog.s", programSource(requests));
  dir.write("semihosted.o", variablesObject(shape));
  dir.write("prog.scm", fixedPageRules);
  dir.write("prog.moddesc", fixedPageDescription);
  const Outcome assembled = dir.run("gorvel", {"-g", "prog.s"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const Outcome linked =
      dir.run("morkin", {"-g", "prog.o", "semihosted.o", "prog.scm", "prog.moddesc"});
  ASSERT_EQ(linked.status, 0) << linked.err;
}

} // namespace vornale::e2e
