/*
 * Finds the functions a calculator module exports and sets them out as text. xromFunctions places
 * the plug-in in an empty ROM and walks the scanned pages; for each page with a usable XROM number
 * a PageReader decodes the primary table, then the chain of secondary ones. Its results go two
 * ways: into a map with one entry per name and kind, and into a list, shared by the pages, that
 * also keeps namesakes. sharedNameWarnings sets the list beside the map to report which namesake
 * was kept. The xromSummary overloads sort either source into rows and need no ROM.
 */
#include "linker/nut/xrom_layout.hpp"

#include "common/show.hpp"
#include "common/utf8.hpp"
#include "common/util.hpp"
#include "file/nut/nut_exception.hpp"
#include "simulator/rom.hpp"
#include "translator/list/header.hpp"
#include "translator/target/nut/char.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace vornale::translator::linker {

using namespace target::nut::rpn;
using namespace file::nut;
using simulator::ROM;
namespace pretty = common::pretty;

namespace {

// The pages that may carry a FAT, in scan order.
constexpr std::array<std::uint16_t, 12> scannedPages = {
    0x3000, 0x5000, 0x6000, 0x7000, 0x8000, 0x9000, 0xA000, 0xB000, 0xC000, 0xD000, 0xE000, 0xF000};

// Caps the count word, which can read as high as 1023, so that an entry's index still fits in 8
// bits.
constexpr unsigned maxPrimaryEntries = 256;
constexpr unsigned maxNameLength = 12;
// The word at this page offset holds the first header's offset divided by 4: 0x200 there means
// offset 0x800.
constexpr std::uint16_t secondaryPointer = 0xFC2;
constexpr std::uint16_t secondaryPresent = 0xFFE;

// Wraps the address to 16 bits and cuts the result to 10, so callers may pass sums that run past
// 0xFFFF, and each word read lies in 0 to 0x3FF.
std::uint16_t word(const ROM& rom, std::uint32_t address) {
  return simulator::fetchHelper(simulator::romPage, rom, address & 0xFFFF) & 0x3FF;
}

// The calculator code of a 7-bit display code.
char32_t displayToChar41(unsigned d) {
  // Display code 0x01 becomes 0x41, the letter A; in the next range 0x41 becomes 0x61, a small a.
  // Digits and other codes not listed stay as they are.
  if (d < 0x20)
    return d + 0x40;
  if (d >= 0x40 && d < 0x4C)
    return d + 0x20;
  switch (d) {
  case 0x4C: return 0x0C;
  case 0x4D: return 0x1D;
  case 0x4E: return 0x7E;
  case 0x4F: return 0x0D;
  default: return d;
  }
}

// The name below a machine-code entry point: one character a word downwards,
// the last one marked by bit 7.
std::string mcodeName(const ROM& rom, std::uint16_t target) {
  std::u32string name;
  for (unsigned n = 1; n <= maxNameLength; ++n) {
    // Only the low 8 bits count, so the top two bits of a name word change neither the character
    // nor the end test. The marked character is added before the loop stops: 0x81 just below the
    // target gives the whole name "A".
    const unsigned byte = word(rom, target - n) & 0xFF;
    name += target::nut::char41ToUnicode(displayToChar41(byte & 0x7F));
    if (byte >= 0x80)
      break;
  }
  return common::encodeUtf8(name);
}

// The name of the global label of a program stored one byte a word.
std::expected<std::string, std::string> rpnName(const ROM& rom, std::uint16_t target) {
  const unsigned label = word(rom, target + 2);
  if (label <= 0xF0)
    return std::unexpected("RPN FAT entry does not go to a text label");
  // The low nibble counts one more than the characters: 0xF4 means three, 0xF1 an empty name. The
  // signed type matters, since a nibble of 0 gives -1 and the loop below must then not run.
  const int length = static_cast<int>(label & 0x0F) - 1;
  std::u32string name;
  // The text starts at target + 4; the word at target + 3 is passed over. Unlike machine-code
  // names, these words are taken directly as code points.
  for (int n = 0; n < length; ++n)
    name += static_cast<char32_t>(word(rom, target + 4 + n));
  return common::encodeUtf8(name);
}

// Whether the page can show the bank: bank 1 only when it has no banks.
bool hasBank(const simulator::RomPages& page, std::int64_t bank) {
  return simulator::isBanked(page) ? page.bankedPages.contains(bank)
                                   : bank == simulator::defaultBank;
}

// Reads the tables of one page. `listed` refers to the caller's vector, which must outlive the
// reader; the const methods still append to it, even when a later entry of the page fails.
struct PageReader {
  std::uint16_t base;
  std::uint8_t xrom;
  // Every entry read, in the order read.
  std::vector<XROMFunction>& listed;

