/*
 * Runs the saving, loading, sleep and module operations against real files and newly built
 * calculator states. The file-based tests go through a fixture that points HOME at a temporary
 * directory, then typically save one state, load the file into a second one and compare registers
 * and status byte. The module tests need no file: they insert generated modules and check that the
 * ROM, the devices and the notification agree afterwards. Many expectations rest on two properties
 * of a new state: page 8 is the first page a module is placed on, and the display starts off.
 */
#include "debugger/cpu/cpu_saved_state.hpp"
#include "debugger/cpu/cpu_test_support.hpp"

#include "common/diagnostic_sink_test_support.hpp"
#include "common/file_io.hpp"
#include "file/nut/nut_exception.hpp"
#include "simulator/ram.hpp"
#include "simulator/storage.hpp"
#include "simulator/util.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace cpu_saved_state_test {
namespace {

using testing::newState;

FullAddress data(std::uint64_t n) {
  return FullAddress{Address{n}, MemoryKind::Data, std::nullopt};
}

// Reads through the state's current RAM, so after a load or a module change it sees the refreshed
// memory.
Word ramAt(const NutState& s, std::uint64_t address) {
  return simulator::readExplicit(s._ram, data(address));
}

// A module of `count` single pages placed anywhere, declaring `hardware`
// and `xmem` extended-memory blocks.
file::nut::Plugin portModule(std::string title, std::int64_t count,
                             simulator::Hardware hardware = simulator::Hardware::HW_None,
                             std::uint64_t xmem = 0) {
  // Each page is filled with one word that tells it apart: for a count of 2 the pages are numbered
  // 1 and 2 and hold 0x100 and 0x101 throughout. A test can therefore tell from a single ROM word
  // which page landed where. A count of 0 leaves the group empty, which gives a module without
  // pages.
  file::nut::PageGroup group;
  for (std::int64_t i = 0; i < count; ++i)
    group.emplace_back(0x1F, file::nut::SingleImage{file::nut::PageEntry{
                                 i + 1, file::nut::PageImage(4096, 0x100 + i), {}}});
  file::nut::ModFile module;
  // The path must be built before the next line moves the title away.
  module.modfilepath = "/modules/" + title + ".mod";
  module.title = std::move(title);
  module.hardware = hardware;
  module.xmemModules = xmem;
  return file::nut::PortModule{{group}, std::move(module)};
}

// Saved-state files in a fresh HOME, removed again with it.
class SavedState : public ::testing::Test {
protected:
  void SetUp() override {
    // HOME is copied into a string because the pointer from getenv may not survive the setenv
    // below. An unset HOME leaves the optional empty, so that TearDown can tell it from an empty
    // value.
    if (const char* home = std::getenv("HOME"))
      savedHome_ = home;
    // mkdtemp replaces the X characters in place, so this has to be a writable array, and the
    // directory name can be read from it only after the call.
    char pattern[] = "/tmp/vornale-cpu-state-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    ::setenv("HOME", pattern, 1);
    // Asked for only after HOME has changed, or the path would lie in the user's own directory.
    // The tests write the state file without creating its directory, so they rely on it existing
    // after this call.
    const auto dir = simulator::appdir(translator::target::nut::toolsNut().debuggerTool);
    ASSERT_TRUE(dir.has_value());
    file_ = (*dir / "hp41.state").string();
  }
  void TearDown() override {
    if (savedHome_)
      ::setenv("HOME", savedHome_->c_str(), 1);
    else
      ::unsetenv("HOME");
    std::filesystem::remove_all(home_);
  }

