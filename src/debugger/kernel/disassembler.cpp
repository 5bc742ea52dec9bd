#include "debugger/kernel/disassembler.hpp"

#include "common/coercion.hpp"
#include "common/integer.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/kernel/code_space.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "object/nut/instruction.hpp"
#include "translator/compiler/type.hpp"
#include "translator/target/nut/formatter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace vornale::debugger::kernel::disassembler {
namespace {

// How far above a symbol an address is still named after it.
constexpr std::uint64_t codeSymbolReach = 256;
constexpr std::uint64_t otherSymbolReach = 16;

// Small numbers are too common to be taken for the value of a symbol.
constexpr std::int64_t smallestNamedValue = 16;

constexpr std::uint64_t largestAddress = std::numeric_limits<std::uint64_t>::max();

const info::SourceLineInfo* lineInfoOf(const ProgramDebugInfo* debugInfo) {
  if (debugInfo == nullptr || !debugInfo->_sourceLineInfo || !*debugInfo->_sourceLineInfo)
    return nullptr;
  return &**debugInfo->_sourceLineInfo;
}

// The symbol reference the driver names operand addresses with.
std::optional<std::pair<common::Symbol, std::uint64_t>>
symbolForAddress(const ProgramDebugInfo* debugInfo, const FullAddress& address) {
  if (debugInfo == nullptr)
    return std::nullopt;
  if (const auto nearest = debugInfo->_locationAllSymbolsLE(address)) {
    const std::uint64_t reach =
        address._memory == MemoryKind::Code ? codeSymbolReach : otherSymbolReach;
    if (nearest->offset < reach)
      return std::pair{nearest->symbol, nearest->offset};
    return std::nullopt;
  }
  const auto value = static_cast<std::int64_t>(address._address._unAddress);
  if ((-smallestNamedValue <= value && value <= smallestNamedValue) || address._bank)
    return std::nullopt;
  if (const auto symbol = debugInfo->_lookupSymbolFromValue(value))
    return std::pair{*symbol, std::uint64_t{0}};
  return std::nullopt;
}

// The style the driver decodes the address in.
DisassembleStyle styleForAddress(const std::function<DisassembleStyle(const FullAddress&)>& target,
                                 const ProgramDebugInfo* debugInfo, const FullAddress& address) {
  if (const info::SourceLineInfo* lines = lineInfoOf(debugInfo))
    if (const auto attr = info::iAttr(*lines, address))
      if (const auto style = styleOfIAttr(*attr))
        return *style;
  return target(address);
}

using translator::target::nut::Reg;

// The last word of the code address space that a plain number names.
constexpr std::int64_t lastCodeNumber = 0xffff;

// The number an integral value stands for: its bits read as its type reads
// them, so that an unsigned value past the signed range stays positive.
common::Integer numberOf(const expression::IntegralValue<Reg, expression::DQT>& value) {
  if (std::holds_alternative<translator::compiler::Unsigned>(
          translator::compiler::typePart(value.type)))
    return common::Integer(static_cast<unsigned long>(common::toUnsigned(value.integer)));
  return common::Integer(static_cast<long>(value.integer));
}

// A range bound as it is written: the address it names, the bank it
// names itself (none for a plain number, which takes its page's), and
// whether it lies past the code space, with its text for a refusal.
struct WrittenBound {
  FullAddress address;
  std::optional<Bank> bank;
  bool pastTop = false;
  std::string shown;
};

// The range bound's value as an address: an integer by the conversion to a
// code address, an address as it is. A number past the plain addresses is
// a banked address when it is the number of one, as the machine interface
// writes them; any other, and an address past the code space, lies past
// the top.
std::expected<WrittenBound, std::string>
writtenBound(const target::DebuggerConfig& config, const expression::EvaluatorModule& evaluator,
             const expression::EvalContext<Reg>& context,
             const target::AddressConversion& addressConversion,
             const expression::ParsedExpression<Reg>& bound) {
  const auto tree = expression::buildTree(config, context, bound);
  if (!tree)
    return std::unexpected(tree.error());
  const auto value = evaluator.evaluate(bound, tree->tree);
  if (!value)
    return std::unexpected(value.error());
  if (const auto* integral =
          std::get_if<expression::IntegralValue<Reg, expression::DQT>>(&*value)) {
    const common::Integer number = numberOf(*integral);
    const FullAddress address = addressConversion.numberToCodeAddress(integral->integer);
    const std::string shown = "0x" + common::integerText(number, 16);
    if (number <= lastCodeNumber)
      return WrittenBound{address, std::nullopt, false, shown};
    if (address._bank && addressConversion.addressToNumber(address) == integral->integer)
      return WrittenBound{address, address._bank, false, shown};
    return WrittenBound{address, std::nullopt, true, shown};
  }
  if (const auto* address = std::get_if<expression::AddressValue<expression::DQT>>(&*value)) {
    const FullAddress& at = address->address;
    return WrittenBound{at, at._bank,
                        at._address._unAddress > static_cast<std::uint64_t>(lastCodeNumber),
                        config.showFullAddress(interaction::Interpreter::Console, at)};
  }
  return std::unexpected(std::string("disassembly range is not an address"));
}

// The address as the core's stops name it: in the bank it names where its
// page holds that bank, else as a plain number names it there (bank 1 on a
// page with banks, none on a page without).
FullAddress placeOnPage(const target::Driver& driver, const target::Core& core,
                        const std::optional<target::BankAtAddress>& bankAt, FullAddress address) {
  if (address._bank && bankAbsence(driver, core, address))
    address._bank.reset();
  return bankAt ? target::breakpointPlace(address, *bankAt) : address;
}

// Why a range from the address to the last one names no word: no page on
// the way holds the bank that the address names (the reason of the
// address's own page). None where one does, and for an address without a
// bank.
std::optional<std::string> bankHeldNowhere(const target::DebuggerConfig& config,
                                           const target::Driver& driver, const target::Core& core,
                                           const FullAddress& address, const FullAddress& last) {
  const std::optional<std::string> absent = bankAbsence(driver, core, address);
  if (!absent)
    return std::nullopt;
  constexpr std::uint64_t pageShift = 12;
  const std::uint64_t lastPage =
      std::min(last._address._unAddress, static_cast<std::uint64_t>(lastCodeNumber)) >> pageShift;
  for (std::uint64_t page = (address._address._unAddress >> pageShift) + 1; page <= lastPage;
       ++page) {
    FullAddress onPage = address;
    onPage._address._unAddress = page << pageShift;
    if (!bankAbsence(driver, core, onPage))
      return std::nullopt;
  }
  return "cannot disassemble " +
         config.showFullAddress(interaction::Interpreter::Console, address) + ": " + *absent;
}

// The last address that a range from `start` up to `end` lists: the end
// itself is left out, as GDB leaves it out, so that the ranges before and
// from an address join without listing it twice. An end counts as an
// address of its own only in the start's bank (or naming none, a plain
// number), whatever page it lies on: any other end past the 16 address
// bits, and one past the code space, lists through the top. None for a
// range that holds no address; an end before the start is refused.
std::expected<std::optional<FullAddress>, std::string>
lastBeforeEnd(const target::DebuggerConfig& config, const WrittenBound& start,
              const FullAddress& first, const WrittenBound& end) {
  FullAddress last = first;
  if (end.pastTop || (end.bank && end.bank != start.bank)) {
    last._address._unAddress = static_cast<std::uint64_t>(lastCodeNumber);
    return last;
  }
  const Address& place = end.address._address;
  if (place < first._address)
    return std::unexpected("disassembly end " +
                           config.showFullAddress(interaction::Interpreter::Console, end.address) +
                           " lies before its start " +
                           config.showFullAddress(interaction::Interpreter::Console, first));
  if (place == first._address)
    return std::nullopt;
  last._address._unAddress = place._unAddress - 1;
  return last;
}

constexpr std::int64_t largestCount = std::numeric_limits<std::int64_t>::max();

// The number of words that the length after "+" gives: a whole number from
// one to the largest count, which a floating value with a whole value
// names as well, as it does for GDB.
std::expected<std::uint64_t, std::string>
rangeLength(const target::DebuggerConfig& config, const expression::EvaluatorModule& evaluator,
            const expression::EvalContext<Reg>& context,
            const expression::ParsedExpression<Reg>& length) {
  const auto tree = expression::buildTree(config, context, length);
  if (!tree)
    return std::unexpected(tree.error());
  const auto value = evaluator.evaluate(length, tree->tree);
  if (!value)
    return std::unexpected(value.error());
  std::optional<common::Integer> count;
  std::optional<double> floating;
  if (const auto* integral = std::get_if<expression::IntegralValue<Reg, expression::DQT>>(&*value))
    count = numberOf(*integral);
  else if (const auto* d = std::get_if<expression::DoubleValue<expression::DQT>>(&*value))
    floating = d->number;
  else if (const auto* f = std::get_if<expression::FloatValue<expression::DQT>>(&*value))
    floating = f->number;
  if (floating && std::isfinite(*floating) && std::trunc(*floating) == *floating)
    count = common::Integer(*floating);
  if (!count)
    return std::unexpected(
        std::string("the number of words to disassemble must be a whole number"));
  if (*count < 1)
    return std::unexpected(std::string("the number of words to disassemble must be at least 1"));
  if (*count > largestCount)
    return std::unexpected("the number of words to disassemble, " + common::integerText(*count) +
                           ", is out of range (1 to " + std::to_string(largestCount) + ")");
  return common::lowUint64(*count);
}

// The last of `count` words from `start`, at most the last word of the
// code space, as a range's end is, so that the walk stays in the address
// space whatever the count.
FullAddress lastOfCount(FullAddress start, std::uint64_t count) {
  const auto last = static_cast<std::uint64_t>(lastCodeNumber);
  const std::uint64_t from = start._address._unAddress;
  start._address._unAddress = from >= last || count - 1 >= last - from ? last : from + count - 1;
  return start;
}

// The address `count` words on from `from`, the largest one when that lies
// beyond it.
FullAddress advanced(FullAddress from, std::uint64_t count) {
  from._address._unAddress = count > largestAddress - from._address._unAddress
                                 ? largestAddress
                                 : from._address._unAddress + count;
  return from;
}

// The first and the last address of the function that holds the address:
// from its symbol to the word before the next function begins, within the
// stretch of source code that holds it (through the address of its
// end-of-sequence row). An address that no function's code holds, or whose
// code no line table covers, is a function of its one instruction.
std::pair<FullAddress, FullAddress> functionAround(const ProgramDebugInfo* debugInfo,
                                                   const FullAddress& address) {
  const std::pair<FullAddress, FullAddress> alone{address, address};
  const info::SourceLineInfo* lines = lineInfoOf(debugInfo);
  if (lines == nullptr || !debugInfo->_locationSymbolLE)
    return alone;
  const std::optional<SymbolOffset> holder = debugInfo->_locationSymbolLE(address);
  if (!holder)
    return alone;
  FullAddress first = address;
  first._address._unAddress -= holder->offset;
  const std::optional<FullAddressRange> code = info::sourceCodeRange(*lines, first);
  if (!code || address._address > code->_addressRangeEnd)
    return alone;
  FullAddress last = first;
  for (FullAddress next = advanced(first, 1);
       last < next && next._address <= code->_addressRangeEnd; next = advanced(next, 1)) {
    const std::optional<SymbolOffset> owner = debugInfo->_locationSymbolLE(next);
    if (!owner || owner->symbol != holder->symbol ||
        owner->offset != next._address._unAddress - first._address._unAddress)
      break;
    last = next;
  }
  if (last < address)
    return alone;
  return {first, last};
}

} // namespace

