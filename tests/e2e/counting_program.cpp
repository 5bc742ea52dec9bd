/*
 * Puts an assembly source, two fixture files and an object with the demo's declaration into a
 * scratch directory, then assembles and links them there into an ELF file.
 */
#include "counting_program.hpp"

#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace vornale::e2e {
namespace {

const char* const countingSource = R"(        .public main
        .section HEADER1
        .con    0               ; the calculator starts here at power-on
        .con    0               ; and runs on into main
        .section Code1
main:   ldi     0x0C0
        dadd=c
        c=0     w
        data=c
LOOP:   gosub   addtwo
        c=data
        goto    LOOP
addtwo: gosub   inc
        gosub   inc
        rtn
inc:    ldi     0x0C0
        dadd=c
        c=data
        c=c+1   x
        data=c
ZEROX:  rtn
)";

// A file that cannot be opened gives an empty string, with no error here.
std::string fixtureText(const std::string& name) {
  std::ifstream in(fixturePath("debugger/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

std::string buildCountingProgram(const ScratchDirectory& dir) {
  dir.write("count.s", countingSource);
  dir.write("page.scm", fixtureText("page.scm"));
  dir.write("page.moddesc", fixtureText("page.moddesc"));
  dir.write("count_c.o", demoDeclarationObject());
  const Outcome assembled = dir.run("gorvel", {"-g", "count.s"});
  // EXPECT, because ASSERT does not compile in a function that returns a value. After a failed
  // assembly the link still runs and the path is still returned.
  EXPECT_EQ(assembled.status, 0) << assembled.err;
  const Outcome linked = dir.run(
      "morkin", {"-g", "-o", "count.elf", "count.o", "count_c.o", "page.scm", "page.moddesc"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  return (dir / "count.elf").string();
}

} // namespace vornale::e2e