  std::filesystem::path home_;
  std::string file_;

private:
  std::optional<std::string> savedHome_;
};

// With pages 8 and 9 free, the two-page module takes both, and the file records the module as its
// path and those page numbers, not its contents.
TEST_F(SavedState, SaveWritesEveryRegisterTheModulesAndTheHighStatus) {
  NutState s = newState();
  simulator::writeExplicit(s._ram, data(0x0C5), 0x123);
  s._sth = 0x2A;
  ASSERT_TRUE(insertModuleM(portModule("TWO", 2), s).has_value());
  saveState(file_, s);
  const simulator::SavedState saved = simulator::readState(file_);
  EXPECT_EQ(saved.registers, simulator::ramContents(s._ram));
  EXPECT_EQ(saved.status, 0x2A);
  EXPECT_EQ(saved.plugins, (std::vector<simulator::PluginValue>{{"/modules/TWO.mod", {8, 9}}}));
}

TEST_F(SavedState, RoundTripKeepsRamAndHighStatusButNotTheProcessor) {
  NutState saved = newState();
  simulator::writeExplicit(saved._ram, data(0x0C5), 0x123);
  simulator::writeExplicit(saved._ram, data(0x1FF), 0xABCDEF);
  // Nonzero on purpose: loading a missing file succeeds with status 0, so a save that silently
  // wrote nothing would show up in the checks below.
  saved._sth = 0x15;
  saveState(file_, saved);

  NutState s = newState();
  s._pc = 0x1234;
  s._c = 0x77;
  const auto loaded = loadState(file_, s);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // The outer value says that the load succeeded, the inner one that the refresh had nothing to
  // notify, as no attached module declares hardware.
  EXPECT_EQ(*loaded, std::nullopt);
  EXPECT_EQ(ramAt(s, 0x0C5), 0x123u);
  EXPECT_EQ(ramAt(s, 0x1FF), 0xABCDEFu);
  EXPECT_EQ(s._sth, 0x15);
  EXPECT_EQ(s._pc, 0x1234);
  EXPECT_EQ(s._c, 0x77u);
}

// A session without the memory module keeps in its file what the module's
// memory held, and a later session with the module gets it back.
TEST_F(SavedState, MemoryOfAModuleNotAttachedIsSavedAgainAndRestoredWithTheModule) {
  const file::nut::Plugin memory = portModule("XMEM", 1, simulator::Hardware::HW_None, 1);
  NutState with = newState();
  ASSERT_TRUE(insertModuleM(memory, with).has_value());
  // The two addresses are the ends of the module's memory block, 0x0BF - 0x040 + 1 = 128
  // registers, so a block cut short at either end is noticed.
  simulator::writeExplicit(with._ram, data(0x040), 0x5A5A);
  simulator::writeExplicit(with._ram, data(0x0BF), 0x777);
  saveState(file_, with);

  NutState without = newState();
  ASSERT_TRUE(loadState(file_, without).has_value());
  saveState(file_, without);
  const auto registers = simulator::readState(file_).registers;
  // The session without the module still writes the 128 registers of the detached block, besides
  // 336 others: 128 + 336 = 464.
  EXPECT_EQ(registers.size(), 464u);
  // The detached registers have to be merged in by address, not appended after the attached ones.
  EXPECT_TRUE(std::ranges::is_sorted(registers));

  // Both orders must work. With the module in first, the load fills memory that is already
  // attached; with the load first, the values are held for absent memory until the insertion's
  // refresh brings it in.
  for (const bool insertedFirst : {true, false}) {
    SCOPED_TRACE(insertedFirst);
    NutState again = newState();
    if (insertedFirst) {
      ASSERT_TRUE(insertModuleM(memory, again).has_value());
    }
    ASSERT_TRUE(loadState(file_, again).has_value());
    if (!insertedFirst) {
      ASSERT_TRUE(insertModuleM(memory, again).has_value());
    }
    EXPECT_EQ(ramAt(again, 0x040), 0x5A5Au);
    EXPECT_EQ(ramAt(again, 0x0BF), 0x777u);
  }
}

TEST_F(SavedState, LoadKeepsTheAttachedModulesAndAttachesNoneFromTheFile) {
  NutState saved = newState();
  ASSERT_TRUE(insertModuleM(portModule("SAVED", 1), saved).has_value());
  saveState(file_, saved);

  NutState s = newState();
  // A module other than the one in the file, so that attaching from the file and dropping the
  // session's own module would both change the ROM compared below.
  ASSERT_TRUE(insertModuleM(portModule("TIMER", 1, simulator::Hardware::HW_TIMER), s));
  const simulator::ROM rom = s._mem;
  const auto loaded = loadState(file_, s);
  ASSERT_TRUE(loaded.has_value());
  // The load refreshes the hardware even though the module set stays the same, so it reports the
  // timer that was attached before it.
  EXPECT_EQ(*loaded, (std::optional<simulator::Notification>{
                         simulator::NotifyHardware{{simulator::Hardware::HW_TIMER}}}));
  EXPECT_EQ(s._mem, rom);
}

// A missing file counts as a state with no registers and status 0. An empty register list
// overwrites nothing, which is why 0x123 survives while 0x3F becomes 0.
TEST_F(SavedState, LoadFromAMissingFileClearsTheHighStatusOnly) {
  NutState s = newState();
  simulator::writeExplicit(s._ram, data(0x0C5), 0x123);
  s._sth = 0x3F;
  s._pc = 0x0400;
  const auto loaded = loadState(file_, s);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(ramAt(s, 0x0C5), 0x123u);
  EXPECT_EQ(s._sth, 0);
  EXPECT_EQ(s._pc, 0x0400);
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(SavedState, AnUnreadableFileIsReportedKeptAsideAndNeverOverwritten) {
  const std::vector<std::pair<std::string, std::string>> contents = {
      {"not a saved state", "line 1: Start tag expected, '<' not found"},
      {"<hp41 version=\"1\" statusHigh=\"0\"><instance name=\"hp41\"><ram>\n"
       "<register address=\"0c0\" value=\"deadbeefg23456\"/></ram><plugins/></instance></hp41>",
       "line 2: register value \"deadbeefg23456\" is not a hexadecimal number"},
  };
  for (const auto& [bytes, detail] : contents) {
    SCOPED_TRACE(bytes);
    // Clears what the previous round moved aside, so that the check further down sees this round's
    // bytes; in the first round there is nothing to remove.
    std::filesystem::remove(file_ + ".unreadable");
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the load reads it.
    std::ofstream(file_) << bytes;
    NutState s = newState();
    s._sth = 0x11;
    simulator::writeExplicit(s._ram, data(0x0C0), 0x42);
    const auto loaded = loadState(file_, s);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), file_ +
                                  ": cannot read saved state: Saved state exists but cannot be "
                                  "parsed: " +
                                  detail);
    EXPECT_EQ(s._sth, 0x11);
    // The file is read completely before any register is stored, so a bad value in it cannot leave
    // the RAM half restored.
    EXPECT_EQ(ramAt(s, 0x0C0), 0x42u);
    EXPECT_FALSE(std::filesystem::exists(file_));
    EXPECT_EQ(common::readFileBytes(file_ + ".unreadable"), bytes);

    // The next deep-sleep save writes a new file beside the one kept.
    grabAtSleepLCD(file_, s);
    // The display of a new state is off, so going to sleep saves. The status is the 0x11 set
    // before the refused load.
    EXPECT_EQ(simulator::readState(file_).status, 0x11);
    EXPECT_EQ(common::readFileBytes(file_ + ".unreadable"), bytes);
  }
}

