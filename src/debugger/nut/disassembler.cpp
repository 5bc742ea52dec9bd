#include "debugger/nut/disassembler.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/util.hpp"
#include "debugger/cpu/decode.hpp"
#include "object/symbol.hpp"
#include "translator/target/nut/disassembly.hpp"
#include "translator/target/nut/rpn/raw.hpp"
#include "translator/target/nut/rpn/show.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using translator::target::nut::NutDisasmContext;

constexpr std::uint64_t pageSize = 0x1000;

std::uint16_t romWord(const simulator::ROM& rom, const FullAddress& address) {
  return static_cast<std::uint16_t>(simulator::fetchExplicit(rom, address) & 0x3FF);
}

[[noreturn]] void refuse(std::string message) {
  throw common::MyException(common::BursThrow{std::move(message)});
}

DisassemblyLine formatted(const NutDisasmContext<std::uint16_t>& context,
                          const DecodeResult& decoded) {
  const auto lines = translator::target::nut::disassemble(
      [](std::uint16_t v) { return std::to_string(v); }, context, decoded.item);
  if (lines.size() != 1)
    refuse("Nut instruction formatter did not give exactly one line");
  return {decoded.words, lines.front().text, lines.front().operands};
}

// The words of a user-code step: the first always, then each word with
// neither bit 8 nor 9 set, up to and including one with bit 9 alone set.
// The scan stays inside the page of the first word.
std::vector<std::uint64_t> rpnStepWords(const simulator::ROM& rom, const FullAddress& start) {
  std::vector<std::uint64_t> words{romWord(rom, start)};
  FullAddress at = start;
  while (((at._address._unAddress + 1) & (pageSize - 1)) != 0) {
    at._address._unAddress += 1;
    const std::uint16_t w = romWord(rom, at);
    const std::uint16_t marks = w & 0x300;
    if (marks == 0x100 || marks == 0x300)
      break;
    words.push_back(w);
    if (marks == 0x200)
      break;
  }
  return words;
}

// The longest user-code step is shorter than this many bytes, so the
// collected bytes followed by as many zeros decode their first step as if
// the zeros went on for ever.
constexpr std::size_t rpnPadding = 32;

DisassemblyLine rpnLine(const simulator::ROM& rom, const FullAddress& start) {
  std::vector<std::uint64_t> words = rpnStepWords(rom, start);
  std::string bytes;
  for (const std::uint64_t w : words)
    bytes += static_cast<char>(w & 0xFF);
  bytes.append(rpnPadding, '\0');
  const auto step = translator::target::nut::rpn::decodeFirstStep(bytes);
  if (!step)
    refuse("user-code step does not decode: " + step.error());
  return {std::move(words), common::show(**step), std::nullopt};
}

} // namespace

std::string addressText(const SymbolLookup& lookup, const FullAddress& address) {
  if (const auto symbol = lookup(address); symbol && symbol->second == 0)
    return translator::showSymbol(symbol->first);
  return nutShowAddress(kernel::interaction::Interpreter::Console, address._address, address._bank);
}

FullAddress jumpTarget(const FullAddress& line, std::uint64_t displacement) {
  const std::uint64_t d = displacement & 0x7F;
  FullAddress target = line;
  target._address._unAddress = (line._address._unAddress + (d < 64 ? d : d - 128)) & 0xFFFF;
  return target;
}

FullAddress operandTarget(const simulator::ROM& rom, const FullAddress& line, std::uint16_t value) {
  FullAddress target = labelAddress(value);
  if ((value >> 12) == (line._address._unAddress >> 12))
    target._bank = line._bank;
  else if (const auto active = simulator::activeBank(rom, value))
    target._bank = Bank{*active};
  return target;
}

FullAddress pageNamed(const simulator::ROM& rom, const FullAddress& from, FullAddress next) {
  const std::uint64_t page = next._address._unAddress >> 12;
  if (page == from._address._unAddress >> 12 || page >= simulator::romPageCount)
    return next;
  const simulator::RomPages& pages = simulator::romPageAt(rom, page);
  if (!simulator::isBanked(pages)) {
    next._bank.reset();
    return next;
  }
  const std::vector<std::int64_t> banks = simulator::pageBanks(pages);
  if (!next._bank || std::ranges::find(banks, next._bank->unBank) == banks.end())
    next._bank = Bank{simulator::defaultBank};
  return next;
}

