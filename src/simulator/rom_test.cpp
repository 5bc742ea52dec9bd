/*
 * Tests the ROM value: its pages and banks, the debugger's reads and planted breakpoint words,
 * plug-in modules and page checksums. Small builders make marked pages whose first word tells
 * which page and bank was read, so one fetch shows whether a switch or an insertion landed in the
 * right place. Operations return a new ROM, and many tests compare it with the one given to prove
 * that nothing else changed. The plug-in tests pass in their own placement functions, Placer and
 * fixed, so insertModule can be tried with chosen pages.
 */
#include "simulator/rom.hpp"

#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/io_failure.hpp"
#include "file/nut/nut_exception.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>

namespace vornale::simulator {
namespace {

using file::nut::BankedImage;
using file::nut::Hardware;
using file::nut::Image;
using file::nut::ModFile;
using file::nut::PageEntry;
using file::nut::PageGroups;
using file::nut::PageImage;
using file::nut::PageMetaData;
using file::nut::Plugin;
using file::nut::PortModule;
using file::nut::SingleImage;
using file::nut::XMemoryModule;

// A page whose first word is `first` and whose other words are zero.
PageImage marked(RomWord first) {
  // A full page of 4096 words, so createPage has nothing to pad or cut.
  PageImage words(4096, 0);
  words[0] = first;
  return words;
}

// A page with banks 1 and 2; bank b holds b * 0x100 + the page number at
// offset 0.
RomPages twoBanks(std::uint16_t page) {
  // For page 8 the banks start with 0x108 and 0x208, for page 10 with 0x10A and 0x20A.
  RomPages out;
  for (std::int64_t bank : {1, 2}) {
    out.bankedPages.emplace(bank, std::make_shared<const RomImage>(createPage(
                                      marked(static_cast<RomWord>(bank * 0x100 + page)))));
    out.pageMetaData.emplace(bank, PageMetaData{});
  }
  // activePage keeps its initial value, which the tests take to be bank 1, so romPage has to be
  // the image of bank 1.
  out.romPage = *out.bankedPages.at(1);
  return out;
}

ROM withPage(ROM rom, std::size_t p, RomPages page) {
  // The ROM comes in by value, so a caller that passes a named ROM keeps its own pages unchanged.
  // No module is recorded as holding the new page.
  rom._rompages[p] = std::make_shared<const RomPages>(std::move(page));
  return rom;
}

// Every page banked with banks 1 and 2.
ROM allBanked() {
  ROM rom = newROM();
  for (std::uint16_t p = 0; p < 16; ++p)
    rom = withPage(std::move(rom), p, twoBanks(p));
  return rom;
}

// Reads activePage directly, so the result covers all 16 pages at once and shows a page switched
// by mistake as well as one left behind.
std::set<std::uint64_t> pagesOnBank2(const ROM& rom) {
  std::set<std::uint64_t> out;
  for (std::uint64_t p = 0; p < 16; ++p)
    if (rom._rompages[p]->activePage == 2)
      out.insert(p);
  return out;
}

TEST(RomPages, NewRomHoldsSixteenEmptyPagesOnBankOne) {
  const ROM rom = newROM();
  // The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 0xFFFF to 0 and the
  // loop would not end.
  for (std::uint64_t a = 0; a <= 0xFFFF; ++a)
    ASSERT_EQ(fetchActive(rom, a), 0) << a;
  for (std::uint64_t p = 0; p < 16; ++p) {
    // p << 12 is the first address of page p, 0x8000 for page 8. A page without banks has no
    // active bank here, although allPages below lists it as bank 1.
    EXPECT_EQ(activeBank(rom, p << 12), std::nullopt);
    EXPECT_FALSE(bankedPage(rom, p << 12));
  }
  const auto pages = allPages(rom);
  ASSERT_EQ(pages.size(), 16u);
  for (std::uint16_t p = 0; p < 16; ++p)
    EXPECT_EQ(pages[p], (PageBank{1, p, RomImage{}}));
  std::vector<std::pair<std::uint64_t, std::uint16_t>> status;
  // The status list starts at page 4, so entry i belongs to page 4 + i.
  for (std::uint64_t p = 4; p < 16; ++p)
    status.emplace_back(p, 1);
  EXPECT_EQ(bankEnableStatus(rom), status);
  EXPECT_TRUE(rom._attachedPlugins.empty());
}

TEST(RomPages, CreatePagePadsWithZerosAndKeepsTheFirst4096Words) {
  PageImage ten;
  for (RomWord w = 1; w <= 10; ++w)
    ten.push_back(w);
  // The words 1 to 10 land at offsets 0 to 9, hence i + 1; the remaining 4086 words must be zero.
  const RomImage short_ = createPage(ten);
  for (std::size_t i = 0; i < 10; ++i)
    EXPECT_EQ(short_[i], i + 1);
  EXPECT_TRUE(std::all_of(short_.begin() + 10, short_.end(), [](RomWord w) { return w == 0; }));

  PageImage long_(5000);
  // Each word equals its own offset, so a shifted copy would show as well as one cut at the wrong
  // length.
  for (std::size_t i = 0; i < long_.size(); ++i)
    long_[i] = static_cast<RomWord>(i);
  const RomImage cut = createPage(long_);
  for (std::size_t i = 0; i < 4096; ++i)
    ASSERT_EQ(cut[i], i);
}

TEST(RomPages, FetchPastTheLastPageIsAnInternalError) {
  // 0x10000 falls on page 16, one past the last page, 15.
  EXPECT_THROW(fetchActive(newROM(), 0x10000), common::MyException);
}

TEST(RomBanks, EnromSwitchesThePageWithItsPartner) {
  // The partner is usually the other page of an even and odd pair, but pages 2 to 5 differ: page 2
  // takes page 3 along, page 3 goes with page 5, and page 4 switches alone. The relation is not
  // symmetric, since an address on page 3 leaves page 2 where it was.
  const struct {
    std::uint16_t address;
    std::set<std::uint64_t> switched;
  } rows[] = {
      {0x0123, {0, 1}}, {0x1FFF, {0, 1}},   {0x2000, {2, 3}},   {0x3ABC, {3, 5}},
      {0x5001, {3, 5}}, {0x4FFF, {4}},      {0x6000, {6, 7}},   {0x7000, {6, 7}},
      {0x9123, {8, 9}}, {0xB000, {10, 11}}, {0xC000, {12, 13}}, {0xF000, {14, 15}},
  };
  const ROM rom = allBanked();
  for (const auto& row : rows) {
    // Each row starts again from the ROM with all pages on bank 1, so one switch can't hide the
    // effect of another.
    const ROM switched = enrom(2, rom, row.address);
    EXPECT_EQ(pagesOnBank2(switched), row.switched) << std::hex << row.address;
    // Besides the bank number, the word read must come from bank 2: page 3 gives 0x203.
    for (std::uint64_t p : row.switched)
      EXPECT_EQ(fetchActive(switched, p << 12), 0x200 + p);
  }
  EXPECT_TRUE(pagesOnBank2(rom).empty()) << "the given ROM stays as it was";
}

TEST(RomBanks, EnromLeavesAPartnerWithoutTheBankAlone) {
  // Page 8 has banks and page 9 has none. The address given is on page 9, so its partner has to
  // switch although the addressed page can't.
  ROM rom = withPage(newROM(), 8, twoBanks(8));
  ROM switched = enrom(2, rom, 0x9000);
  EXPECT_EQ(activeBank(switched, 0x8000), 2);
  EXPECT_EQ(fetchActive(switched, 0x8000), 0x208);
  EXPECT_EQ(*switched._rompages[9], emptyPage());

  EXPECT_EQ(enrom(3, rom, 0x8000), rom) << "no page has bank 3";
  EXPECT_EQ(enrom(2, switched, 0x8000), switched) << "already on bank 2";
  EXPECT_EQ(activeBank(enrom(1, switched, 0x8000), 0x8000), 1);
}

TEST(RomBanks, EnromAllSwitchesEveryPageThatHasTheBank) {
  // Page 4 loses its banks, which leaves 15 pages to switch.
  const ROM rom = withPage(allBanked(), 4, emptyPage());
  std::set<std::uint64_t> all;
  for (std::uint64_t p = 0; p < 16; ++p)
    if (p != 4)
      all.insert(p);
  EXPECT_EQ(pagesOnBank2(enromAll(2, rom)), all);
}

TEST(RomBanks, SetBankRejectsBanksOutsideOneToFourAndBanksThePageLacks) {
  const ROM rom = withPage(newROM(), 9, twoBanks(9));
  // The range is judged before the page is looked at: page 8 has no banks at all, yet bank 0 gets
  // the range message there and not the one about a missing bank.
  for (std::uint64_t page : {8, 9})
    for (std::int64_t bank : {0, 5, -1})
      EXPECT_EQ(setBank(rom, page, bank).error(),
                "bank " + std::to_string(bank) + " out of range, must be in range 1 to 4");
  EXPECT_EQ(setBank(rom, 9, 5).error(), "bank 5 out of range, must be in range 1 to 4");
  // Page 8 is listed as bank 1 by allPages, but setBank finds no bank there to switch to.
  EXPECT_EQ(setBank(rom, 8, 1).error(), "bank 1 does not exist in page 8");
  EXPECT_EQ(setBank(rom, 9, 3).error(), "bank 3 does not exist in page 9");

  const auto switched = setBank(rom, 9, 2);
  ASSERT_TRUE(switched);
  EXPECT_EQ(activeBank(*switched, 0x9000), 2);
  EXPECT_EQ(fetchActive(*switched, 0x9000), 0x209);
  // The ROM that was passed in still reads bank 1, 0x109, after the switch to bank 2.
  EXPECT_EQ(fetchActive(rom, 0x9000), 0x109);
}

TEST(RomBanks, ListingsShowEveryBankAndTheActiveOne) {
  const ROM rom = enrom(2, withPage(newROM(), 10, twoBanks(10)), 0xA000);
  const auto pages = allPages(rom);
  // Page 10 adds one entry for its second bank, 16 + 1 = 17, and shifts the later pages by one, so
  // index 12 holds page 11.
  ASSERT_EQ(pages.size(), 17u);
  EXPECT_EQ(pages[10].bank, 1);
  EXPECT_EQ(pages[10].page, 10);
  EXPECT_EQ(pages[10].image[0], 0x10A);
  EXPECT_EQ(pages[11].bank, 2);
  EXPECT_EQ(pages[11].page, 10);
  EXPECT_EQ(pages[11].image[0], 0x20A);
  EXPECT_EQ(pages[12], (PageBank{1, 11, RomImage{}}));
  // Index 6 is page 10, since the status list starts at page 4.
  EXPECT_EQ(bankEnableStatus(rom)[6], (std::pair<std::uint64_t, std::uint16_t>{10, 2}));
  EXPECT_TRUE(bankedPage(rom, 0xA000));
}

// ---------------------------------------------------------------------------
// Debugger reads and breakpoint words

debugger::FullAddress code(std::uint64_t address, std::optional<std::int64_t> bank = {}) {
  // Without a bank the optional stays empty, which the reads below take as the active bank. The
  // address is kept whole, so a row can also pass more than 16 bits.
  std::optional<debugger::Bank> b;
  if (bank)
    b = debugger::Bank{*bank};
  return {debugger::Address{address}, debugger::MemoryKind::Code, b};
}

TEST(RomDebugger, FetchExplicitReadsTheNamedBankOrFallsBack) {
  // Page 8 has banks 1 and 2 (active 1); page 9 has none and holds 0x77.
  ROM rom = withPage(newROM(), 8, twoBanks(8));
  // resetBreakpoints serves here as a plain store: no breakpoint is planted at this address, so
  // 0x77 simply becomes the word of the page.
  rom = resetBreakpoints(rom, {{code(0x9000), 0x77}});
  struct Row {
    debugger::FullAddress address;
    RomWord expected;
  };
  // Just the code memory kind reads the ROM; the data and CPU-internal rows name an address that
  // holds 0x108 in code and still get 0.
  const std::vector<Row> rows = {
      {code(0x8000), 0x108},
      {code(0x8000, 1), 0x108},
      {code(0x8000, 2), 0x208},
      {code(0x8000, 4), 0x108},   // a bank the page lacks: the active one
      {code(0x9000, 3), 0x77},    // a page without banks answers every bank
      {code(0x1'8000, 2), 0x208}, // the low 16 bits name the word
      {{debugger::Address{0x8000}, debugger::MemoryKind::Data, {}}, 0},
      {{debugger::Address{0x8000}, debugger::MemoryKind::CpuInternal, {}}, 0},
  };
  for (const Row& row : rows)
    EXPECT_EQ(fetchExplicit(rom, row.address), row.expected) << row.address._address._unAddress;
}

TEST(RomDebugger, WordOfAnInactiveBankIsSeenOnlyAfterTheSwitch) {
  // The value is wider than a ROM word: of 0x3'1080 the low 16 bits, 0x1080, are stored.
  const ROM rom =
      resetBreakpoints(withPage(newROM(), 8, twoBanks(8)), {{code(0x8001, 2), 0x3'1080}});
  EXPECT_EQ(fetchActive(rom, 0x8001), 0);
  EXPECT_EQ(fetchExplicit(rom, code(0x8001, 2)), 0x1080);
  EXPECT_EQ(fetchActive(enrom(2, rom, 0x8000), 0x8001), 0x1080);
}

TEST(RomDebugger, SetBreakpointsReportsOnlyWordsThatFoundAPlace) {
  const ROM rom = withPage(resetBreakpoints(newROM(), {{code(0x9005), 0x11}}), 8, twoBanks(8));
  // A read falls back when the page lacks the named bank, but a write does not: of these four
  // pairs two are dropped, and previous lists the other two in the order given.
  const auto [changed, previous] = setBreakpoints(rom, {{code(0x9005, 2), 0x80},
                                                        {code(0x8000), 0x80},
                                                        {code(0x9005), 0x80},
                                                        {code(0x8000, 5), 0x80}});
  // Bank 2 of a page without banks and bank 5 of page 8 take nothing.
  EXPECT_EQ(previous, (AddressWords{{code(0x8000), 0x108}, {code(0x9005), 0x11}}));
  // The pair without a bank went to the active bank 1, both in its stored image and in what
  // fetchActive reads; bank 2 still holds 0x208.
  EXPECT_EQ(fetchExplicit(changed, code(0x8000, 1)), 0x80);
  EXPECT_EQ(fetchActive(changed, 0x8000), 0x80);
  EXPECT_EQ(fetchExplicit(changed, code(0x8000, 2)), 0x208);
  EXPECT_EQ(fetchActive(changed, 0x9005), 0x80);
  // Handing the reported words back undoes the call in full, which is how a caller lifts what it
  // has planted.
  EXPECT_EQ(resetBreakpoints(changed, previous), rom);
}

// Where breakpoints are planted, the program's read finds the words they
// cover, in the named bank or, for a bank the page lacks, the active one;
// elsewhere it reads as fetchExplicit does.
TEST(RomDebugger, FetchExplicitProgramReadsTheWordsUnderPlantedBreakpoints) {
  const ROM rom = withPage(resetBreakpoints(newROM(), {{code(0x9005), 0x11}}), 8, twoBanks(8));
  // Both banks of page 8 get a breakpoint at the same address, so their covered words, 0x108 and
  // 0x208, have to be remembered per bank.
  const ROM planted =
      setBreakpoints(rom, {{code(0x8000, 2), 0x80}, {code(0x8000, 1), 0x80}, {code(0x9005), 0x80}})
          .first;
  struct Row {
    debugger::FullAddress address;
    RomWord expected;
  };
  const std::vector<Row> rows = {
      {code(0x8000, 1), 0x108}, {code(0x8000, 2), 0x208},
      {code(0x8000), 0x108},    {code(0x8000, 4), 0x108},
      {code(0x9005), 0x11},     {code(0x9005, 3), 0x11},
      {code(0x8001, 2), 0},     {{debugger::Address{0x9005}, debugger::MemoryKind::Data, {}}, 0},
  };
  for (const Row& row : rows)
    EXPECT_EQ(fetchExplicitProgram(planted, row.address), row.expected)
        << row.address._address._unAddress;
  // The plain read still shows the planted word, so the two reads differ at this address.
  EXPECT_EQ(fetchExplicit(planted, code(0x8000, 2)), 0x80);
}

TEST(RomDebugger, SameAddressTwiceReportsTheWordBeforeTheCall) {
  const ROM rom = resetBreakpoints(newROM(), {{code(0x4000), 0x3FF}});
  const auto [changed, previous] =
      setBreakpoints(rom, {{code(0x4000), 0x80}, {code(0x4000), 0x81}});
  // Both entries give 0x3FF, the word before the call, and not 0x80 for the second one. Putting
  // the list back therefore restores 0x3FF whichever entry is stored last.
  EXPECT_EQ(previous, (AddressWords{{code(0x4000), 0x3FF}, {code(0x4000), 0x3FF}}));
  EXPECT_EQ(fetchActive(changed, 0x4000), 0x81);
}

TEST(RomDebugger, TheProgramReadsItsOwnWordUnderABreakpoint) {
  // Page 8 has banks 1 and 2 (active 1), page 9 none and holds 0x11.
  const ROM rom = withPage(resetBreakpoints(newROM(), {{code(0x9005), 0x11}}), 8, twoBanks(8));
  const ROM planted =
      setBreakpoints(rom, {{code(0x9005), 0x80}, {code(0x8000, 1), 0x80}, {code(0x8000, 2), 0x80}})
          .first;
  // A row carries its own ROM because two cases need a further step after planting. executed is
  // what fetchActive gives at the address, read what the program sees when it reads the same word.
  struct Row {
    const char* what;
    ROM rom;
    std::uint16_t address;
    RomWord executed;
    RomWord read;
  };
  const std::vector<Row> rows = {
      {"a page without banks", planted, 0x9005, 0x80, 0x11},
      {"the active bank", planted, 0x8000, 0x80, 0x108},
      {"the other bank once switched to", enrom(2, planted, 0x8000), 0x8000, 0x80, 0x208},
      {"a word beside a breakpoint", planted, 0x9004, 0, 0},
      // A second breakpoint at the same place covers the same program word.
      {"planted twice", setBreakpoints(planted, {{code(0x9005), 0x81}}).first, 0x9005, 0x81, 0x11},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(fetchActive(row.rom, row.address), row.executed) << row.what;
    EXPECT_EQ(fetchProgram(row.rom, row.address), row.read) << row.what;
  }
}

TEST(RomDebugger, AWordPutBackIsTheProgramsWordAgain) {
  const ROM rom = resetBreakpoints(newROM(), {{code(0x9005), 0x11}});
  const auto [planted, previous] = setBreakpoints(rom, {{code(0x9005), 0x80}});
  const ROM restored = resetBreakpoints(planted, previous);
  // After the original word is put back, the ROM equals the one from before planting.
  EXPECT_EQ(restored, rom);
  EXPECT_EQ(fetchProgram(restored, 0x9005), 0x11);
  // A word stored over a breakpoint becomes the program's word itself.
  const ROM rewritten = resetBreakpoints(planted, {{code(0x9005), 0x22}});
  EXPECT_EQ(fetchProgram(rewritten, 0x9005), 0x22);
}

// A list stored in one call leaves the ROM as its pairs stored one call
// each, in order, do: over seeded random lists of plants and lifts on two
// banked pages (one switched to bank 2) and a page without banks, with
// banks the pages lack, repeated addresses and words lifted that no
// breakpoint covers. What the program reads there and the words reported
// replaced agree too.
TEST(RomDebugger, AListStoredInOneCallLeavesWhatItsPairsOneByOneLeave) {
  // Page 8 stays on bank 1 and page 10 is switched to bank 2, so pairs without a bank reach a
  // different bank on each.
  const ROM start =
      enrom(2,
            withPage(withPage(resetBreakpoints(newROM(), {{code(0x9005), 0x11}}), 8, twoBanks(8)),
                     10, twoBanks(10)),
            0xA000);
  // 0x8FFF and 0x9000 are neighbours on different pages, which tests the split of a list by page.
  // With eight addresses and lists of up to 11 pairs, repeats are frequent.
  const std::vector<std::uint16_t> places = {0x8000, 0x8001, 0x8FFF, 0x9000,
                                             0x9005, 0xA000, 0xA7FF, 0x0003};
  // No bank, banks 1 and 2, and bank 3, which no page has.
  const auto bankOf = [](unsigned drawn) {
    // The cast gives both branches of the conditional a common type, the optional, and a drawn 0
    // means no bank.
    return drawn == 0 ? std::nullopt : std::optional<std::int64_t>(drawn);
  };
  for (unsigned seed = 1; seed <= 200; ++seed) {
    // The generator yields the same sequence for a given seed on every platform, so the seed
    // printed on a failure is enough to repeat the run.
    std::mt19937 random(seed);
    ROM batched = start;
    ROM single = start;
    // Both ROMs carry over from round to round, so lifts also meet breakpoints planted earlier,
    // and plants can fall on top of others.
    for (int round = 0; round < 4; ++round) {
      AddressWords pairs;
      // The length runs from 0 to 11, so empty lists are covered too.
      for (unsigned n = random() % 12; n > 0; --n) {
        const std::uint16_t place = places[random() % places.size()];
        // The parts of a braced list are evaluated from left to right, so the bank is drawn before
        // the word and a seed gives the same pairs with any compiler.
        pairs.push_back({code(place, bankOf(random() % 4)), random() % 0x400});
      }
      const bool plant = random() % 2 == 0;
      AddressWords oneByOne;
      for (const auto& pair : pairs) {
        if (plant) {
          auto [changed, replaced] = setBreakpoints(single, {pair});
          single = std::move(changed);
          oneByOne.insert(oneByOne.end(), replaced.begin(), replaced.end());
        } else {
          single = resetBreakpoints(single, {pair});
        }
      }
      if (plant) {
        auto [changed, replaced] = setBreakpoints(batched, pairs);
        batched = std::move(changed);
        // Each pair's word before the call: equal to the one-by-one words
        // wherever the list names no address twice.
        EXPECT_EQ(replaced.size(), oneByOne.size()) << "seed " << seed;
      } else {
        batched = resetBreakpoints(batched, pairs);
      }
      // A fatal check, because further rounds would build on two ROMs that already differ.
      ASSERT_EQ(batched, single) << "seed " << seed << ", round " << round;
    }
    for (const std::uint16_t place : places) {
      EXPECT_EQ(fetchProgram(batched, place), fetchProgram(single, place)) << "seed " << seed;
      // Bank 0 stands for no bank here, through bankOf, so the active bank is read as well as both
      // named ones.
      for (const unsigned bank : {0U, 1U, 2U})
        EXPECT_EQ(fetchExplicitProgram(batched, code(place, bankOf(bank))),
                  fetchExplicitProgram(single, code(place, bankOf(bank))))
            << "seed " << seed;
    }
  }
}

// Every word planted and then lifted again, in one call each: the ROM is
// the one before, and no page keeps a record of planted words.
TEST(RomDebugger, EveryWordLiftedLeavesTheRomAsItWas) {
  const ROM rom = withPage(resetBreakpoints(newROM(), {{code(0x9005), 0x11}}), 8, twoBanks(8));
  AddressWords breakpoints;
  // The range covers the last 256 words of page 7, all 4096 of page 8 and the first 256 of page 9,
  // 4608 addresses in all. The pair on bank 2 added below makes 4609.
  for (std::uint16_t address = 0x7F00; address < 0x9100; ++address)
    breakpoints.push_back({code(address), 0x80});
  breakpoints.push_back({code(0x8002, 2), 0x80});
  const auto [planted, previous] = setBreakpoints(rom, breakpoints);
  EXPECT_EQ(previous.size(), breakpoints.size());
  EXPECT_EQ(fetchExplicit(planted, code(0x8002, 2)), 0x80);
  EXPECT_EQ(fetchProgram(planted, 0x9005), 0x11);
  const ROM lifted = resetBreakpoints(planted, previous);
  EXPECT_EQ(lifted, rom);
  // The records are looked at directly, so this check doesn't depend on what the comparison of two
  // ROMs takes in.
  for (const auto& page : lifted._rompages)
    EXPECT_TRUE(page->programWords.empty());
}

// ---------------------------------------------------------------------------
// Plug-in modules

PageEntry entry(std::int64_t index, RomWord first, bool ram = false) {
  // index is the module's own page number, which insertModule uses as the key of
  // _attachedAllocation. The ram flag lets a test tell the metadata of two banks apart.
  return PageEntry{index, marked(first), PageMetaData{ram, false, false, Hardware::HW_None}};
}

Plugin port(std::string title, PageGroups groups) {
  ModFile module;
  // The title is the text that the messages and mappings show for the module. The tests that use
  // fixed pass no groups, since their pages come from the placement.
  module.title = std::move(title);
  return PortModule{std::move(groups), std::move(module)};
}

// A module of `count` single pages, any page each; page i holds first + i.
Plugin singles(std::string title, std::int64_t count, RomWord first) {
  file::nut::PageGroup group;
  for (std::int64_t i = 0; i < count; ++i)
    group.emplace_back(0x1F, SingleImage{entry(i + 1, static_cast<RomWord>(first + i))});
  return port(std::move(title), {group});
}

// Stands in for the module-file layer's placement: requested pages in order,
// otherwise every entry on the first free page from the first candidate (8
// when none) to 15. It records what it was asked.
struct Placer {
  // occupied and first hold the arguments of the latest call, and calls counts them all, so a test
  // can also prove that no placement was asked for.
  std::vector<std::int64_t> occupied;
  std::optional<std::int64_t> first;
  int calls = 0;

  PlacePlugin function() {
    // The function keeps a pointer to this Placer, which has to outlive it and stay in place; the
    // tests hold it in a local variable.
    return [this](const Plugin& plugin, const std::vector<std::int64_t>& inUse,
                  const std::vector<std::int64_t>& requested,
                  std::optional<std::int64_t> start) -> std::expected<Placement, std::string> {
      ++calls;
      occupied = inUse;
      first = start;
      std::set<std::int64_t> used(inUse.begin(), inUse.end());
      Placement out;
      std::size_t next = 0;
      for (const auto& group : file::nut::pluginPageGroups(plugin))
        for (const auto& [code, content] : group) {
          if (!requested.empty()) {
            // Requested pages are passed on without a look at inUse or the page range, which lets
            // the tests reach the refusals of insertModule itself. Entries beyond the requested
            // list are left out.
            if (next < requested.size())
              out.emplace_back(requested[next++], content);
            continue;
          }
          // The search begins again at the first candidate for each entry; pages handed out in
          // this call are in used as well, so two entries go to 8 and 9.
          std::int64_t p = start.value_or(8);
          while (p <= 15 && used.contains(p))
            ++p;
          if (p > 15)
            return std::unexpected("no room to load plugin module: " +
                                   file::nut::pluginText(plugin));
          used.insert(p);
          out.emplace_back(p, content);
        }
      return out;
    };
  }
};

// A placement given in full, whatever the request.
PlacePlugin fixed(Placement placement) {
  // The lambda holds its own copy and returns a fresh one for each call, so a fixed placement can
  // be moved from and used again.
  return
      [placement](const Plugin&, const std::vector<std::int64_t>&, const std::vector<std::int64_t>&,
                  std::optional<std::int64_t>) -> std::expected<Placement, std::string> {
        return placement;
      };
}

TEST(RomPlugins, ModuleGoesOnFreePortPagesStartingOnBankOne) {
  Placer placer;
  const auto inserted =
      insertModule(placer.function(), singles("A", 2, 0x30), {}, {}, {}, newROM());
  ASSERT_TRUE(inserted);
  const auto& [attached, rom] = *inserted;
  EXPECT_EQ(attached._attachedPages, (std::vector<std::int64_t>{8, 9}));
  EXPECT_EQ(attached._attachedAllocation, (std::map<std::int64_t, PagePlacement>{
                                              {1, {8, std::nullopt}}, {2, {9, std::nullopt}}}));
  EXPECT_EQ(rom._attachedPlugins, std::vector{attached});
  EXPECT_EQ(fetchActive(rom, 0x8000), 0x30);
  EXPECT_EQ(fetchActive(rom, 0x9000), 0x31);
  EXPECT_EQ(rom._rompages[8]->activePage, 1);
  // The metadata is filed under bank 1 although the page has no banks, and activeBank still
  // reports none for it.
  EXPECT_EQ(rom._rompages[8]->pageMetaData,
            (std::map<std::int64_t, PageMetaData>{{1, entry(1, 0x30).metaData}}));
  EXPECT_EQ(activeBank(rom, 0x8000), std::nullopt);
  EXPECT_EQ(placer.first, std::nullopt);
}

TEST(RomPlugins, SecondModuleGoesBesideTheFirstAndIsListedFirst) {
  Placer placer;
  const auto first = insertModule(placer.function(), singles("A", 2, 0x30), {}, {}, {}, newROM());
  ASSERT_TRUE(first);
  const auto second =
      insertModule(placer.function(), singles("B", 1, 0x40), {}, {13}, {}, first->second);
  ASSERT_TRUE(second);
  // The extra page 13 comes after the pages of module A. B then takes 10, the first page from 8 on
  // that is not in this list.
  EXPECT_EQ(placer.occupied, (std::vector<std::int64_t>{8, 9, 13}));
  EXPECT_EQ(second->first._attachedPages, std::vector<std::int64_t>{10});
  EXPECT_EQ(fetchActive(second->second, 0xA000), 0x40);
  EXPECT_EQ(fetchActive(second->second, 0x8000), 0x30);

  const auto mappings = pluginMappings(second->second);
  ASSERT_EQ(mappings.size(), 2u);
  // The module inserted last comes first in the mappings.
  EXPECT_EQ(file::nut::pluginText(mappings[0].plugin), "B");
  EXPECT_EQ(file::nut::pluginText(mappings[1].plugin), "A");
  ASSERT_EQ(mappings[0].pages.size(), 1u);
  EXPECT_EQ(mappings[0].pages[0].page, 10);
  ASSERT_EQ(mappings[0].pages[0].banks.size(), 1u);
  EXPECT_EQ(mappings[0].pages[0].banks[0].bank, 1);
  EXPECT_EQ(mappings[0].pages[0].banks[0].image[0], 0x40);
  EXPECT_EQ(mappings[1].pages.size(), 2u);
}

TEST(RomPlugins, FirstCandidatePageReachesThePlacement) {
  Placer placer;
  const auto inserted = insertModule(placer.function(), singles("A", 1, 1), {}, {}, 14, newROM());
  ASSERT_TRUE(inserted);
  EXPECT_EQ(placer.first, 14);
  EXPECT_EQ(inserted->first._attachedPages, std::vector<std::int64_t>{14});
}

TEST(RomPlugins, PlacementFailureIsReturnedAndChangesNothing) {
  Placer placer;
  // From page 14 there is room for two of the three pages, on 14 and 15; the third finds none.
  EXPECT_EQ(insertModule(placer.function(), singles("Wide", 3, 1), {}, {}, 14, newROM()).error(),
            "no room to load plugin module: Wide");
}

TEST(RomPlugins, BankedPageFetchesBankOneAndAllocatesEveryBank) {
  // The module's own pages 3 and 4 become banks 1 and 2 of one ROM page. Their first words and ram
  // flags differ, so a mix-up of images or metadata would show.
  const Image banked = BankedImage{{{1, entry(3, 0x11)}, {2, entry(4, 0x22, true)}}};
  const auto inserted =
      insertModule(fixed({{9, banked}}), port("Banked", {}), {}, {}, {}, newROM());
  ASSERT_TRUE(inserted);
  const auto& [attached, rom] = *inserted;
  EXPECT_EQ(fetchActive(rom, 0x9000), 0x11);
  EXPECT_EQ(rom._rompages[9]->activePage, 1);
  EXPECT_EQ(rom._rompages[9]->bankedPages.size(), 2u);
  EXPECT_EQ(rom._rompages[9]->pageMetaData.size(), 2u);
  EXPECT_EQ(attached._attachedAllocation,
            (std::map<std::int64_t, PagePlacement>{{3, {9, 1}}, {4, {9, 2}}}));
  // The address is on page 8, which has no banks; page 9 switches as its partner.
  EXPECT_EQ(fetchActive(enrom(2, rom, 0x8000), 0x9000), 0x22);

  const auto mappings = pluginMappings(rom);
  ASSERT_EQ(mappings.size(), 1u);
  ASSERT_EQ(mappings[0].pages.size(), 1u);
  const auto& banks = mappings[0].pages[0].banks;
  ASSERT_EQ(banks.size(), 2u);
  EXPECT_EQ(banks[0], (BankMapping{1, createPage(marked(0x11)), entry(3, 0x11).metaData}));
  EXPECT_EQ(banks[1], (BankMapping{2, createPage(marked(0x22)), entry(4, 0x22, true).metaData}));
}

TEST(RomPlugins, BankedPageWithoutBankOneRaisesMissingBank1) {
  // Banks 2 and 3 exist, but the page has no bank 1 to start on.
  const Image banked = BankedImage{{{2, entry(1, 1)}, {3, entry(2, 2)}}};
  try {
    (void)insertModule(fixed({{9, banked}}), port("NoBank1", {}), {}, {}, {}, newROM());
    FAIL() << "no exception";
  } catch (const file::nut::NutException& e) {
    // The alternative is checked along with the text, since a caller can tell errors apart by
    // type.
    EXPECT_TRUE(std::holds_alternative<file::nut::MissingBank1>(e.alternative()));
    EXPECT_EQ(std::string(e.what()), "Banked page 1 must exist");
  }
}

TEST(RomPlugins, XMemoryModuleIsAttachedWithoutPages) {
  Placer placer;
  ModFile module;
  module.title = "X-Memory";
  module.xmemModules = 2;
  const Plugin xmem = XMemoryModule{module};
  const auto inserted = insertModule(placer.function(), xmem, {}, {}, {}, newROM());
  ASSERT_TRUE(inserted);
  // The placement is not asked at all, rather than asked and answered with no pages.
  EXPECT_EQ(placer.calls, 0);
  EXPECT_TRUE(inserted->first._attachedPages.empty());
  EXPECT_TRUE(inserted->first._attachedAllocation.empty());
  // With the module list taken off, the pages must equal those of a new ROM.
  EXPECT_EQ((ROM{inserted->second._rompages, {}}), newROM());
  EXPECT_EQ(inserted->second._attachedPlugins, std::vector{inserted->first});
  EXPECT_EQ(pluginMappings(inserted->second).size(), 1u);
  // The module is still listed, just with no pages.
  EXPECT_TRUE(pluginMappings(inserted->second)[0].pages.empty());
}

TEST(RomPlugins, RequestedPagesNeverOverwriteAnotherModule) {
  Placer placer;
  const auto first = insertModule(placer.function(), singles("A", 2, 0x30), {}, {}, {}, newROM());
  ASSERT_TRUE(first);
  // Page 10 is free and page 9 belongs to A, so the message has to name the second request and the
  // module that holds it.
  const auto clash =
      insertModule(placer.function(), singles("B", 2, 0x40), {10, 9}, {}, {}, first->second);
  EXPECT_EQ(clash.error(), "cannot load plugin module B on page 9: the page holds plugin module A");

  const auto beside =
      insertModule(placer.function(), singles("B", 2, 0x40), {11, 10}, {}, {}, first->second);
  ASSERT_TRUE(beside);
  // The order of the request is kept: the module's first page goes to 11, so 0x40 is read at
  // 0xB000.
  EXPECT_EQ(beside->first._attachedPages, (std::vector<std::int64_t>{11, 10}));
  EXPECT_EQ(fetchActive(beside->second, 0xB000), 0x40);
}

TEST(RomPlugins, PagesOutsideTheRomAreRefused) {
  Placer placer;
  // The Placer hands on 16 and -1 as they are, so the refusal comes from insertModule.
  EXPECT_EQ(insertModule(placer.function(), singles("A", 1, 1), {16}, {}, {}, newROM()).error(),
            "cannot load plugin module A on page 16: the pages are 0 to 15");
  EXPECT_EQ(insertModule(placer.function(), singles("A", 1, 1), {-1}, {}, {}, newROM()).error(),
            "cannot load plugin module A on page -1: the pages are 0 to 15");
}

TEST(RomPlugins, PageNamedTwiceKeepsTheLaterContentsAndIsAttachedOnce) {
  // Two module pages aimed at ROM page 12: the second contents replace the first, while the
  // allocation keeps an entry for both indices.
  const Placement placement = {{12, SingleImage{entry(1, 0x1)}}, {12, SingleImage{entry(2, 0x2)}}};
  const auto inserted = insertModule(fixed(placement), port("Twice", {}), {}, {}, {}, newROM());
  ASSERT_TRUE(inserted);
  EXPECT_EQ(inserted->first._attachedPages, std::vector<std::int64_t>{12});
  EXPECT_EQ(
      inserted->first._attachedAllocation,
      (std::map<std::int64_t, PagePlacement>{{1, {12, std::nullopt}}, {2, {12, std::nullopt}}}));
  EXPECT_EQ(fetchActive(inserted->second, 0xC000), 0x2);
}

TEST(RomPlugins, UnloadEmptiesEveryPageOfTheModulesHoldingThePage) {
  Placer placer;
  const auto a = insertModule(placer.function(), singles("A", 2, 0x30), {}, {}, {}, newROM());
  ASSERT_TRUE(a);
  const auto b = insertModule(placer.function(), singles("B", 1, 0x40), {}, {}, {}, a->second);
  ASSERT_TRUE(b);
  const ROM rom = enrom(1, b->second, 0x8000);

  // A holds pages 8 and 9 and B holds 10. Naming page 9 empties page 8 too, and B keeps its page
  // and its record.
  const ROM unloaded = unloadModule(9, rom);
  EXPECT_EQ(*unloaded._rompages[8], emptyPage());
  EXPECT_EQ(*unloaded._rompages[9], emptyPage());
  EXPECT_EQ(fetchActive(unloaded, 0xA000), 0x40);
  EXPECT_EQ(unloaded._attachedPlugins, std::vector{b->first});

  // No module holds page 3, so the ROM comes back as it was. With B unloaded as well, nothing
  // remains to tell the ROM from a new one.
  EXPECT_EQ(unloadModule(3, rom), rom);
  EXPECT_EQ(unloadModule(10, unloaded), newROM());
}

TEST(RomPlugins, UnloadLeavesPagesFilledByOtherMeans) {
  // The page is put there without a module, so there is no record by which unloadModule could
  // claim it.
  const ROM rom = withPage(newROM(), 3, twoBanks(3));
  EXPECT_EQ(unloadModule(3, rom), rom);
}

// Module files in a fresh directory that the test removes again.
class LoadPlugins : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/vornale-rom-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string file(const std::string& name, const common::Bytes& bytes) const {
    // Writes the bytes and returns the full path; path below gives a name without writing, for a
    // file that is meant to be absent.
    const std::string path = (dir_ / name).string();
    common::replaceFile(path, bytes);
    return path;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // A module of one page that goes on any port page; its first word is 0x55.
  static common::Bytes onePageModule() {
    ModFile m;
    m.fileformat = "MOD1";
    // The title shows up in the refusal messages, as in "plugin module One".
    m.title = "One";
    m.customHeader = file::nut::emptyCustom();
    m.category = file::nut::Category::CT_APP_PAC;
    m.numPages = 1;
    m.pages = {file::nut::Page{"P", "", 0x1F, 0, 1, 0, false, false, false, marked(0x55), 0,
                               file::nut::emptyCustom()}};
    return file::nut::encodeModuleBytes(std::nullopt, m).value();
  }

private:
  std::filesystem::path dir_;
};

TEST_F(LoadPlugins, InsertsTheFilesInOrderOnTheirRequestedPages) {
  Placer placer;
  const ROM rom = newROM();
  // With no modules to load the ROM is returned as it was.
  EXPECT_EQ(loadPlugins(placer.function(), {}, rom), rom);

  const std::string one = file("one.mod", onePageModule());
  // The same file is loaded twice, as two modules: the first on its requested page 12, the second,
  // without a request, on page 8. The later one is listed first.
  const auto loaded = loadPlugins(placer.function(), {{one, {12}}, {one, {}}}, rom);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(fetchActive(*loaded, 0xC000), 0x55);
  EXPECT_EQ(fetchActive(*loaded, 0x8000), 0x55);
  ASSERT_EQ(loaded->_attachedPlugins.size(), 2u);
  EXPECT_EQ(loaded->_attachedPlugins[0]._attachedPages, std::vector<std::int64_t>{8});
  EXPECT_EQ(loaded->_attachedPlugins[1]._attachedPages, std::vector<std::int64_t>{12});
}

TEST_F(LoadPlugins, StopsAtTheFirstMessageWithoutReadingLaterFiles) {
  Placer placer;
  const std::string one = file("one.mod", onePageModule());
  const std::string bad = file("bad.mod", "JUNK");
  // The third file does not exist, and reading it would throw, as the last check of this test
  // shows. Getting the message for the second file proves that loading stopped there.
  const auto loaded =
      loadPlugins(placer.function(), {{one, {}}, {bad, {}}, {path("absent.mod"), {}}}, newROM());
  EXPECT_EQ(loaded.error(), file::nut::decodeModuleFile(bad, "JUNK").error());

  // The second entry asks for the page the first has just taken, so this also shows that each
  // module is checked against the ROM left by the one before.
  EXPECT_EQ(loadPlugins(placer.function(), {{one, {8}}, {one, {8}}}, newROM()).error(),
            "cannot load plugin module One on page 8: the page holds plugin module One");
  // An absent file surfaces as an exception, whereas a file that can't be decoded comes back as a
  // message.
  EXPECT_THROW((void)loadPlugins(placer.function(), {{path("absent.mod"), {}}}, newROM()),
               common::IOFailure);
}

// ---------------------------------------------------------------------------
// Page checksums

TEST(RomChecksum, LastWordMustEqualTheChecksumOfTheOthers) {
  const auto page = [](std::vector<std::pair<std::size_t, RomWord>> words,
                       std::size_t size = 4096) {
    // Starts from zeros and sets the listed offsets; size lets a row build a page one word too
    // short or too long.
    std::vector<RomWord> out(size, 0);
    for (const auto& [at, w] : words)
      out[at] = w;
    return out;
  };
  // The expected checksum is 1024 minus the sum, in ten bits: 1 gives 1023, and 1 + 2 + 3 = 6
  // gives 1018. A sum past 0x3FF brings its carry back in, so 0x3FF + 1 counts as 1 and again
  // gives 0x3FF. Summed words are cut to ten bits, but the last word is compared in full, so 0x7FF
  // fails where 0x3FF would pass.
  const struct {
    const char* name;
    std::vector<RomWord> words;
    bool valid;
  } rows[] = {
      {"4096 zero words", page({}), true},
      {"4095 zero words", page({}, 4095), false},
      {"4097 zero words", page({}, 4097), false},
      {"no words", {}, false},
      {"first word 1, checksum 1023", page({{0, 1}, {4095, 1023}}), true},
      {"first word 1, checksum 1022", page({{0, 1}, {4095, 1022}}), false},
      {"0x3FF and 1 with the carry, checksum 0x3FF", page({{0, 0x3FF}, {1, 1}, {4095, 0x3FF}}),
       true},
      {"1, 2, 3, checksum 1018", page({{0, 1}, {1, 2}, {2, 3}, {4095, 1018}}), true},
      {"last word 0x400 is not checksum 0", page({{4095, 0x400}}), false},
      {"last word 0x7FF is not checksum 0x3FF", page({{0, 1}, {4095, 0x401 | 0x3FF}}), false},
      {"bits above ten of a summed word do not count", page({{0, 0x401}, {4095, 1023}}), true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(verifyChecksum(row.words), row.valid) << row.name;

  std::vector<RomWord> ones(4096, 1);
  // The carry matters over a full page: 4095 ones wrap to 3, since 4095 is 4 * 1023 + 3, and 1024
  // - 3 is 0x3FD. A sum that dropped the carries would be 1023 and ask for 1.
  ones[4095] = 0x3FD;
  EXPECT_TRUE(verifyChecksum(ones)) << "4095 ones";
}

} // namespace
} // namespace vornale::simulator
