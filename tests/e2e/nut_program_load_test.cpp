// Loading a program that gorvel assembles and morkin links into the
// simulated ROM: its module lands on free plug-in pages, its symbols move to
// those pages, a reload replaces it, and every failure leaves the ROM as it
// was. And the default listing styles of pages that pendra builds.

#include "module_pages.hpp"
#include "run_program.hpp"

#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/nut/debug_file.hpp"
#include "debugger/nut/disassembler.hpp"
#include "file/elf/execution_write.hpp"
#include "file/nut/mod_file.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace {

namespace nut = debugger::target::nut;
using debugger::Address;
using debugger::Bank;
using debugger::FullAddress;
using debugger::MemoryKind;
using Style = debugger::kernel::disassembler::DisassembleStyle;

// START at offset 2 of the first page, OTHER at offset 5 of the second.
const char* const programSource = R"(
        .public START, OTHER
        .section HEADER1
        .con    7
        .con    0
        .section Code1
START:  rtn
        .section Code2
        nop
        nop
        nop
        nop
        nop
OTHER:  rtn
)";

// The section names must match those in programSource. HEADER1 is pinned at offset 0 and holds two
// words, so Code1 follows it at offset 2; in the second memory the five nops push OTHER to offset
// 5. Both memories are position independent, so the page each one lands on is settled at load
// time.
const char* const programRules = R"(
(define memories
  '((memory ONE (address (#x0 . #xFFF)) (position independent)
            (section (HEADER1 #x0) Code1) (fill 0))
    (memory TWO (address (#x0 . #xFFF)) (position independent)
            (section Code2) (fill 0))))
)";

// The placed text goes unchanged into the Page attribute: "Any" leaves the choice of page to the
// loader, a decimal number such as "8" asks for that page. Nothing is escaped for XML, so names
// must stay free of quotes, ampersands and angle brackets.
std::string page(const std::string& name, const std::string& placed) {
  return "  <Page Name=\"" + name + "\" Identity=\"" + name + "-1A\" Page=\"" + placed +
         "\" PageGroup=\"0\" Bank=\"1\" BankGroup=\"0\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"/>\n";
}

// The page elements keep the order of the vector. Callers of builtModule pass one page image for
// each element, so the two lists must have the same length.
std::string moduleDescription(const std::string& title, const std::vector<std::string>& pages) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModFile FileFormat=\"MOD1\" "
                     "Title=\"" +
                     title +
                     "\" Version=\"1A\" PartNumber=\"\" Author=\"T\" Copyright=\"\" License=\"\" "
                     "Comments=\"\" Category=\"2\" Hardware=\"0\" MemoryModules=\"0\" "
                     "XMemoryModules=\"0\">\n";
  for (const std::string& p : pages)
    text += p;
  return text + "</ModFile>\n";
}

// What the test's debug-information builder keeps: the converted symbols,
// with the messages of the sections it could not read.
using Built = std::pair<nut::ConvertedSymbolTable, std::vector<std::string>>;

// Hands back a copy of the symbol table it is given and no messages, so a test sees the symbols
// just as the load supplied them.
const auto buildSymbols = [](const nut::DebugInfoInputs& inputs) {
  return Built{inputs.symbolTable, {}};
};

// The first and last messages are equal on purpose of the comparison: a load that sorted the
// messages or dropped duplicates would return a different list.
const auto unreadableBuild = [](const nut::DebugInfoInputs& inputs) {
  return Built{inputs.symbolTable, {"no line table", "bad unit", "no line table"}};
};

// gtest constructs the fixture anew for each test, so each starts with its own scratch directory
// and a state from newState(), and no program is carried over from one test to the next.
class ProgramLoad : public ::testing::Test {
protected:
  // The order matters: gorvel needs prog.s and leaves prog.o, which morkin then links with the
  // rules and the module description into prog.elf and prog.mod. A fatal assertion here keeps
  // gtest from running the test body, so the tests can rely on both outputs.
  void SetUp() override {
    dir_.write("prog.s", programSource);
    dir_.write("prog.scm", programRules);
    dir_.write("prog.moddesc", moduleDescription("Two", {page("ONE", "Any"), page("TWO", "Any")}));
    ASSERT_EQ(dir_.run("gorvel", {"prog.s"}).status, 0);
    const Outcome linked = dir_.run("morkin", {"prog.o", "prog.scm", "prog.moddesc"});
    ASSERT_EQ(linked.status, 0) << linked.err;
    // Relative paths such as "prog.elf" are resolved against this directory rather than the one
    // the test process runs in.
    environment_.cwd = dir_.path().string();
  }

  // The previous argument is the handle of the program to be replaced, or nullopt when there is
  // none. It is a template because each builder lambda has its own type. The result holds either
  // the handle, debug information and warnings, or an error text.
  template <typename Build>
  auto load(const std::string& path, const std::optional<simulator::AttachedPlugin>& previous,
            const Build& build) {
    return nut::loadELF(config_, cell_, previous, path, addSourceFile_, environment_, build);
  }

  // Returns a copy made while the cell is locked, so a ROM saved before a load can be compared
  // with the one after it. Do not call it between take() and put(), since the state is then out of
  // the cell.
  simulator::ROM rom() {
    return cell_.with([](const nut::NutState& s) { return s._mem; });
  }

  // An executable whose segments are the given ones, written by the ELF
  // writer.
  void writeExecutable(const std::string& name, const std::vector<file::elf::Segment>& segments) {
    const file::elf::ExecutableTarget target{translator::clang::Arch::ArchNut,
                                             translator::clang::Endian::BigEndian, "", false};
    dir_.write(name, file::elf::executableBytes(target, {}, {}, segments, {}));
  }

  // The length is read before the contents are moved into the last field, and serves as both size
  // fields of the segment.
  static file::elf::Segment moduleSegment(std::string contents) {
    const auto size = static_cast<std::uint32_t>(contents.size());
    return {nut::moduleSegmentType, 0, 0, 0, size, size, 5, 0, std::move(contents)};
  }

  ScratchDirectory dir_{"vornale-load-"};
  debugger::kernel::EnvironmentDirectories environment_;
  translator::assembler::AsConfig<translator::target::nut::Reg> config_ =
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());
  debugger::LockedCell<nut::NutState> cell_{nut::testing::newState()};
  debugger::info::AddSourceFile addSourceFile_;
};