std::pair<FullAddress, std::vector<DisassemblyLine>>
disassembleRom(const translator::target::nut::OperandModule& mnemonics, const simulator::ROM& rom,
               const SymbolLookup& lookup, DisassembleStyle style, const FullAddress& start) {
  const NutDisasmContext<std::uint16_t> context{
      [&](const std::uint16_t& d) { return addressText(lookup, jumpTarget(start, d)); },
      [&](const std::uint16_t& v) { return addressText(lookup, operandTarget(rom, start, v)); },
      [](const std::uint16_t& v) { return std::to_string(v); }, mnemonics};
  const auto fetch = [&rom](const FullAddress& a) { return romWord(rom, a); };
  DisassemblyLine line;
  switch (style) {
  case DisassembleStyle::DisassembleInstr: line = formatted(context, decode(fetch, start)); break;
  case DisassembleStyle::DisassembleChar:
  case DisassembleStyle::DisassembleData1:
    line = formatted(context, decodeCon(fetch, start));
    break;
  case DisassembleStyle::DisassembleFAT: line = formatted(context, decodeFAT(fetch, start)); break;
  case DisassembleStyle::DisassembleRPN: line = rpnLine(rom, start); break;
  case DisassembleStyle::DisassembleData2:
  case DisassembleStyle::DisassembleData3:
  case DisassembleStyle::DisassembleData4:
  case DisassembleStyle::DisassembleData8:
    refuse("disassembly style not supported by the Nut target: " + common::show(style));
  }
  FullAddress next = start;
  next._address._unAddress += line.words.size();
  return {pageNamed(rom, start, next), {std::move(line)}};
}

namespace {

// The styles of one page by offset, kept in an array while the rules run:
// a table of 1023 entries whose name walks each cross most of the page
// sets some four million styles.
using PageStyles = std::array<std::optional<DisassembleStyle>, pageSize>;

class PageAnalysis {
public:
  PageAnalysis(const simulator::PageBank& page, PageStyles& styles)
      : page_(page), styles_(styles) {}

  void functionTable() {
    const std::uint64_t n = word(1);
    for (std::uint64_t entry = 2; entry <= 2 * n; entry += 2)
      set(entry, DisassembleStyle::DisassembleFAT);
    for (std::uint64_t entry = 2; entry <= 2 * n; entry += 2) {
      const std::uint16_t w1 = word(entry);
      const std::uint64_t t = (((w1 & 0xFF) << 8) | (word(entry + 1) & 0xFF)) & (pageSize - 1);
      if ((w1 & 0x300) == 0x200)
        userCode(t);
      else
        functionName(t);
    }
  }

  void set(std::uint64_t offset, DisassembleStyle style) { styles_[offset] = style; }

private:
  std::uint16_t word(std::uint64_t offset) const { return page_.image[offset] & 0x3FF; }

  // The program's steps before and after its entry, each walk ending at a
  // word with bit 9 set or at the page's edge.
  void userCode(std::uint64_t t) {
    for (std::uint64_t i = t; i != 0; --i) {
      if (word(i) >= 0x200) {
        set(i - 1, DisassembleStyle::DisassembleData1);
        set(i, DisassembleStyle::DisassembleData1);
        break;
      }
      set(i, DisassembleStyle::DisassembleRPN);
    }
    for (std::uint64_t i = t + 1; i < pageSize; ++i) {
      set(i, DisassembleStyle::DisassembleRPN);
      if (word(i) >= 0x200)
        break;
    }
  }

  // The characters of the function's name, stored backwards before its
  // entry, the last one with bit 7 set; the walk ends at offset 0.
  void functionName(std::uint64_t t) {
    for (std::uint64_t i = t; i != 0; --i) {
      set(i - 1, DisassembleStyle::DisassembleData1);
      if ((word(i - 1) & 0x80) != 0)
        break;
    }
  }

  const simulator::PageBank& page_;
  PageStyles& styles_;
};

constexpr std::uint64_t fixedOffsets[] = {0x000, 0x001, 0xFFB, 0xFFC, 0xFFD, 0xFFE, 0xFFF};

bool hasFunctionTable(const simulator::PageBank& page) {
  return page.bank == simulator::defaultBank && (page.page == 3 || page.page >= 5);
}

} // namespace

