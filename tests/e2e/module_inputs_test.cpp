// The module tool and the board tool refuse module inputs they cannot use
// with a fatal error that names the file, before they write anything: an
// ordinary memory module, a page placed outside the calculator's pages, a
// description naming two pages alike, and inputs that are no regular files
// (a FIFO would never end). MOD2 words keep all 16 bits through ROM page
// files in both directions.

#include "module_pages.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

namespace fs = std::filesystem;

// A module file header of no pages: "MOD1" and the category code.
std::string emptyModule(int category) {
  std::string bytes(729, '\0');
  bytes.replace(0, 4, "MOD1");
  bytes[690] = static_cast<char>(category);
  return bytes;
}

void makeFifo(const ScratchDirectory& dir, const std::string& name) {
  if (::mkfifo((dir / name).c_str(), 0600) != 0)
    throw std::runtime_error("mkfifo " + name);
}

struct RefusedInput {
  std::string name;
  std::function<void(const ScratchDirectory&)> setUp;
  std::string program;
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const RefusedInput& c, std::ostream* os) {
  *os << c.name << ": " << commandLine(c.program, c.args);
}

class RefusedInputs : public ::testing::TestWithParam<RefusedInput> {
protected:
  const ScratchDirectory dir_{"vornale-inputs-"};
};

TEST_P(RefusedInputs, AreFatalErrorsNamingTheFileAndWriteNothing) {
  const RefusedInput& c = GetParam();
  c.setUp(dir_);
  const Files before = dir_.snapshot();
  const std::size_t entries =
      std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator());
  expectOutcome(dir_.run(c.program, c.args), "", fatalError(c.message), 1);
  EXPECT_EQ(dir_.snapshot(), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), entries);
}

const auto memoryModule = [](const ScratchDirectory& dir) { dir.write("mem.mod", emptyModule(4)); };
// No description places a page at 16: the module built at page 15 has its
// page byte (the 30th of the first page record, after the header) changed.
const auto pageSixteen = [](const ScratchDirectory& dir) {
  const ModuleDescription module{.title = "X", .pages = {{.name = "A", .page = "15"}}};
  std::string bytes = builtModule(descriptionText(module), {plainPage()});
  bytes.at(729 + 29) = 16;
  dir.write("x.mod", bytes);
};
const auto fifoModule = [](const ScratchDirectory& dir) { makeFifo(dir, "fifo.mod"); };

INSTANTIATE_TEST_SUITE_P(
    Tools, RefusedInputs,
    ::testing::Values(
        RefusedInput{"PendraOrdinaryMemoryModule",
                     memoryModule,
                     "pendra",
                     {"mem.mod"},
                     "mem.mod: Ordinary memory modules are not needed"},
        RefusedInput{"LoxwenOrdinaryMemoryModule",
                     memoryModule,
                     "loxwen",
                     {"mem.mod"},
                     "mem.mod: Ordinary memory modules are not needed"},
        RefusedInput{"PendraPageAboveFifteen",
                     pageSixteen,
                     "pendra",
                     {"x.mod"},
                     "x.mod: page 1 (A) is placed at page 16; pages are 0 to 15"},
        RefusedInput{"LoxwenPageAboveFifteen",
                     pageSixteen,
                     "loxwen",
                     {"x.mod"},
                     "x.mod: page 1 (A) is placed at page 16; pages are 0 to 15"},
        RefusedInput{
            "PendraFIFOModule", fifoModule, "pendra", {"fifo.mod"}, "fifo.mod: not a regular file"},
        RefusedInput{
            "LoxwenFIFOModule", fifoModule, "loxwen", {"fifo.mod"}, "fifo.mod: not a regular file"},
        RefusedInput{"PendraFIFOPageFile",
                     [](const ScratchDirectory& dir) {
                       dir.write("x.moddesc", description("MOD1", {"A", "B"}));
                       dir.write("a.rom", romBytes(plainPage()));
                       makeFifo(dir, "fifo.rom");
                     },
                     "pendra",
                     {"x.moddesc", "a.rom", "fifo.rom"},
                     "fifo.rom: not a regular file"},
        RefusedInput{"PendraPagesNamedAlike",
                     [](const ScratchDirectory& dir) {
                       dir.write("same.moddesc", description("MOD1", {"A", "A"}));
                       dir.write("a.rom", romBytes(fatPage()));
                       dir.write("b.rom", romBytes(plainPage()));
                       dir.write("same.mod", "earlier module");
                     },
                     "pendra",
                     {"same.moddesc", "a.rom", "b.rom"},
                     "same.moddesc: pages 1 and 2 are both named A"}),
    [](const auto& info) { return info.param.name; });

// A MOD2 page holds 16-bit words: taken apart into its ROM page file and
// built again it keeps them; a MOD1 module, whose words are 10 bits, refuses
// them rather than dropping bits.
TEST(SixteenBitWords, KeepAllTheirBitsThroughROMPageFiles) {
  const ScratchDirectory dir("vornale-wide-");
  Words words = plainPage();
  words[1280] = 0x1234;
  dir.write("src/W.rom", romBytes(words));
  dir.write("src/w.moddesc", description("MOD2", {"W"}));
  expectOutcome(dir.run("pendra", {"src/w.moddesc", "src/W.rom"}), "", "", 0);
  const std::string built = dir.read("w.mod");
  expectOutcome(dir.run("pendra", {"--no-summary", "w.mod"}), "", "", 0);
  EXPECT_EQ(dir.read("W.rom"), romBytes(words));
  fs::rename(dir / "w.mod", dir / "first.mod");
  expectOutcome(dir.run("pendra", {"w.moddesc", "W.rom"}), "", "", 0);
  EXPECT_EQ(dir.read("w.mod"), built);

  expectOutcome(dir.run("pendra", {"--output-format", "mod1", "w.moddesc", "W.rom"}), "",
                fatalError("w.moddesc: page 1 (W): word 1280 (0x1234) is wider than 10 bits"), 1);
  EXPECT_EQ(dir.read("w.mod"), built);
}

} // namespace
} // namespace vornale::e2e