// The bank is left empty. An address in a specific bank has to be written out, as the last style
// test does with Bank{3}.
FullAddress code(std::uint64_t address) { return {Address{address}, MemoryKind::Code, {}}; }

// A symbol's final address is its page number shifted left by 12 bits, plus its offset in the
// page. START on page 12 at offset 2 becomes 0xC002, and OTHER on page 13 at offset 5 becomes
// 0xD005.
TEST_F(ProgramLoad, SymbolsMoveToThePagesTheirModulePagesLanded) {
  // Pages 8 to 11 are taken, so the program lands on pages 12 and 13.
  nut::NutState taken = cell_.take();
  // Four pages marked "Any" fill the first four free plug-in pages, which start at page 8 in a new
  // state.
  const std::string filler =
      builtModule(moduleDescription("Filler", {page("F8", "Any"), page("F9", "Any"),
                                               page("FA", "Any"), page("FB", "Any")}),
                  {plainPage(), plainPage(), plainPage(), plainPage()});
  const auto fillerModule = file::nut::decodeModuleFile("filler.mod", filler);
  ASSERT_TRUE(fillerModule) << fillerModule.error();
  // The insertion changes the taken state in place; the cell sees nothing of it until the put
  // below, which must come before the load, as the load needs the state from the cell.
  ASSERT_TRUE(nut::insertModuleM(*fillerModule, taken));
  cell_.put(std::move(taken));

  const auto loaded = load("prog.elf", std::nullopt, buildSymbols);
  ASSERT_TRUE(loaded) << loaded.error();
  const auto& [handle, symbols, warnings] = *loaded;
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(handle._attachedPages, (std::vector<std::int64_t>{12, 13}));
  ASSERT_EQ(symbols.count("START"), 1u);
  ASSERT_EQ(symbols.count("OTHER"), 1u);
  EXPECT_EQ(std::get<0>(symbols.find("START")->second), code(0xC002));
  EXPECT_EQ(std::get<0>(symbols.find("OTHER")->second), code(0xD005));
  // The newest plug-in stands at the front of the list, ahead of the filler.
  EXPECT_EQ(rom()._attachedPlugins.front(), handle);
}

