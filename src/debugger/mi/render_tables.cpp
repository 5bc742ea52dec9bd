// The tables of breakpoints, register values, memory reads and
// disassembly.

#include "debugger/mi/render.hpp"

#include "common/bytes.hpp"
#include "common/exception.hpp"
#include "common/utf8.hpp"
#include "debugger/kernel/code_space.hpp"
#include "debugger/kernel/disassembler.hpp"
#include "object/symbol.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

namespace {

MiValue tupleValue(std::vector<MiResult> results) { return {MiTuple{std::move(results)}}; }

// The address moved by n units, modulo 2^64, in the same memory and bank.
FullAddress offsetBy(const FullAddress& address, std::uint64_t n) {
  FullAddress moved = address;
  moved._address._unAddress += n;
  return moved;
}

// The address of a neighbouring row or page. It wraps at the end of the
// address space, as GDB prints every address at the processor's width.
FullAddress neighbour(const DebuggerConfig& config, const FullAddress& address, std::uint64_t n) {
  // The mask wraps the sum when the last address is one less than a power of two. With a last
  // address of 0xffff, 0xfff0 moved by 0x20 gives 0x10010 and then 0x0010; 0 moved by minus 0x10
  // gives 0xfff0. Without a known last address the normalised 64-bit sum stands.
  FullAddress moved = config.normalizeAddress(offsetBy(address, n));
  if (const std::optional<std::uint64_t> last = lastCodeAddress(config))
    moved._address._unAddress &= *last;
  return moved;
}

// Digits are taken from the low end and put in front. The loop runs once even for 0, which gives
// "0". The minimum only pads and never cuts: 0x1a with 4 digits gives "001a", with 1 digit "1a".
std::string hexadecimal(std::uint64_t n, int minimumDigits) {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[n & 0xf]);
    n >>= 4;
  } while (n != 0);
  if (static_cast<int>(text.size()) < minimumDigits)
    text.insert(0, static_cast<std::size_t>(minimumDigits) - text.size(), '0');
  return text;
}

// The opcode words in groups of `perGroup`, each word in the target's
// opcode digits, the groups joined by blanks.
std::string opcodeText(const translator::assembler::AsConfig<target::TargetRegister>& asConfig,
                       const std::vector<std::uint64_t>& words) {
  // Held at 1 or more, because the loop below takes a remainder by it. With groups of 2, four
  // words a, b, c, d come out as "ab cd".
  const std::size_t perGroup =
      static_cast<std::size_t>(std::max<std::int64_t>(asConfig.opcodeMultiplies, 1));
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0 && i % perGroup == 0)
      text += ' ';
    common::ByteBuilder digits;
    asConfig.hexOpcodeFormat.hexDigits(digits, words[i]);
    text += digits.bytes();
  }
  return text;
}

} // namespace

MiTuple breakpointTable(const ExpressionDisplayContext& context, const DebuggerConfig& config,
                        const LocationFunction& resolver, const BreakpointTable& breakpoints) {
  MiValueList header;
  for (const ColumnHeader& column : breakpointColumns)
    header.values.push_back(tupleValue({result("width", integerLeaf(column.columnWidth)),
                                        result("alignment", integerLeaf(column.columnAlignment)),
                                        result("col_name", stringLeaf(column.columnName)),
                                        result("colhdr", stringLeaf(column.columnHeader))}));
  // The body is a list of named results, one "bkpt" after another, while the header is a list of
  // unnamed tuples; hence the two list types.
  MiResultList body;
  // breakpointResult gives nothing for the debugger's internal breakpoints, so they are skipped
  // here. The row count below is the size of the whole table: two user breakpoints and one step
  // breakpoint give nr_rows 3 and two entries in the body.
  for (const auto& [id, breakpoint] : breakpoints)
    if (auto bkpt = breakpointResult(context, config, resolver, breakpoint))
      body.results.push_back(std::move(*bkpt));
  return {{result("nr_rows", integerLeaf(static_cast<std::int64_t>(breakpoints.size()))),
           result("nr_cols", integerLeaf(static_cast<std::int64_t>(breakpointColumns.size()))),
           result("hdr", {std::move(header)}), result("body", {std::move(body)})}};
}