  // Reads the FAT entry at `at` in `view` into `map`, replacing an entry of
  // the same name and kind, and lists it.
  std::expected<void, std::string> readEntry(const ROM& view, std::uint32_t at,
                                             const XROMEntry& kind, XROMEntries& map) const {
    const std::uint16_t first = word(view, at);
    const std::uint16_t second = word(view, at + 1);
    // With base 0x8000, the words 0x201 and 0x023 give 0x8123. The low byte of the first word may
    // exceed 0x0F, so a target can lie in another page, and the cast wraps it at 16 bits.
    const auto target = static_cast<std::uint16_t>(base + 256 * (first & 0xFF) + (second & 0xFF));
    XROMKey key;
    // Bit 9 of the first word marks an RPN program; its name follows the target, while a
    // machine-code name lies below it.
    if (first & 0x200) {
      auto name = rpnName(view, target);
      if (!name)
        return std::unexpected(name.error());
      key = XROMKey{std::move(*name), Language::RPN};
    } else {
      key = XROMKey{mcodeName(view, target), Language::MCODE};
    }
    // The map must copy the key before the list moves it away on the next line; in the other order
    // the map would get an emptied name.
    map.insert_or_assign(key, XROMValue{target, kind});
    listed.emplace_back(std::move(key), XROMValue{target, kind});
    return {};
  }

  // The codes do not rise with the bank numbers: 0x180 is bank 2 and 0x140 bank 3. An unlisted
  // word gives no bank, which secondaryTable reports as an error.
  static std::optional<std::int64_t> switcherBank(std::uint16_t instruction) {
    switch (instruction) {
    case 0x100: return 1;
    case 0x180: return 2;
    case 0x140: return 3;
    case 0x1C0: return 4;
    case 0x3E0: return 1;
    default: return std::nullopt;
    }
  }

  // The table of one secondary FAT header at `header`, read in its bank.
  std::expected<XROMEntries, std::string> secondaryTable(const ROM& rom, std::uint16_t header,
                                                         XROMEntries map) const {
    const std::uint16_t instruction = word(rom, header + 5);
    const auto switcherAddress = static_cast<std::uint16_t>(header + 5);
    const auto bank = switcherBank(instruction);
    if (!bank)
      return std::unexpected("bad bank switcher instruction 0x" + common::hex(3, instruction) +
                             " in secondary FAT header at address 0x" +
                             common::hex(4, switcherAddress));
    // Checked before the bank is switched in, so enrom is only asked for a bank that hasBank
    // accepts.
    if (!hasBank(simulator::romPageAt(rom, base >> 12), *bank))
      return std::unexpected("bank " + std::to_string(*bank) + " does not exist in page " +
                             std::to_string(base >> 12) + " (bank switcher instruction 0x" +
                             common::hex(3, instruction) +
                             " in secondary FAT header at address 0x" +
                             common::hex(4, switcherAddress) + ")");
    // Only the table entries and the names they lead to are read through this view; the header
    // words still come from `rom`.
    const ROM view = simulator::enrom(*bank, rom, base);
    const unsigned count = word(rom, header + 1);
    const auto launcher = static_cast<std::uint8_t>(word(rom, header + 2) & 0xFF);
    const unsigned firstNumber = word(rom, header + 3);
    const std::uint32_t table = base + 4u * word(rom, header + 4);
    // The bound stops a table at the top of the address space, where word() would wrap to address
    // 0. A table at 0xFFFC yields at most two entries, at 0xFFFC and 0xFFFE.
    for (unsigned i = 0; i < count && table + 2 * i + 1 <= 0xFFFF; ++i) {
      // The index within the table wraps after 255, but the function number goes on: with a first
      // number of 130, entry 1 is 131.
      const SecondaryXROM kind{xrom, launcher, static_cast<std::uint8_t>(i % 256),
                               static_cast<std::uint16_t>(firstNumber + i), *bank};
      if (auto read = readEntry(view, table + 2 * i, kind, map); !read)
        return std::unexpected(read.error());
    }
    return map;
  }