// The second load names the file by its full path, the first by a path relative to cwd. Passing
// the first handle is what tells the load which copy to replace, so the program gets the same
// pages again.
TEST_F(ProgramLoad, LoadingTheSameFileTwiceKeepsOneCopy) {
  const auto first = load("prog.elf", std::nullopt, buildSymbols);
  ASSERT_TRUE(first) << first.error();
  const simulator::ROM once = rom();
  const auto second = load(dir_.path().string() + "/prog.elf", first->handle, buildSymbols);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(rom()._attachedPlugins.size(), 1u);
  EXPECT_EQ(second->handle._attachedPages, first->handle._attachedPages);
  // Comparing the whole ROM also catches page contents or bookkeeping that a replaced program left
  // behind.
  EXPECT_EQ(rom(), once);
}

// Messages from the builder end up as warnings of a successful load, not as its error, and the
// symbols stay usable.
TEST_F(ProgramLoad, UnreadableDebugSectionsStillLoadTheProgram) {
  const auto loaded = load("prog.elf", std::nullopt, unreadableBuild);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->warnings,
            (std::vector<std::string>{"no line table", "bad unit", "no line table"}));
  ASSERT_EQ(loaded->debugInfo.count("START"), 1u);
  EXPECT_EQ(std::get<0>(loaded->debugInfo.find("START")->second), code(0x8002));
  EXPECT_EQ(rom()._attachedPlugins, std::vector{loaded->handle});
  // The first word of page 8 is the 7 that HEADER1 starts with, which shows that the contents
  // arrived and not just the handle.
  EXPECT_EQ(simulator::fetchActive(rom(), 0x8000), 7);
}

TEST_F(ProgramLoad, TheDebugInformationIsBuiltBeforeTheStateIsTaken) {
  const auto first = load("prog.elf", std::nullopt, buildSymbols);
  ASSERT_TRUE(first) << first.error();
  // The builder reads the state: were it held by the load, this would wait
  // for ever. It still holds the previous program alone.
  std::vector<simulator::AttachedPlugin> seen;
  // This runs inside the second load and reads the ROM through the cell; seen is captured by
  // reference so that the list outlives the call.
  const auto observing = [&](const nut::DebugInfoInputs& inputs) {
    seen = rom()._attachedPlugins;
    return Built{inputs.symbolTable, {}};
  };
  const auto second = load("prog.elf", first->handle, observing);
  ASSERT_TRUE(second) << second.error();
  // The old program is still attached when the builder runs, so the swap to the new handle comes
  // after the build.
  EXPECT_EQ(seen, std::vector{first->handle});
  EXPECT_EQ(rom()._attachedPlugins, std::vector{second->handle});
}

TEST_F(ProgramLoad, UnloadWithoutAHandleChangesNothing) {
  ASSERT_TRUE(load("prog.elf", std::nullopt, buildSymbols));
  const nut::NutState before = cell_.take();
  // This puts back a copy, so before remains for the comparison, and unloadModule finds a state in
  // the cell to work on.
  cell_.put(before);
  nut::unloadModule(cell_, std::nullopt);
  const nut::NutState after = cell_.take();
  EXPECT_EQ(after._mem, before._mem);
  EXPECT_EQ(after._pc, before._pc);
  cell_.put(after);
}

