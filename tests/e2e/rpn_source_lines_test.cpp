// A stop in an RPN program shows the source line that the stopped step was
// written on, whatever comments and blank lines stand before it: quenlo
// compiles the program, morkin links it on page 0 with its function table
// first, and tavrel stops there after one instruction step (a breakpoint on
// an RPN line is refused, as the processor never executes one).

#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

// Page 0: the function table's one entry (two words), then the program
// with its COPY header (two words).
const std::string rules = "(define memories\n"
                          "  '((memory ONE (address (#x0 . #xFFF)) (section (FAT #x0) RPN)"
                          " (fill 0))))\n";
const std::string description =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ModFile FileFormat=\"MOD1\" Title=\"Circle\" Version=\"1A\" PartNumber=\"\" "
    "Author=\"Vornale\" Copyright=\"\" License=\"\" Comments=\"\" Category=\"2\" Hardware=\"0\" "
    "MemoryModules=\"0\" XMemoryModules=\"0\">\n"
    "  <Page Name=\"ONE\" Identity=\"CIRCLE-1A\" Page=\"0\" PageGroup=\"0\" Bank=\"1\" "
    "BankGroup=\"0\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"/>\n"
    "</ModFile>\n";
// One word a program byte: CIRCLE's label step (two chain bytes, 0xF7,
// the key byte and six letters) takes words 4 to 13, X^2 word 14, PI word
// 15 and * word 16. PI (0x172 as a Nut word) is a register operation, so
// the processor goes on from it to the next word.
const std::string program = "; The area of a circle of the radius in X.\n"
                            "LBL \"CIRCLE\"\n"
                            "\n"
                            "; pi r^2\n"
                            "X^2\n"
                            "PI\n"
                            "*\n"
                            "END\n";

TEST(RpnSourceLines, AStopInAnRpnProgramShowsTheLineOfItsStep) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const ScratchDirectory dir("rpn-source-lines-");
  dir.write("circle.rpn", program);
  dir.write("page.scm", rules);
  dir.write("page.moddesc", description);
  const Outcome compiled = dir.run("quenlo", {"circle.rpn"});
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  const Outcome linked =
      dir.run("morkin", {"-g", "-o", "circle.elf", "circle.o", "page.scm", "page.moddesc"});
  ASSERT_EQ(linked.status, 0) << linked.err;

  const std::vector<std::string> commands = {"break *1", "run", "print $pc = CIRCLE + 11", "stepi"};
  const Outcome session = batchSession(dir, (dir / "circle.elf").string(), commands);
  ASSERT_EQ(session.status, 0) << session.err;
  // The closing quit's echo ends the last answer.
  std::vector<std::string> echoed = commands;
  echoed.push_back("quit");
  const std::vector<std::string> answers = answersByCommand(session.out, echoed);
  ASSERT_EQ(answers.size(), echoed.size());
  EXPECT_EQ(answers[2], "(void*) $1 = 0x000f\n");
  // PI is a register operation, so the step goes on to the word of `*'.
  const std::string& stop = answers[3];
  EXPECT_NE(stop.find("\n    6 PI\n->  7 *\n    8 END\n"), std::string::npos) << stop;
  // The last line names the stop address and its source line.
  const std::size_t last = stop.rfind('\n', stop.size() - 2) + 1;
  EXPECT_EQ(stop.substr(last, 10), "0x0010 in ") << stop;
  EXPECT_TRUE(stop.ends_with(" at circle.rpn:7\n")) << stop;
}

} // namespace
} // namespace vornale::e2e
