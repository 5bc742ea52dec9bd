// A link that was killed before its end leaves its temporary and backup
// files beside the output ("NAME.tmpPID.N", "NAME.bakPID.N"); the next link
// of that output removes them and nothing else.

#include "run_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(fixturePath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The id of a process that has ended, as a killed link's files carry it.
std::string endedProcess() {
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return std::to_string(child);
}

TEST(MorkinLeftovers, TheNextLinkRemovesWhatAKilledLinkOfItsOutputLeft) {
  const ScratchDirectory dir("morkin-leftovers-");
  dir.write("prog.s", "        .section HEADER1\n        .con 7\n        .con 0\n"
                      "        .section Code1\nSTART:  gonc START\n");
  for (const std::string name : {"page.scm", "page.moddesc"})
    dir.write(name, fixture("debugger/" + name));
  const Outcome assembled = dir.run("gorvel", {"prog.s"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  dir.write("prog.elf", "earlier output");
  const std::string killed = endedProcess();
  const std::vector<std::string> leftovers = {"prog.elf.tmp" + killed + ".0",
                                              "prog.elf.bak" + killed + ".1"};
  // Files of another output (this link also writes prog.mod), and of a
  // link that still runs (this test).
  const std::vector<std::string> others = {"other.elf.tmp" + killed + ".0",
                                           "prog.elf.tmp" + std::to_string(::getpid()) + ".0"};
  for (const std::string& name : leftovers)
    dir.write(name, "partial");
  for (const std::string& name : others)
    dir.write(name, "someone else's");

  const Outcome linked =
      dir.run("morkin", {"-o", "prog.elf", "prog.o", "page.scm", "page.moddesc"});
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(dir.read("prog.elf").substr(0, 4), "\x7f"
                                               "ELF");
  for (const std::string& name : leftovers)
    EXPECT_FALSE(dir.exists(name)) << name;
  for (const std::string& name : others)
    EXPECT_EQ(dir.read(name), "someone else's") << name;
}

} // namespace
} // namespace vornale::e2e