// An extended memory module yields a handle with no attached pages. The following load must still
// recognise that handle and remove its entry, so replacement cannot depend on the list of pages.
TEST_F(ProgramLoad, AnXMemoryHandleIsReplacedByTheNextLoad) {
  nut::NutState state = cell_.take();
  const auto xmemory = nut::insertModuleM(file::nut::XMemoryModule{file::nut::ModFile{}}, state);
  cell_.put(std::move(state));
  ASSERT_TRUE(xmemory) << xmemory.error();
  // Guards the premise of the test: with pages attached, the handle would be an ordinary one.
  ASSERT_TRUE(xmemory->second._attachedPages.empty());
  const auto loaded = load("prog.elf", xmemory->second, buildSymbols);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(rom()._attachedPlugins, std::vector{loaded->handle});
  // A further load with the ordinary handle shows that the ROM is still in a state that accepts a
  // replacement.
  EXPECT_TRUE(load("prog.elf", loaded->handle, buildSymbols));
}

// An empty error stands for the message that decodeModuleFile itself gives for the same path and
// contents, so that text is not repeated here.
struct FailedLoad {
  std::string name;
  std::string path;
  std::vector<file::elf::Segment> segments;
  std::string error;
};

// A program is loaded first and its handle goes along with each refused file. A load that removed
// the old program before it had checked the new file would show up as a changed ROM.
TEST_F(ProgramLoad, RefusedExecutablesLeaveTheRomAsItWas) {
  const std::string module = dir_.read("prog.mod");
  // The cases differ in the number of module segments: none, two, and one whose contents do not
  // decode.
  const FailedLoad cases[] = {
      {"no module segment",
       "none.elf",
       {{1, 0, 0, 0, 4, 4, 5, 0, "abcd"}},
       "no module file found in ELF file"},
      {"two module segments",
       "two.elf",
       {moduleSegment(module), moduleSegment(module)},
       "expecting only one loadable segment in ELF file"},
      {"corrupt module image", "bad.elf", {moduleSegment("not a module")}, ""},
  };
  const auto first = load("prog.elf", std::nullopt, buildSymbols);
  ASSERT_TRUE(first) << first.error();
  const simulator::ROM before = rom();
  for (const FailedLoad& c : cases) {
    writeExecutable(c.path, c.segments);
    const auto failed = load(c.path, first->handle, buildSymbols);
    ASSERT_FALSE(failed) << c.name;
    // The path is joined to the scratch directory because the load resolves c.path against cwd,
    // and the text "not a module" must stay the same as in the corrupt case above.
    const std::string expected =
        c.error.empty()
            ? file::nut::decodeModuleFile(dir_.path().string() + "/" + c.path, "not a module")
                  .error()
            : c.error;
    EXPECT_EQ(failed.error(), expected) << c.name;
    EXPECT_EQ(rom(), before) << c.name;
  }
}

// The failure comes back as an error value that names the file. The rest of the text is left open,
// and the ROM must equal that of a new state.
TEST_F(ProgramLoad, AMissingFileIsAnInputOutputFailure) {
  const auto failed = load("missing.elf", std::nullopt, buildSymbols);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("missing.elf"), std::string::npos) << failed.error();
  EXPECT_EQ(rom(), nut::testing::newState()._mem);
}

// The default styles of the one page of a module that pendra builds from
// the words, placed on that page.
std::map<FullAddress, Style> stylesOfPage(const std::string& placed, Words words) {
  // Shorter input is padded with zero words to a full 4K page. The vector is taken by value, so
  // the caller's words do not change.
  words.resize(4096, 0);
  const std::string bytes =
      builtModule(moduleDescription("Styles", {page("P", placed)}), {withChecksum(words)});
  const auto module = file::nut::decodeModuleFile("styles.mod", bytes);
  if (!module)
    throw std::runtime_error(module.error());
  nut::NutState state = nut::testing::newState();
  if (!nut::insertModuleM(*module, state))
    throw std::runtime_error("the module does not fit");
  // Here placed must be a decimal number, since std::stoi throws on "Any". The lookup below uses
  // at(), which throws when the style map has no entry for that page.
  const auto number = static_cast<std::uint16_t>(std::stoi(placed));
  return nut::romStyleMap(state._mem).at({1, number});
}