std::vector<MiValue> registerValueTuples(const RespRegisterValues& answer) {
  std::vector<MiValue> tuples;
  for (const auto& [number, item] : answer.registers) {
    const TargetRegisterDesc& reg = item.first.first;
    // naturalRegister settles the format first, then formatterAtWidth fits it to the register's
    // width, so that padding follows the register and not the format's own width.
    const WordFormatter formatter =
        formatterAtWidth(reg.regWidth, naturalRegister(reg, answer.formatter));
    tuples.push_back(tupleValue({result("number", integerLeaf(number)),
                                 result("value", stringLeaf(formatter.render(item.second)))}));
  }
  return tuples;
}

// Start 0x100, word size 2, 4 columns and 8 words give a row of 8 units and a page of 16. The rows
// stand at 0x100 and 0x108, next-row is 0x108, prev-row 0x00f8, next-page 0x0110 and prev-page
// 0x00f0.
std::vector<MiResult> memoryReadResults(const DebuggerConfig& config,
                                        const RespDataReadMemory& answer) {
  const auto& norm = config.normalizeAddress;
  const FullAddress& start = answer.start;
  // Addresses count memory units: a row spans its words' units, the page
  // all units read.
  const auto wordSize = static_cast<std::uint64_t>(std::max<std::int64_t>(answer.wordSize, 1));
  // With zero columns this is 0, so next-row and prev-row both lead back to the start.
  const auto rowUnits = static_cast<std::uint64_t>(answer.columns) * wordSize;
  const std::uint64_t units = answer.words.size() * wordSize;
  // A count below 1 cuts no rows: all words stand in one row.
  const std::size_t perRow = answer.columns >= 1 ? static_cast<std::size_t>(answer.columns)
                                                 : std::max<std::size_t>(answer.words.size(), 1);

  // A word is its units' bits as the read gives them (a data unit's low 8,
  // a code word whole), and is shown at that width.
  const std::int64_t unitBits = target::memoryUnitBits(config, start);
  // 8-bit units with a word size of 2 are shown at 16 bits. The word size is capped at 8 before
  // the multiplication to keep the product small, and the result at 64, the width of the integer
  // that holds a word.
  const WordFormatter wordFormat = formatterAtWidth(
      std::min<std::int64_t>(
          unitBits * static_cast<std::int64_t>(std::min<std::uint64_t>(wordSize, 8)), 64),
      answer.wordFormat);
  MiValueList rows;
  FullAddress rowAddress = start;
  for (std::size_t first = 0; first < answer.words.size(); first += perRow) {
    // The address moves on only once a further row exists, so the first row shows the start
    // exactly as given, and a table of one row never uses the row span here.
    if (first > 0)
      rowAddress = norm(offsetBy(rowAddress, rowUnits));
    // The last row may be shorter: 10 words in 4 columns make rows of 4, 4 and 2.
    const std::size_t end = std::min(answer.words.size(), first + perRow);
    MiValueList data;
    std::string ascii;
    for (std::size_t i = first; i < end; ++i) {
      const std::uint64_t word = answer.words[i];
      data.values.push_back(stringLeaf(wordFormat.render(word)));
      // The whole word is tested, not its single bytes: 0x0041 gives "A", while 0x4142 lies above
      // 126 and gives the fill character. The fill character is written as UTF-8 and may take
      // several bytes.
      if (answer.asChar)
        ascii += word >= 32 && word <= 126 ? std::string(1, static_cast<char>(word))
                                           : common::encodeUtf8(std::u32string(1, *answer.asChar));
    }
    std::vector<MiResult> row = {result("addr", addressLeaf(config, rowAddress)),
                                 result("data", {std::move(data)})};
    if (answer.asChar)
      row.push_back(result("ascii", stringLeaf(std::move(ascii))));
    rows.values.push_back(tupleValue(std::move(row)));
  }
  // Both byte counts come from the words actually in the answer, in memory units. The previous row
  // and page pass 0 minus the span, which wraps in unsigned arithmetic and so subtracts when it is
  // added to the address.
  return {result("addr", addressLeaf(config, start)),
          result("nr-bytes", integerLeaf(static_cast<std::int64_t>(units))),
          result("total-bytes", integerLeaf(static_cast<std::int64_t>(units))),
          result("next-row", addressLeaf(config, neighbour(config, start, rowUnits))),
          result("prev-row", addressLeaf(config, neighbour(config, start, 0 - rowUnits))),
          result("next-page", addressLeaf(config, neighbour(config, start, units))),
          result("prev-page", addressLeaf(config, neighbour(config, start, 0 - units))),
          result("memory", {std::move(rows)})};
}