std::vector<DisassemblerEntry> disassembleRange(const target::DebuggerConfig& config,
                                                const target::Driver& driver,
                                                const target::Core& core,
                                                const ProgramDebugInfo* debugInfo,
                                                const FullAddress& start, const FullAddress& end) {
  const auto targetStyle = config.disassembleStyleAt(driver);
  std::vector<DisassemblerEntry> lines;
  if (end._address < start._address)
    return lines;
  const target::SymbolLookup lookup = [debugInfo](const FullAddress& address) {
    return symbolForAddress(debugInfo, address);
  };
  std::optional<target::BankAtAddress> bankAt;
  if (driver.defaultBankAtAddress)
    bankAt = driver.defaultBankAtAddress(core);
  const std::optional<Bank> carried = start._bank;
  FullAddress current = placeOnPage(driver, core, bankAt, start);
  while (true) {
    auto [next, items] =
        driver.disassemble(core, lookup, styleForAddress(targetStyle, debugInfo, current), current);
    auto label = lookup(current);
    if (label && label->second != 0)
      label.reset();
    lines.push_back(DisassemblerLine{current, std::move(label), std::move(items)});
    // A step that does not advance has wrapped around the address space.
    // The walk is bounded by address values: a target may name the banks
    // of the pages it crosses each in its own way.
    if (end._address < next._address || !(current._address < next._address))
      return lines;
    // The start's bank goes on in the pages that hold it.
    if (carried && (next._address._unAddress >> 12) != (current._address._unAddress >> 12)) {
      next._bank = carried;
      next = placeOnPage(driver, core, bankAt, next);
    }
    current = next;
  }
}