TEST_F(SavedState, AnUnreadableFileToBeKeptStaysWhereItIs) {
  std::filesystem::remove(file_ + ".unreadable");
  std::ofstream(file_) << "not a saved state";
  NutState s = newState();
  s._sth = 0x11;
  const auto loaded = loadState(file_, s, UnreadableStateFile::Keep);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), file_ + ": cannot read saved state: Saved state exists but cannot be "
                                    "parsed: line 1: Start tag expected, '<' not found");
  EXPECT_EQ(s._sth, 0x11);
  EXPECT_EQ(common::readFileBytes(file_), "not a saved state");
  EXPECT_FALSE(std::filesystem::exists(file_ + ".unreadable"));
}

TEST_F(SavedState, SaveFailureGoesToTheDiagnosticSinkAndChangesNothing) {
  NutState s = newState();
  s._sth = 0x05;
  // The parent directory is never created, so the save fails when it tries to write its temporary
  // file there.
  const std::string nowhere = (home_ / "missing" / "hp41.state").string();
  const common::testing::CapturedDiagnostics diagnostics;
  ::testing::internal::CaptureStdout();
  EXPECT_NO_THROW(saveState(nowhere, s));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(diagnostics.lines().size(), 1u);
  EXPECT_NE(diagnostics.lines().front().find(nowhere), std::string::npos)
      << diagnostics.lines().front();
  EXPECT_EQ(s._sth, 0x05);
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(SavedState, SleepWithTheDisplayOnKeepsItAndWritesNothing) {
  NutState s = newState();
  // Some content is needed here: a blank display would look the same whether it was kept or
  // cleared.
  s._pers._lcd = simulator::writeLCD(s._pers._lcd, 16, 0x123);
  s._pers._lcd._lcdOn = true;
  const simulator::LCD before = s._pers._lcd;
  EXPECT_EQ(grabAtSleepLCD(file_, s), before);
  EXPECT_EQ(s._pers._lcd, before);
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(SavedState, SleepWithTheDisplayOffBlanksItAndSavesTheState) {
  NutState s = newState();
  s._pers._lcd = simulator::writeLCD(s._pers._lcd, 16, 0x123);
  s._sth = 0x21;
  // The display is off already in a new state, so no switch-off is needed; the word written above
  // is what the blanking has to remove.
  EXPECT_EQ(grabAtSleepLCD(file_, s), simulator::newLCD);
  EXPECT_EQ(s._pers._lcd, simulator::newLCD);
  EXPECT_EQ(simulator::readState(file_).status, 0x21);
}

TEST(Modules, InsertAttachesTheModuleAndRefreshesTheHardware) {
  NutState s = newState();
  const auto inserted = insertModuleM(portModule("TIMER", 2, simulator::Hardware::HW_TIMER, 1), s);
  ASSERT_TRUE(inserted.has_value()) << inserted.error();
  const auto& [note, attached] = *inserted;
  EXPECT_EQ(note, (std::optional<simulator::Notification>{
                      simulator::NotifyHardware{{simulator::Hardware::HW_TIMER}}}));
  EXPECT_EQ(attached._attachedPages, (std::vector<std::int64_t>{8, 9}));
  EXPECT_EQ(s._mem._attachedPlugins, std::vector{attached});
  // Page 9 holds the module's second page, whose fill word is 0x100 + 1.
  EXPECT_EQ(s._mem._rompages[9]->romPage[0], 0x101);
  EXPECT_TRUE(s._pers._devices->contains(simulator::phineasSelect));
  EXPECT_EQ(s._ram.xmemories, 1u);
}

TEST(Modules, ARefusedInsertReturnsTheMessageAndLeavesTheState) {
  NutState s = newState();
  // Eight pages starting at page 8 fill the space up to page 15, so not even a one-page module
  // fits afterwards. The refusal comes back before the ROM is exchanged.
  ASSERT_TRUE(insertModuleM(portModule("BIG", 8), s).has_value());
  const simulator::ROM rom = s._mem;
  const auto refused = insertModuleM(portModule("MORE", 1), s);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("no room to load plugin module"), std::string::npos)
      << refused.error();
  EXPECT_EQ(s._mem, rom);
}

TEST(Modules, RemovingByAnyPageRemovesTheWholeModule) {
  // The module occupies pages 8, 9 and 10; its first and last page must both lead to the whole of
  // it.
  for (const std::int64_t page : {8, 10}) {
    NutState s = newState();
    ASSERT_TRUE(insertModuleM(portModule("TIMER", 3, simulator::Hardware::HW_TIMER), s));
    EXPECT_EQ(unloadModuleAdr(page, s), std::nullopt);
    EXPECT_TRUE(s._mem._attachedPlugins.empty());
    EXPECT_EQ(s._mem, newState()._mem);
    EXPECT_FALSE(s._pers._devices->contains(simulator::phineasSelect));
  }
}

TEST(Modules, RemovingByAFreePageStillRefreshes) {
  NutState s = newState();
  ASSERT_TRUE(insertModuleM(portModule("TIMER", 1, simulator::Hardware::HW_TIMER), s));
  const simulator::ROM rom = s._mem;
  // Page 12 belongs to no module, so the ROM stays equal, yet the refresh still runs and names the
  // timer that remains on page 8.
  EXPECT_EQ(unloadModuleAdr(12, s),
            (std::optional<simulator::Notification>{
                simulator::NotifyHardware{{simulator::Hardware::HW_TIMER}}}));
  EXPECT_EQ(s._mem, rom);
}

TEST(Modules, RemovingAnAttachedModuleGoesThroughItsFirstPage) {
  NutState s = newState();
  const auto first = insertModuleM(portModule("A", 1), s);
  const auto second = insertModuleM(portModule("B", 2), s);
  ASSERT_TRUE(first && second);
  // A sits on page 8 and B on pages 9 and 10, so B is removed through page 9.
  unloadModuleM(second->second, s);
  EXPECT_EQ(s._mem._attachedPlugins, std::vector{first->second});
  // The freed page reads 0 where B's first page had 0x100; it stays present as an empty page and
  // can still be dereferenced.
  EXPECT_EQ(s._mem._rompages[9]->romPage[0], 0);
}

TEST(Modules, AModuleWithoutPagesIsRemovedByItsAttachedEntry) {
  NutState s = newState();
  const auto port = insertModuleM(portModule("A", 1), s);
  ASSERT_TRUE(port.has_value());
  const simulator::ROM rom = s._mem;
  simulator::AttachedPlugin pageless{portModule("X", 0), {}, {}};
  // Entered into the list by hand, without an insertion, and at the front, so that removal has to
  // find the entry by comparison and leave module A behind it in place.
  s._mem._attachedPlugins.insert(s._mem._attachedPlugins.begin(), pageless);
  unloadModuleM(pageless, s);
  EXPECT_EQ(s._mem, rom);
  // The entry is gone by now: the search finds nothing, nothing is erased, and the call amounts to
  // a refresh.
  unloadModuleM(pageless, s);
  EXPECT_EQ(s._mem, rom);
}

} // namespace
} // namespace cpu_saved_state_test
} // namespace vornale::debugger::target::nut
