/*
 * Turns a DWARF graph built in memory into an ELF object and links it beside an assembled source.
 * The writer step returns the object's bytes, and the link step takes those bytes from the caller,
 * puts all its inputs in the scratch directory and then runs gorvel and morkin there. The two
 * steps share no state, so one object can be linked with several sources.
 */
#include "debug_object_link.hpp"

#include "translator/object_writer/test_object.hpp"

#include <gtest/gtest.h>

namespace vornale::e2e {

namespace {

// The range has to agree with Page in the description below: 0x8000 / 0x1000 is page 8.
const char* const fixedPageRules = R"(
(define memories
  '((memory ONE (address (#x8000 . #x8FFF)) (section (HEADER1 #x8000) Code1) (fill 0))))
)";

const char* const fixedPageDescription =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModFile FileFormat=\"MOD1\" Title=\"Fixed\" "
    "Version=\"1A\" PartNumber=\"\" Author=\"T\" Copyright=\"\" License=\"\" Comments=\"\" "
    "Category=\"2\" Hardware=\"0\" MemoryModules=\"0\" XMemoryModules=\"0\">\n"
    "  <Page Name=\"ONE\" Identity=\"FIXED-1A\" Page=\"8\" PageGroup=\"0\" Bank=\"1\" "
    "BankGroup=\"0\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"/>\n</ModFile>\n";

} // namespace

common::Bytes
debugInformationObject(const file::dwarf::DIEGraph& graph,
                       const std::vector<std::pair<std::string, common::Bytes>>& extraSections) {
  using namespace file::elf;
  test_object::WriterInputs inputs;
  inputs.options._optDebugInfo = true;
  inputs.debugInfo.translationUnitDIE = {graph, 0};
  // Lets the unit's section offsets (address and range list bases) be
  // written; without them the writer leaves those attributes out.
  inputs.debugInfo.needDebugAddr = true;
  // The callback is stored and outlives this iteration, so it captures its own copy of the bytes.
  for (const auto& [name, bytes] : extraSections)
    inputs.debugInfo.extraDebugSections.emplace_back(
        name, [bytes](const auto&, const SectionRunner& run, const SectionRecord& record) {
          auto result = run(record, [&](ObjectPutState& s) { s.putString(bytes); });
          // The identity function passes the section's bytes through unchanged.
          return BuiltSection{[](const common::Bytes& b) { return b; }, result.bytes,
                              result.relocations, result.sectionRecord};
        });
  const auto object = inputs.object("debug.o", {});
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(object.diagnostics.empty());
  return object.bytes;
}

void linkWithDebugObject(const ScratchDirectory& dir, const std::string& source,
                         const common::Bytes& debugObject) {
  dir.write("prog.s", source);
  dir.write("debug.o", debugObject);
  dir.write("prog.scm", fixedPageRules);
  dir.write("prog.moddesc", fixedPageDescription);
  const Outcome assembled = dir.run("gorvel", {"-g", "prog.s"});
  // A fatal failure returns from this helper only; the calling test goes on unless it checks for
  // one.
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const Outcome linked = dir.run("morkin", {"-g", "prog.o", "debug.o", "prog.scm", "prog.moddesc"});
  ASSERT_EQ(linked.status, 0) << linked.err;
}

} // namespace vornale::e2e