std::vector<MiValue> memoryBlockTuples(const DebuggerConfig& config,
                                       const RespDataReadMemoryBytes& answer) {
  std::vector<MiValue> tuples;
  for (const auto& [begin, offset, values] : answer.blocks) {
    // Each unit in the bytes the read gives it: a data unit's low 8 bits, a
    // code word whole.
    const std::int64_t unitBits = target::memoryUnitBits(config, begin);
    // Shifting a 64-bit value by 64 is undefined in C++, so that width gets its mask directly. A
    // width of 8 gives 0xff, a width of 16 gives 0xffff.
    const std::uint64_t mask =
        unitBits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << unitBits) - 1;
    std::string contents;
    // Each unit is padded to its full width and nothing separates the units, so a client can only
    // split the text by that fixed width. With 8-bit units, 5 and 0xa0 become "05a0".
    for (const std::uint64_t value : values)
      contents += hexadecimal(value & mask, static_cast<int>(unitBits / 4));
    // The end is exclusive, one past the last unit read: 16 units from 0x100 end at 0x110. The
    // offset is written without padding, so 0 gives "0x0".
    tuples.push_back(tupleValue({result("begin", addressLeaf(config, begin)),
                                 result("end", addressLeaf(config, offsetBy(begin, values.size()))),
                                 result("offset", stringLeaf("0x" + hexadecimal(offset, 1))),
                                 result("contents", stringLeaf(std::move(contents)))}));
  }
  return tuples;
}

std::vector<MiValue> disassemblyTuples(const DebuggerConfig& config,
                                       const RespDisassembler& answer) {
  // An answer that carries no mode is treated like one that asks for no opcodes.
  const bool rawOpcodes = answer.mode && answer.mode->disModeRawOpcodes;
  std::vector<MiValue> tuples;
  for (const auto& entry : answer.lines) {
    // get_if yields null when the entry holds another alternative. Control must not come back from
    // internalError, as the line is dereferenced right after it.
    const auto* line = std::get_if<disassembler::DisassemblerLine>(entry.get());
    if (line == nullptr)
      common::internalError("disassemblyTuples: a mixed source block in a disassembly answer");
    // One tuple is made for each instruction, and the instructions of one line repeat its address
    // and symbol. A line without contents adds nothing.
    for (const disassembler::DisassemblerItem& item : line->contents) {
      std::vector<MiResult> results = {result("address", addressLeaf(config, line->address))};
      // The function is a pair of the symbol and the offset from it, so the two keys appear
      // together or not at all.
      if (line->function) {
        results.push_back(
            result("func-name", stringLeaf(translator::showSymbol(line->function->first))));
        results.push_back(
            result("offset", integerLeaf(static_cast<std::int64_t>(line->function->second))));
      }
      if (rawOpcodes)
        results.push_back(result("opcodes", stringLeaf(opcodeText(*config.asConfig, item.words))));
      results.push_back(
          result("inst", stringLeaf(disassembler::formatInstr(item.mnemonic, item.operands))));
      tuples.push_back(tupleValue(std::move(results)));
    }
  }
  return tuples;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