std::expected<std::vector<DisassemblerEntry>, std::string>
disassembler(const target::DebuggerConfig& config, const target::Driver& driver,
             translator::clang::Endian byteOrder, const target::Core& core,
             const std::optional<frame::ViewFunction>& view,
             const target::AddressConversion& addressConversion,
             const std::shared_ptr<const ProgramDebugInfo>& debugInfo,
             const expression::EvalContext<Reg>& context, const DisassembleRange& range) {
  const expression::EvaluatorModule evaluator = expression::evaluator(
      file::dwarf::registerOfOrdinal<Reg>,
      [](const Reg& reg) { return std::string(translator::target::nut::regText(reg)); }, config,
      byteOrder, view, view ? std::optional(core) : std::nullopt, context);
  const auto bound = writtenBound(config, evaluator, context, addressConversion, *range.disStart);
  if (!bound)
    return std::unexpected(bound.error());
  if (bound->pastTop)
    return std::unexpected("disassembly start " + bound->shown + " lies past the last address, " +
                           interaction::formatHexadecimal(lastCodeNumber));
  // The start's bank applies on the pages that hold it; the words before
  // and after them are listed as their own pages hold them.
  const FullAddress& written = bound->address;
  std::optional<target::BankAtAddress> bankAt;
  if (driver.defaultBankAtAddress)
    bankAt = driver.defaultBankAtAddress(core);
  const FullAddress start = placeOnPage(driver, core, bankAt, written);
  const auto listed =
      [&](const FullAddress& first,
          const FullAddress& last) -> std::expected<std::vector<DisassemblerEntry>, std::string> {
    if (const auto refused = bankHeldNowhere(config, driver, core, written, last))
      return std::unexpected(*refused);
    FullAddress carrying = first;
    if (first._address == start._address)
      carrying._bank = written._bank;
    return disassembleRange(config, driver, core, debugInfo.get(), carrying, last);
  };
  switch (range.disEndKind) {
  case DisassembleEnd::EndOfFunction: {
    const auto [first, last] = functionAround(debugInfo.get(), start);
    return listed(first, last);
  }
  case DisassembleEnd::EndLength: {
    const auto length = rangeLength(config, evaluator, context, *range.disEnd);
    if (!length)
      return std::unexpected(length.error());
    return listed(start, lastOfCount(start, *length));
  }
  case DisassembleEnd::EndAddress: break;
  }
  const auto end = writtenBound(config, evaluator, context, addressConversion, *range.disEnd);
  if (!end)
    return std::unexpected(end.error());
  const auto last = lastBeforeEnd(config, *bound, start, *end);
  if (!last)
    return std::unexpected(last.error());
  if (!*last) {
    if (const auto refused = bankHeldNowhere(config, driver, core, written, start))
      return std::unexpected(*refused);
    return std::vector<DisassemblerEntry>{};
  }
  return listed(start, **last);
}

std::string formatInstr(std::string_view mnemonic,
                        const std::optional<std::vector<std::string>>& operands) {
  if (!operands)
    return std::string(mnemonic);
  return translator::target::nut::formatInstr(mnemonic, *operands);
}

} // namespace vornale::debugger::kernel::disassembler