// The styles of the given offsets of the page, over the fixed words.
std::map<FullAddress, Style>
expectedStyles(std::uint64_t pageNumber, const std::vector<std::pair<std::uint64_t, Style>>& set) {
  // The fixed words are offsets 0 and 1 and the five from 0xFFB to 0xFFF. On page 5, offset 2
  // becomes address 0x5002.
  std::map<FullAddress, Style> styles;
  for (const std::uint64_t offset : {0x000, 0x001, 0xFFB, 0xFFC, 0xFFD, 0xFFE, 0xFFF})
    styles[code((pageNumber << 12) | offset)] = Style::DisassembleData1;
  // Applied after the fixed words and in order, so a later style for the same offset replaces an
  // earlier one. Some tests below depend on that.
  for (const auto& [offset, style] : set)
    styles[code((pageNumber << 12) | offset)] = style;
  return styles;
}

// A machine-code function at 0x040 whose name takes 0x03D to 0x03F.
Words machineCodePage() {
  // Word 1 is the number of table entries. The entry in words 2 and 3 gives the address high part
  // first: 0x000 and 0x040 make 0x040. The name is read backwards from 0x03F and ends at 0x03D,
  // whose value 0x083 has bit 7 set; the word at 0x03C lies beyond it and must get no style.
  Words words(4096, 0);
  words[1] = 1;
  words[2] = 0x000;
  words[3] = 0x040;
  words[0x03F] = 0x001;
  words[0x03E] = 0x002;
  words[0x03D] = 0x083;
  words[0x03C] = 0x004;
  return words;
}

// With a count of zero the table ends at offset 2, so words 2 and 3 are styled as its end, even
// though word 2 holds 0x123. On page 4 a filled table is not looked at, and just the fixed words
// get styles.
TEST(RomStyles, EmptyTableGetsTheWordsAfterItAndPageFourNoTable) {
  Words empty(4096, 0);
  empty[2] = 0x123;
  EXPECT_EQ(stylesOfPage("5", empty),
            expectedStyles(5, {{2, Style::DisassembleData1}, {3, Style::DisassembleData1}}));
  EXPECT_EQ(stylesOfPage("4", machineCodePage()), expectedStyles(4, {}));
}

// An entry has two words, and the first of them carries the table style. One entry puts the end of
// the table at offsets 4 and 5. The entry point 0x040 has no style in the map.
TEST(RomStyles, MachineCodeEntryMarksTheNameBeforeItsEntry) {
  EXPECT_EQ(stylesOfPage("8", machineCodePage()),
            expectedStyles(8, {{2, Style::DisassembleFAT},
                               {4, Style::DisassembleData1},
                               {5, Style::DisassembleData1},
                               {0x03D, Style::DisassembleData1},
                               {0x03E, Style::DisassembleData1},
                               {0x03F, Style::DisassembleData1}}));
}

// Bit 9 of 0x201 marks user code, and the remaining bits give 0x100. Backwards, 0x0FE holds 0x2C0
// with bit 9 set, so it and the word before it become data. Forwards, 0x102 holds 0x204, also with
// bit 9 set, and is the last word of the code; 0x103 stays without a style.
TEST(RomStyles, UserCodeEntryWalksBackAndForwardToTheMarkedWords) {
  Words words(4096, 0);
  words[1] = 1;
  words[2] = 0x201; // a user-code entry at 0x100
  words[3] = 0x000;
  words[0x0FE] = 0x2C0;
  words[0x0FF] = 0x002;
  words[0x100] = 0x001;
  words[0x101] = 0x003;
  words[0x102] = 0x204;
  words[0x103] = 0x005;
  EXPECT_EQ(stylesOfPage("9", words), expectedStyles(9, {{2, Style::DisassembleFAT},
                                                         {4, Style::DisassembleData1},
                                                         {5, Style::DisassembleData1},
                                                         {0x0FD, Style::DisassembleData1},
                                                         {0x0FE, Style::DisassembleData1},
                                                         {0x0FF, Style::DisassembleRPN},
                                                         {0x100, Style::DisassembleRPN},
                                                         {0x101, Style::DisassembleRPN},
                                                         {0x102, Style::DisassembleRPN}}));
}