  // The page's primary FAT, then its chain of secondary FATs: the first
  // table may replace primary entries, later tables only add names.
  std::expected<XROMEntries, std::string> layout(const ROM& rom, bool noSecondaries) const {
    XROMEntries map;
    const unsigned count = std::min<unsigned>(word(rom, base + 1), maxPrimaryEntries);
    for (unsigned i = 0; i < count; ++i)
      if (auto read = readEntry(rom, base + 2 + 2 * i,
                                PrimaryXROM{xrom, static_cast<std::uint8_t>(i)}, map);
          !read)
        return std::unexpected(read.error());
    // Either of bits 8 and 9 announces secondary tables; the low 8 bits are ignored.
    if (noSecondaries || (word(rom, base + secondaryPresent) & 0x300) == 0)
      return map;
    std::set<std::uint16_t> visited;
    auto header = static_cast<std::uint16_t>(base + 4 * word(rom, base + secondaryPointer));
    bool firstHeader = true;
    while (true) {
      // Headers sit at multiples of 4 within the page, so there are at most 1024 of them, and
      // refusing a repeated one guarantees that the loop ends.
      if (!visited.insert(header).second)
        return std::unexpected("secondary FAT chain loops at address 0x" + common::hex(4, header));
      // The first table starts from the primary entries, so readEntry overwrites namesakes there.
      // Later tables start empty and are merged with insert, which leaves existing keys alone;
      // within one table the last namesake still wins.
      auto table = secondaryTable(rom, header, firstHeader ? std::move(map) : XROMEntries{});
      if (!table)
        return std::unexpected(table.error());
      if (firstHeader)
        map = std::move(*table);
      else
        map.insert(table->begin(), table->end());
      firstHeader = false;
      const unsigned link = word(rom, header);
      // A zero link ends the chain, so a header at page offset 0 can be reached only through the
      // first pointer, not through a link.
      if (link == 0)
        return map;
      header = static_cast<std::uint16_t>(base + 4 * link);
    }
  }
};

} // namespace

std::expected<XROMFunctions, std::vector<std::string>> xromFunctions(bool noSecondaries,
                                                                     const Plugin& plugin) {
  ROM rom;
  try {
    // Placement can fail by its result or by an exception; both end as a single error text, before
    // a page is read.
    auto placed =
        simulator::insertModule(insertPlugin, plugin, {}, {}, std::nullopt, simulator::newROM());
    if (!placed)
      return std::unexpected(std::vector{placed.error()});
    rom = std::move(placed->second);
  } catch (const NutException& e) {
    return std::unexpected(std::vector<std::string>{e.what()});
  }
  std::vector<std::string> errors;
  XROMEntries entries;
  std::vector<XROMFunction> listed;
  for (std::uint16_t base : scannedPages) {
    const auto xrom = static_cast<std::uint8_t>(word(rom, base) & 0xFF);
    // Numbers outside 1 to 31 mean that the page has no table, so its count and entries are not
    // looked at.
    if (xrom == 0 || xrom > 31)
      continue;
    auto page = PageReader{base, xrom, listed}.layout(rom, noSecondaries);
    // A bad page adds one error and the scan goes on, so the caller hears of the other bad pages
    // too. Between good pages insert keeps the entry of the page scanned first.
    if (!page)
      errors.push_back(std::move(page.error()));
    else
      entries.insert(page->begin(), page->end());
  }
  if (!errors.empty())
    return std::unexpected(std::move(errors));
  return XROMFunctions{XROMDef{pluginName(plugin), std::move(entries)}, std::move(listed)};
}

std::expected<XROMDef, std::vector<std::string>> xromLayout(bool noSecondaries,
                                                            const Plugin& plugin) {
  auto functions = xromFunctions(noSecondaries, plugin);
  if (!functions)
    return std::unexpected(std::move(functions.error()));
  return std::move(functions->def);
}

