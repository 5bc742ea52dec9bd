#pragma once
// The calculator's program memory: 16 pages of 4096 words, each page with
// one or more banks of which one is visible at a time, and the plug-in
// modules placed into it. A 16-bit code address selects the page with its
// high 4 bits and the word with its low 12 bits.
//
// The ROM is a value: every operation returns an updated copy and leaves
// its argument valid. Pages are shared between copies, so a bank switch
// replaces at most two page records and copies no bank image; the words of
// the active bank are held inside the page record, so an instruction fetch
// is two index operations.

#include "common/address.hpp"
#include "file/nut/mod_file.hpp"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vornale::simulator {

// ---------------------------------------------------------------------------
// Pages and banks

// A Nut instruction is 10 bits wide, held in the low bits of a word.
using RomWord = std::uint16_t;

inline constexpr std::size_t pageHigh = 4095;
inline constexpr std::size_t romPageCount = 16;
// The bank of every page without banks, and of an address that names none.
inline constexpr std::int64_t defaultBank = 1;

// The words of one page, offset 0 first.
using RomImage = std::array<RomWord, pageHigh + 1>;

// The words of a list followed by zeros up to 4096 words; words after the
// 4096th are dropped.
RomImage createPage(std::span<const RomWord> words);

// The words of one bank that breakpoints cover: which offsets hold a
// breakpoint and the program's own word under each. Of a fixed size, so
// that planting or lifting one word costs the same however many are
// planted.
struct PlantedWords {
  std::bitset<pageHigh + 1> planted;
  RomImage words{};

  // Equal when the same offsets are planted over the same words.
  friend bool operator==(const PlantedWords& a, const PlantedWords& b);
};

struct RomPages {
  // The words the CPU sees: those of the active bank.
  RomImage romPage;
  std::int64_t activePage = defaultBank;
  // Every bank of a banked page, the active one included; empty for a page
  // without banks.
  std::map<std::int64_t, std::shared_ptr<const RomImage>> bankedPages;
  // The module's metadata of every bank (key 1 for a page without banks);
  // empty for an empty page.
  std::map<std::int64_t, file::nut::PageMetaData> pageMetaData;
  // The program's own words where breakpoints are planted, by bank (1 for a
  // page without banks): what a read of the ROM as data finds there. A bank
  // without a planted word has no entry, so the map is empty while no
  // breakpoint is planted in the page.
  std::map<std::int64_t, std::shared_ptr<const PlantedWords>> programWords;

  // Bank images compare by their words.
  friend bool operator==(const RomPages& a, const RomPages& b);
};

// The page selector of the instruction fetch: the active bank's words.
inline const RomImage& romPage(const RomPages& page) { return page.romPage; }

// 4096 zero words on bank 1, no banks, no metadata.
RomPages emptyPage();

// Whether the page has banks.
bool isBanked(const RomPages& page);

// The banks the page holds, ascending: every bank its module placed there
// for a banked page, bank 1 alone for a page without banks.
std::vector<std::int64_t> pageBanks(const RomPages& page);

// Where one page of a module file went: the ROM page, and the bank when the
// page is one bank of a banked page.
struct PagePlacement {
  std::int64_t page;
  std::optional<std::int64_t> bank;

  friend bool operator==(const PagePlacement&, const PagePlacement&) = default;
};

// One placed module: the module, the ROM pages it received (in placement
// order, each once) and where each page of its module file went (module page
// index to its placement; one entry per bank of a banked page).
struct AttachedPlugin {
  file::nut::Plugin _attachedPlugin;
  std::vector<std::int64_t> _attachedPages;
  std::map<std::int64_t, PagePlacement> _attachedAllocation;

  friend bool operator==(const AttachedPlugin&, const AttachedPlugin&) = default;
};

struct ROM {
  std::vector<std::shared_ptr<const RomPages>> _rompages;
  // The most recently inserted module first.
  std::vector<AttachedPlugin> _attachedPlugins;

  // Pages compare by their contents.
  friend bool operator==(const ROM& a, const ROM& b);
};

// 16 empty pages and no modules.
ROM newROM();

namespace rom_detail {
[[noreturn]] void missingPage(const ROM& rom, std::uint64_t page);
} // namespace rom_detail

// The page of that number; a page the ROM does not have is an internal
// error.
inline const RomPages& romPageAt(const ROM& rom, std::uint64_t page) {
  if (page >= rom._rompages.size()) [[unlikely]]
    rom_detail::missingPage(rom, page);
  return *rom._rompages[page];
}

// The word at the address in the image that `select` picks from its page.
// The whole address is shifted, not reduced to 16 bits: an address past the
// last page is an internal error.
template <typename Select>
RomWord fetchHelper(const Select& select, const ROM& rom, std::uint64_t address) {
  const RomImage& image = std::invoke(select, romPageAt(rom, address >> 12));
  return image[address & 0xFFF];
}

// The word the CPU executes at the address: from the active bank.
RomWord fetchActive(const ROM& rom, std::uint64_t address);

// The program's own word at the address in the active bank: the word the
// CPU reads there as data or as an operand. Where a breakpoint is planted
// it is the word the breakpoint covers, not the breakpoint's word.
RomWord fetchProgram(const ROM& rom, std::uint64_t address);

// The active bank of a banked page; nothing for a page without banks.
std::optional<std::int64_t> activeBank(const ROM& rom, std::uint64_t address);

// Whether the address's page has banks.
bool bankedPage(const ROM& rom, std::uint64_t address);

// The debugger's read of a code word: the low 16 bits of the address in the
// named bank (bank 1 when none is named). A page without banks answers
// every bank from its one image; a banked page answers a bank it lacks from
// its active bank. Any memory kind but code reads 0.
RomWord fetchExplicit(const ROM& rom, const debugger::FullAddress& address);