// The entry points to 0x010, and no word below it has bit 7 set, so the name covers offsets 0x00F
// down to 0. It also covers the table entry, which is why offset 2 is expected as data and not in
// the table style.
TEST(RomStyles, NameWalkWithoutAMarkedWordEndsAtOffsetZero) {
  Words words(4096, 0);
  words[1] = 1;
  words[3] = 0x010;
  std::vector<std::pair<std::uint64_t, Style>> set = {{4, Style::DisassembleData1},
                                                      {5, Style::DisassembleData1}};
  for (std::uint64_t offset = 0; offset < 0x010; ++offset)
    set.emplace_back(offset, Style::DisassembleData1);
  EXPECT_EQ(stylesOfPage("10", words), expectedStyles(10, set));
}

// The entry words 0x20F and 0x0F0 give 0xF00 plus 0xF0, which is 0xFF0.
TEST(RomStyles, UserCodeWalkStopsAtTheEndsOfItsPage) {
  Words words(4096, 0);
  words[1] = 1;
  words[2] = 0x20F; // a user-code entry at 0xFF0, no marked word after it
  words[3] = 0x0F0;
  std::vector<std::pair<std::uint64_t, Style>> set = {
      {2, Style::DisassembleFAT}, {4, Style::DisassembleData1}, {5, Style::DisassembleData1}};
  // The loop comes after the three styles above and so replaces those at offsets 4 and 5, as well
  // as the fixed words from 0xFFB on.
  for (std::uint64_t offset = 0x004; offset <= 0xFFF; ++offset)
    set.emplace_back(offset, Style::DisassembleRPN);
  // Forward the walk runs over the fixed words to the page's end; back it
  // stops at the entry's own first word, which has bit 9 set.
  set.emplace_back(1, Style::DisassembleData1);
  set.emplace_back(2, Style::DisassembleData1);
  set.emplace_back(3, Style::DisassembleRPN);
  EXPECT_EQ(stylesOfPage("11", words), expectedStyles(11, set));
}

// styleAt falls back to the instruction style in three ways: a word of a held page without a
// style, a bank that is not held, and an address above 0xFFFF. The last one, 0x1803E, has the name
// word's 0x803E in its low 16 bits, so cutting the address to 16 bits would give the wrong answer.
TEST(RomStyles, AddressesOutsideThePagesHeldAreInstructions) {
  Words words = machineCodePage();
  words.resize(4096, 0);
  const std::string bytes =
      builtModule(moduleDescription("Styles", {page("P", "8")}), {withChecksum(words)});
  nut::NutState state = nut::testing::newState();
  ASSERT_TRUE(nut::insertModuleM(*file::nut::decodeModuleFile("s.mod", bytes), state));
  const nut::StyleMap styles = nut::romStyleMap(state._mem);
  EXPECT_EQ(nut::styleAt(styles, code(0x803E)), Style::DisassembleData1);
  EXPECT_EQ(nut::styleAt(styles, code(0x8040)), Style::DisassembleInstr);
  EXPECT_EQ(nut::styleAt(styles, {Address{0x803E}, MemoryKind::Code, Bank{3}}),
            Style::DisassembleInstr);
  EXPECT_EQ(nut::styleAt(styles, code(0x1803E)), Style::DisassembleInstr);
}

} // namespace
} // namespace vornale::e2e