namespace {

// The default styles of one bank of one page, by offset; none where the
// page says nothing.
PageStyles pageStyles(const simulator::PageBank& page) {
  PageStyles offsets{};
  PageAnalysis analysis(page, offsets);
  // Later rules win: the words after the table, the fixed words, the
  // table's entries, then each entry's walks.
  const bool table = hasFunctionTable(page);
  if (table) {
    const std::uint64_t n = page.image[1] & 0x3FF;
    analysis.set(2 * n + 2, DisassembleStyle::DisassembleData1);
    analysis.set(2 * n + 3, DisassembleStyle::DisassembleData1);
  }
  for (const std::uint64_t offset : fixedOffsets)
    analysis.set(offset, DisassembleStyle::DisassembleData1);
  if (table)
    analysis.functionTable();
  return offsets;
}

// The styles of a ROM's pages, each page's worked out when an address of
// it is first asked for: a look at one address reads one page, not every
// page the ROM holds. The pages are the ROM's own, which never change.
class LazyStyles {
public:
  explicit LazyStyles(std::vector<std::shared_ptr<const simulator::RomPages>> pages)
      : pages_(std::move(pages)) {}

  DisassembleStyle at(const FullAddress& address) {
    const std::uint64_t number = address._address._unAddress;
    const std::int64_t bank = address._bank ? address._bank->unBank : simulator::defaultBank;
    if ((number >> 12) >= simulator::romPageCount || (number >> 12) >= pages_.size() ||
        address._memory != MemoryKind::Code)
      return DisassembleStyle::DisassembleInstr;
    const auto page = static_cast<std::uint16_t>(number >> 12);
    const std::lock_guard lock(mutex_);
    auto analysed = analysed_.find({bank, page});
    if (analysed == analysed_.end())
      analysed = analysed_.emplace(std::pair{bank, page}, analyse(bank, page)).first;
    if (!analysed->second)
      return DisassembleStyle::DisassembleInstr;
    return (*analysed->second)[number & (pageSize - 1)].value_or(
        DisassembleStyle::DisassembleInstr);
  }

private:
  // As romStyleMap lists them: bank 1 of a page without banks, every bank
  // a banked page holds; none for another bank.
  std::optional<PageStyles> analyse(std::int64_t bank, std::uint16_t page) const {
    const simulator::RomPages& pages = *pages_[page];
    if (!simulator::isBanked(pages))
      return bank == simulator::defaultBank
                 ? std::optional(pageStyles({simulator::defaultBank, page, pages.romPage}))
                 : std::nullopt;
    const auto image = pages.bankedPages.find(bank);
    if (image == pages.bankedPages.end())
      return std::nullopt;
    return pageStyles({bank, page, *image->second});
  }

  const std::vector<std::shared_ptr<const simulator::RomPages>> pages_;
  std::mutex mutex_;
  std::map<std::pair<std::int64_t, std::uint16_t>, std::optional<PageStyles>> analysed_;
};

} // namespace

StyleMap romStyleMap(const simulator::ROM& rom) {
  StyleMap styles;
  for (const simulator::PageBank& page : simulator::allPages(rom)) {
    const PageStyles offsets = pageStyles(page);
    auto& pageStyles = styles[{page.bank, page.page}];
    const std::uint64_t base = std::uint64_t{page.page} << 12;
    for (std::uint64_t offset = 0; offset < pageSize; ++offset)
      if (offsets[offset])
        pageStyles.emplace_hint(pageStyles.end(),
                                FullAddress{Address{base | offset}, MemoryKind::Code, std::nullopt},
                                *offsets[offset]);
  }
  return styles;
}

DisassembleStyle styleAt(const StyleMap& styles, const FullAddress& address) {
  const std::uint64_t number = address._address._unAddress;
  const std::int64_t bank = address._bank ? address._bank->unBank : simulator::defaultBank;
  if ((number >> 12) >= simulator::romPageCount)
    return DisassembleStyle::DisassembleInstr;
  const auto page = styles.find({bank, static_cast<std::uint16_t>(number >> 12)});
  if (page == styles.end())
    return DisassembleStyle::DisassembleInstr;
  const auto style =
      page->second.find(FullAddress{address._address, address._memory, std::nullopt});
  return style == page->second.end() ? DisassembleStyle::DisassembleInstr : style->second;
}

std::function<DisassembleStyle(const FullAddress&)> disassembleStyleNut(const Cores& cores) {
  if (cores.size() != 1)
    common::internalError("disassembleStyleNut: expected exactly one core, found " +
                          std::to_string(cores.size()));
  auto styles = std::make_shared<LazyStyles>(cores.begin()->second.coreStateVar->with(
      [](const NutState& state) { return state._mem._rompages; }));
  return [styles = std::move(styles)](const FullAddress& address) { return styles->at(address); };
}

} // namespace vornale::debugger::target::nut