// fetchExplicit's word, but where a breakpoint is planted the program's own
// word that it covers: the code as the program holds it, whatever is
// planted while it runs.
RomWord fetchExplicitProgram(const ROM& rom, const debugger::FullAddress& address);

// Code addresses with words to store there, or found there before. Of each
// word the low 16 bits are stored.
using AddressWords = std::vector<std::pair<debugger::FullAddress, std::uint64_t>>;

// Stores the words in list order. A word goes to the address's bank (bank
// 1 when none is named), and into the visible words too when that bank is
// active; a page without banks takes words only for bank 1. A bank the page
// lacks takes nothing. The memory kind and the page's metadata are not
// consulted. Each word stored is the program's own word there again: the
// breakpoint it replaces no longer covers it. Each page, bank image and
// record of planted words that the list changes is copied once, whatever
// the number of words.
ROM resetBreakpoints(const ROM& rom, const AddressWords& words);

// Stores the words as resetBreakpoints does, but as breakpoints: the
// program's own word under each stays what it was before the first
// breakpoint there (fetchProgram reads it). For every pair that found a
// place to store its word, the word that was there before the call, in
// list order.
std::pair<ROM, AddressWords> setBreakpoints(const ROM& rom, const AddressWords& words);

// The page switched to the bank; unchanged when it has no banks or not that
// bank.
RomPages enable(std::int64_t bank, const RomPages& page);

// The bank-enable instruction executed at the address: switches the page
// with its partner (0-1, 2-3, 3-5, 4 alone, then the pairs 6-7 to 14-15).
ROM enrom(std::int64_t bank, const ROM& rom, std::uint16_t address);

// Every page switched to the bank where it has it.
ROM enromAll(std::int64_t bank, const ROM& rom);

// The debugger's bank selection of one page: "bank B out of range, must be
// in range 1 to 4", or "bank B does not exist in page P" (always so for a
// page without banks).
std::expected<ROM, std::string> setBank(const ROM& rom, std::uint64_t page, std::int64_t bank);

// One bank of one page, as the disassembler lists them.
struct PageBank {
  std::int64_t bank;
  std::uint16_t page;
  RomImage image;

  friend bool operator==(const PageBank&, const PageBank&) = default;
};

// Every page in page order: bank 1 and the visible words for a page without
// banks, every bank in ascending order for a banked page.
std::vector<PageBank> allPages(const ROM& rom);

// (page, active bank) for the pages 4 to 15; bank 1 for a page without
// banks.
std::vector<std::pair<std::uint64_t, std::uint16_t>> bankEnableStatus(const ROM& rom);

// ---------------------------------------------------------------------------
// Plug-in modules

// Where the pages of a plug-in go: (ROM page, contents), in placement order.
using Placement = std::vector<std::pair<std::int64_t, file::nut::Image>>;

// The placement of a plug-in's pages: given the plug-in, the pages in use,
// the requested pages and the first candidate page (8 when absent), the
// placement or the message "no room to load plugin module: TITLE". With
// requested pages the pages go there in order; without, onto free pages
// from the first candidate to 15. The module-file layer's insertPlugin is
// this function.
using PlacePlugin = std::function<std::expected<Placement, std::string>(
    const file::nut::Plugin& plugin, const std::vector<std::int64_t>& occupied,
    const std::vector<std::int64_t>& requested, std::optional<std::int64_t> first)>;

// Places the plug-in with `place` (requested pages, the attached modules'
// pages followed by `extra` as pages in use, the first candidate page) and
// attaches it. Every placed page starts on bank 1. A placement failure, a
// page outside the ROM or a page of an attached module is returned as a
// message and changes nothing; a banked page without bank 1 raises
// NutException MissingBank1. An X-memory module brings no pages and is
// attached with none.
std::expected<std::pair<AttachedPlugin, ROM>, std::string>
insertModule(const PlacePlugin& place, const file::nut::Plugin& plugin,
             const std::vector<std::int64_t>& requested, const std::vector<std::int64_t>& extra,
             std::optional<std::int64_t> first, const ROM& rom);

// Reads, decodes and inserts the module files in order, each on its
// requested pages (free port pages when none are given). The first message
// of a decoding or a placement stops the loading and is the result; the
// files after it are not read. A file that cannot be read raises
// common::IOFailure.
std::expected<ROM, std::string>
loadPlugins(const PlacePlugin& place,
            const std::vector<std::pair<std::string, std::vector<std::int64_t>>>& modules,
            const ROM& rom);

// Removes every module that holds the page and empties all of their pages;
// unchanged when no module holds it.
ROM unloadModule(std::int64_t page, const ROM& rom);

// One bank of a module's page as pluginMappings lists it.
struct BankMapping {
  std::int64_t bank;
  RomImage image;
  file::nut::PageMetaData metaData;

  friend bool operator==(const BankMapping&, const BankMapping&) = default;
};

struct PageMapping {
  std::int64_t page;
  std::vector<BankMapping> banks;

  friend bool operator==(const PageMapping&, const PageMapping&) = default;
};

struct PluginMapping {
  file::nut::Plugin plugin;
  std::vector<PageMapping> pages;

  friend bool operator==(const PluginMapping&, const PluginMapping&) = default;
};

// Per attached module, in list order, its pages with every bank (bank 1 and
// the visible words for a page without banks).
std::vector<PluginMapping> pluginMappings(const ROM& rom);

// Whether the page holds exactly 4096 words and its last word equals the
// checksum of the 4095 before it.
bool verifyChecksum(std::span<const RomWord> words);

} // namespace vornale::simulator