namespace {

std::string twoDigits(unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The XROM numbers of an entry as the summary shows them: "07,01" for a
// primary one, "7,130" (module, secondary function) for a secondary one.
std::string xromNumbers(const XROMEntry& entry) {
  if (const auto* secondary = std::get_if<SecondaryXROM>(&entry))
    return std::to_string(secondary->i) + "," + std::to_string(secondary->idx);
  const auto [i, j] = ij(entry);
  return twoDigits(i) + "," + twoDigits(j);
}

// A function's name as the summary shows it: an RPN label quoted.
std::string functionText(const XROMKey& key) {
  return key.second == Language::RPN ? target::nut::quotedRpnName(key.first) : key.first;
}

// The columns are 10, w + 1 and 12 characters wide. Filling pads but does not cut: a longer text
// runs straight into the next column.
pretty::Doc row(int w, const std::string& numbers, const std::string& address,
                std::string_view kind, const std::string& function) {
  return pretty::fill(10, pretty::text(numbers)) + pretty::fill(w + 1, pretty::text(address)) +
         pretty::fill(12, pretty::text(kind)) + pretty::text(function) + pretty::hardline();
}

} // namespace

std::optional<ListSectionContent> xromSummary(const XROMEntries& entries,
                                              const pretty::AddressPrinter& adr, int w) {
  return xromSummary(std::vector<XROMFunction>(entries.begin(), entries.end()), adr, w);
}

std::optional<ListSectionContent> xromSummary(const std::vector<XROMFunction>& entries,
                                              const pretty::AddressPrinter& adr, int w) {
  if (entries.empty())
    return std::nullopt;
  using Item = const XROMFunction*;
  // The pointers lead into `entries`, which stays unchanged during the call, so sorting moves no
  // names.
  std::vector<Item> primary;
  std::vector<Item> secondary;
  for (const auto& item : entries) {
    if (std::holds_alternative<SecondaryXROM>(item.second.second))
      secondary.push_back(&item);
    else if (std::holds_alternative<PrimaryXROM>(item.second.second))
      primary.push_back(&item);
  }
  // Stable, so entries with equal numbers keep their input order: key order from a map, reading
  // order from a list.
  std::stable_sort(primary.begin(), primary.end(),
                   [](Item a, Item b) { return ij(a->second.second) < ij(b->second.second); });
  std::stable_sort(secondary.begin(), secondary.end(), [](Item a, Item b) {
    return secondaryIdx(a->second.second) < secondaryIdx(b->second.second);
  });
  // The rule has w + 39 dashes, 43 for w = 4. The clamp to 0 keeps a very negative w from turning
  // into a huge unsigned length.
  pretty::Doc doc = row(w, "XROM", "Address", "Kind", "Function") +
                    pretty::text(std::string(static_cast<std::size_t>(std::max(w + 39, 0)), '-')) +
                    pretty::hardline();
  for (Item item : primary)
    doc = doc + row(w, xromNumbers(item->second.second), adr(item->second.first),
                    common::enumName(item->first.second), functionText(item->first));
  for (Item item : secondary) {
    const auto& [name, language] = item->first;
    // Secondary RPN functions get no row, so a layout with nothing else still gives the heading
    // and the rule.
    if (language != Language::MCODE)
      continue;
    const auto& entry = std::get<SecondaryXROM>(item->second.second);
    // Bank 1 is left unsaid; an address 8400 in bank 3 reads "3:8400".
    const std::string address =
        (entry.bank == 1 ? "" : std::to_string(entry.bank) + ":") + adr(item->second.first);
    doc = doc + row(w, xromNumbers(item->second.second), address, "SECONDARY", name);
  }
  return ListSectionContent{list::textHeader(list::XROMHeader{}), doc};
}

std::optional<ListSectionContent> xromSummary(const XROMDef& def, const pretty::PContext& context) {
  return xromSummary(def.entries, context.ppadr, context.ppAddressRangeWidth);
}

std::optional<ListSectionContent> xromSummary(const XROMFunctions& functions,
                                              const pretty::PContext& context) {
  return xromSummary(functions.listed, context.ppadr, context.ppAddressRangeWidth);
}

std::vector<std::string> sharedNameWarnings(const XROMFunctions& functions) {
  std::vector<std::string> warnings;
  std::set<XROMKey> warned;
  // Warnings come in the order in which the names first appear; `warned` keeps the second namesake
  // from repeating the message.
  for (const auto& [key, value] : functions.listed) {
    if (warned.contains(key))
      continue;
    std::vector<std::string> numbers;
    for (const auto& [other, otherValue] : functions.listed)
      if (other == key)
        numbers.push_back(xromNumbers(otherValue.second));
    if (numbers.size() < 2)
      continue;
    warned.insert(key);
    // Three numbers join as "07,00, 07,01 and 07,02".
    std::string all = numbers.front();
    for (std::size_t n = 1; n < numbers.size(); ++n)
      all += (n + 1 == numbers.size() ? " and " : ", ") + numbers[n];
    // The map is asked because the survivor depends on where the namesakes met: the last one
    // within a table, the first one between pages.
    const auto kept = functions.def.entries.find(key);
    warnings.push_back("warning: functions " + all + " share the name " + functionText(key) + " (" +
                       std::string(common::enumName(key.second)) + "); the export file keeps " +
                       (kept == functions.def.entries.end() ? std::string("none")
                                                            : xromNumbers(kept->second.second)));
  }
  return warnings;
}

} // namespace vornale::translator::linker
