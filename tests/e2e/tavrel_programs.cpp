/*
 * Produces the ELF files by writing sources and objects into a scratch directory, then running
 * gorvel and morkin there. C declarations are put together as DIE graphs and written out as
 * objects holding debug information, which the link takes beside the assembled program. Such an
 * object has to be in the directory before the link that names it. The checks are EXPECTs: a
 * failed step marks the test as failed, but the builder still goes on and returns its path.
 */
#include "tavrel_programs.hpp"

#include "debug_object_link.hpp"
#include "tavrel_run.hpp"

#include "debugger/symbols/die_graph_test_support.hpp"
#include "debugger/target/semihosting_test_support.hpp"

#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/tag.hpp"
#include "translator/object_writer/test_object.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace vornale::e2e {

namespace {

namespace dwarf = file::dwarf;
using dwarf::RefDIE;
using namespace debugger::kernel::test;

// Reads the file byte for byte; one that can't be opened gives an empty string.
std::string fixtureSource(const std::string& name) {
  std::ifstream in(fixturePath("debugger/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The C declarations of prog.s's globals (see fixture_globals).
dwarf::DIEGraph fixtureGlobals() {
  using E = dwarf::TypeEncoding::Name;
  namespace at = fixture_globals;
  // `add` takes the parent first, 0 for the unit itself, and gives back the node by which later
  // entries refer to the new one. A type therefore has to be added before its members, pointers
  // and globals.
  DIEGraphBuilder unit(cCompileUnit("globals.c"));
  const common::Node intType = unit.add(0, baseType("int", E::DW_ATE_signed, 4));
  const common::Node unsignedType = unit.add(0, baseType("unsigned int", E::DW_ATE_unsigned, 4));
  const common::Node sType = unit.add(0, structure("S", 8));
  unit.add(sType, member("a", intType, 0));
  unit.add(sType, member("b", intType, 4));
  dwarf::DIE_PointerType<RefDIE> sPointer{};
  sPointer._pointer_ref_type = RefDIE{sType};
  // Two bytes, as the layout has it: `p` lies at 0xD0 and `t` follows at 0xD2.
  sPointer._pointer_byte_size = 2;
  const common::Node sPointerType = unit.add(0, sPointer);
  const common::Node tType = unit.add(0, structure("T", 4));
  unit.add(tType, member("z", intType, 0));
  const common::Node rType = unit.add(0, structure("R", 4));
  unit.add(rType, bitField("f", unsignedType, 3, 4));
  // The sizes above have to agree with the spacing of these addresses: `s` at 0xC8 with its 8
  // bytes ends just before `p` at 0xD0.
  unit.add(0, global("g", intType, at::g));
  unit.add(0, global("x", intType, at::x));
  unit.add(0, global("s", sType, at::s));
  unit.add(0, global("p", sPointerType, at::p));
  unit.add(0, global("t", tType, at::t));
  unit.add(0, global("r", rType, at::r));
  return unit.graph();
}

std::string globalsObject() {
  file::elf::test_object::WriterInputs inputs;
  inputs.options._optDebugInfo = true;
  // The 0 is the unit's own node, the parent of the top-level entries.
  inputs.debugInfo.translationUnitDIE = {fixtureGlobals(), 0};
  inputs.debugInfo.primarySource = "globals.c";
  const auto object = inputs.object("globals.o", {});
  EXPECT_TRUE(object.diagnostics.empty());
  return object.bytes;
}

// Assembles NAME.s with debug information and links it, with the extra
// objects, into NAME.elf; the path of the result.
std::string buildProgram(const ScratchDirectory& dir, const std::string& name,
                         const std::vector<std::string>& extraObjects = {}) {
  // Both page files are shared by the programs built here, so they are written along with each
  // one's own source.
  for (const std::string& file :
       {name + ".s", std::string("page.scm"), std::string("page.moddesc")})
    dir.write(file, fixtureSource(file));
  const Outcome assembled = dir.run("gorvel", {"-g", name + ".s"});
  EXPECT_EQ(assembled.status, 0) << assembled.err;
  // For "prog" with globals.o this gives `-g -o prog.elf prog.o globals.o page.scm page.moddesc`.
  std::vector<std::string> link{"-g", "-o", name + ".elf", name + ".o"};
  link.insert(link.end(), extraObjects.begin(), extraObjects.end());
  link.insert(link.end(), {"page.scm", "page.moddesc"});
  const Outcome linked = dir.run("morkin", link);
  EXPECT_EQ(linked.status, 0) << linked.err;
  return (dir / (name + ".elf")).string();
}

} // namespace

// Goes the same way as globalsObject, with a single one-byte global.
std::string demoDeclarationObject() {
  DIEGraphBuilder unit(cCompileUnit("count.c"));
  const common::Node charType =
      unit.add(0, baseType("unsigned char", dwarf::TypeEncoding::Name::DW_ATE_unsigned_char, 1));
  unit.add(0, global("count", charType, demoCountAddress));
  file::elf::test_object::WriterInputs inputs;
  inputs.options._optDebugInfo = true;
  inputs.debugInfo.translationUnitDIE = {unit.graph(), 0};
  inputs.debugInfo.primarySource = "count.c";
  const auto object = inputs.object("count.o", {});
  EXPECT_TRUE(object.diagnostics.empty());
  return object.bytes;
}

std::string buildDemoProgram(const ScratchDirectory& dir) {
  // The link takes the example's own count.o, not the bytes of demoDeclarationObject, so a change
  // there reaches this program only once the example's file is replaced too.
  for (const char* name : {"demo.s", "demo.scm", "demo.moddesc", "count.o"}) {
    std::ifstream in(checkoutPath(std::string("examples/tavrel/") + name), std::ios::binary);
    dir.write(name, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }
  const Outcome assembled = dir.run("gorvel", {"-g", "demo.s"});
  EXPECT_EQ(assembled.status, 0) << assembled.err;
  // No `-o` is given, so the returned path relies on morkin naming its output demo.elf.
  const Outcome linked = dir.run("morkin", {"-g", "demo.o", "count.o", "demo.scm", "demo.moddesc"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  return (dir / "demo.elf").string();
}

std::string buildFixtureProgram(const ScratchDirectory& dir) {
  // Has to come first: buildProgram writes only its own sources and expects the extra objects to
  // be in `dir` already.
  dir.write("globals.o", globalsObject());
  return buildProgram(dir, "prog", {"globals.o"});
}

std::string buildExampleProgram(const ScratchDirectory& dir) { return buildProgram(dir, "foo"); }

std::string buildBranchProgram(const ScratchDirectory& dir) {
  dir.write("semihosting.o",
            debugInformationObject(debugger::target::semihosting_fixture::semiHostedUnitGraph()));
  return buildProgram(dir, "branches", {"semihosting.o"});
}

} // namespace vornale::e2e
