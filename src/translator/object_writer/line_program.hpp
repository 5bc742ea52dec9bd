#pragma once
// The line program of an object's .debug_line unit: every code fragment gets
// a sequence of its own (a fragment mark, a relocated start address, one row
// per item that occupies room, an end of sequence), so that the linker can
// keep or drop each fragment's rows with the fragment; and the encoding of
// line instructions as DWARF 5 line-program bytes.

#include "common/bytes.hpp"
#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/integer.hpp"
#include "common/overloaded.hpp"
#include "common/shared_variant.hpp"
#include "common/symbol.hpp"
#include "file/dwarf/leb128.hpp"
#include "file/dwarf/line_number_types.hpp"
#include "object/assembler/as_config.hpp"
#include "object/assembler/section.hpp"
#include "object/relocation.hpp"
#include "translator/assembler/node.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

using LineInstruction = LineInstr<translator::RelSymbol>;

} // namespace vornale::file::dwarf

// Compiled once, in line_program.cpp.
namespace vornale {
VORNALE_SHARED_VARIANT(extern, file::dwarf::LineInstruction);
VORNALE_SHARED_VARIANT_EQUALITY(extern, file::dwarf::LineInstruction);
} // namespace vornale

namespace vornale::file::dwarf {

// Source file name to its number in the unit's file table (from 1; file 0
// is the unit's primary source).
using FileMap = std::map<std::string, std::int64_t>;

// The opcode base of every unit this system writes: standard opcodes 1 to 12.
inline constexpr std::uint8_t lineOpcodeBase = 13;

// The generator's state: the registers after the previous row and the size,
// in address units, of the item that made it.
struct WriteState {
  LNState<std::uint64_t> _wsLNState = newLNState<std::uint64_t>(0, true);
  std::uint64_t _wsAccAddress = 0;
};

namespace line_program_detail {

// Writes an extended opcode: 0x00, the length of sub-opcode and operand, the
// sub-opcode, the operand.
template <typename State, typename Operand>
void extended(State& s, std::uint8_t subOpcode, const Operand& operand) {
  const std::uint64_t size = s.putSize(operand);
  s.putWord8(0);
  encodeULEB128(s, common::integerFromUint64(1 + size));
  s.putWord8(subOpcode);
  operand(s);
}

template <typename State> void uleb(State& s, std::uint64_t v) {
  encodeULEB128(s, common::integerFromUint64(v));
}

template <typename State> void nothing(State&) {}

} // namespace line_program_detail

// Appends the bytes of one instruction. FixedAdvancePC and Nop are never
// generated: the first is the internal error "fixedAdvancePC not used", the
// second writes nothing. StartProgramFragment writes nothing and records the
// current offset as the start of a line program.
template <typename State> void encodeInstr(State& s, const LineInstruction& instr) {
  using namespace line_program_detail;
  std::visit(common::overloaded{
                 [&](const Copy&) { s.putWord8(0x01); },
                 [&](const Special& i) { s.putWord8(i.opcode.specOpcode); },
                 [&](const AdvancePC& i) {
                   s.putWord8(0x02);
                   uleb(s, i.advance);
                 },
                 [&](const AdvanceLine& i) {
                   s.putWord8(0x03);
                   encodeSLEB128(s, common::integerFromInt64(i.advance));
                 },
                 [&](const SetFile& i) {
                   s.putWord8(0x04);
                   encodeULEB128(s, common::integerFromInt64(i.file.unFileNo));
                 },
                 [&](const SetColumn& i) {
                   s.putWord8(0x05);
                   encodeULEB128(s, common::integerFromInt64(i.column));
                 },
                 [&](const NegateStmt&) { s.putWord8(0x06); },
                 [&](const SetBasicBlock&) { s.putWord8(0x07); },
                 [&](const ConstAddPC&) { s.putWord8(0x08); },
                 [&](const FixedAdvancePC&) { common::internalError("fixedAdvancePC not used"); },
                 [&](const SetPrologueEnd&) { s.putWord8(0x0A); },
                 [&](const SetEpilogueBegin&) { s.putWord8(0x0B); },
                 [&](const SetIsa& i) {
                   s.putWord8(0x0C);
                   uleb(s, i.isa);
                 },
                 [&](const EndSequence&) { extended(s, 0x01, nothing<State>); },
                 [&](const SetAddress<translator::RelSymbol>& i) {
                   extended(s, 0x02, [&](State& t) { t.putAddress(i.address); });
                 },
                 [&](const DefineFile& i) {
                   extended(s, 0x03, [&](State& t) {
                     t.putStringUtf8(i.entry.feFilePath);
                     t.putWord8(0);
                     encodeULEB128(t, common::integerFromInt64(i.entry.fePathIndex.unPathIndex));
                     encodeULEB128(t, common::integerFromInt64(i.entry.feTimestamp));
                     encodeULEB128(t, common::integerFromInt64(i.entry.feSize));
                   });
                 },
                 [&](const SetDiscriminator& i) {
                   extended(s, 0x04, [&](State& t) { uleb(t, i.discriminator); });
                 },
                 [&](const Nop&) {},
                 [&](const SetIAttr& i) {
                   extended(s, setIAttr, [&](State& t) {
                     t.putWord8(static_cast<std::uint8_t>(common::ordinal(i.attr)));
                   });
                 },
                 [&](const StartProgramFragment&) { s.startLineProgram(); },
             },
             instr);
}

// The unit in which address advances count (at least 1).
template <typename R> std::uint64_t minInstructionLength(const DWARFConfig<R>& dwarf) {
  return dwarf.dwMinInstrLen == 0 ? 1 : dwarf.dwMinInstrLen;
}

// The row instructions of the row r after the registers p: the file, column
// and attribute changes, then a special opcode when the line and address
// advances fit one, else the line advance, the address advance and a copy.
// Only one operation per instruction is supported.
template <typename R>
void rowInstructions(std::vector<LineInstruction>& out, const DWARFConfig<R>& dwarf,
                     const LNState<std::uint64_t>& r, const LNState<std::uint64_t>& p) {
  if (r._smFile != p._smFile)
    out.push_back(SetFile{r._smFile});
  if (r._smColumn != p._smColumn)
    out.push_back(SetColumn{r._smColumn});
  if (r._smIAttr != p._smIAttr)
    out.push_back(SetIAttr{r._smIAttr});
  const std::int64_t d = r._smLine - p._smLine;
  const std::uint64_t a = (r._smAddress - p._smAddress) / minInstructionLength(dwarf);
  const std::int64_t base = dwarf.dwLineBase;
  const std::int64_t range = dwarf.dwLineRange;
  // An advance above 255 never fits; bounding it first keeps the product
  // from wrapping.
  if (d <= base + range - 1 && d >= base && a <= 255) {
    const std::uint64_t o = static_cast<std::uint64_t>(d - base) +
                            static_cast<std::uint64_t>(range) * a + lineOpcodeBase;
    if (o <= 255) {
      out.push_back(Special{{static_cast<std::uint8_t>(o), d, a}});
      return;
    }
  }
  if (d != 0)
    out.push_back(AdvanceLine{d});
  if (a != 0)
    out.push_back(AdvancePC{a});
  out.push_back(Copy{});
}

namespace line_program_detail {

// Where a fragment's line program starts: at its first label whose name does
// not end with $, unless an item that occupies room comes first; then at the
// fragment's start.
template <typename Instr>
translator::RelSymbol fragmentStart(
    const translator::assembler::Fragment<translator::assembler::OpCode<Instr>>& fragment) {
  namespace a = translator::assembler;
  const translator::RelSymbol start = translator::RelSection{fragment.fragmentId, 0};
  for (const auto& item : fragment.fragmentNodes) {
    if (std::holds_alternative<a::AltNodeEarly<Instr>>(item))
      return start;
    if (const auto* label = std::get_if<a::LNode>(&a::sNode(item)))
      if (label->label.empty() || !label->label.ends_with('$'))
        return translator::RelNamedSymbol{common::intern(label->label)};
    const bool passedOver = std::visit(common::overloaded{
                                           [](const a::MacroStart<Instr>&) { return true; },
                                           [](const a::MacroEnd<Instr>&) { return true; },
                                           [](const a::SectionStart<Instr>&) { return true; },
                                           [](const a::HLLDirective<Instr>&) { return true; },
                                           [](const a::ErrorNode<Instr>&) { return true; },
                                           [](const a::ShadowNode<Instr>&) { return true; },
                                           [](const auto&) { return false; },
                                       },
                                       static_cast<const a::OpCodeVariant<Instr>&>(item));
    if (!passedOver)
      return start;
  }
  return start;
}

} // namespace line_program_detail

// The file number of a name: its entry in the map, the primary source's 0
// for a name the table does not list.
inline std::int64_t fileNumber(const FileMap& files, const std::string& name) {
  const auto it = files.find(name);
  return it == files.end() ? 0 : it->second;
}

// The size of an item in address units, as the line program counts it.
template <typename R, typename Instr>
std::uint64_t lineItemSize(const translator::assembler::AsConfig<R>& config,
                           const translator::assembler::OpCode<Instr>& item) {
  struct DataUnit {
    std::int64_t dataSize;
  };
  return translator::assembler::sizeofOpCodes(
      DataUnit{config.dataSize.unBitSize}, [](std::uint64_t n) { return n; },
      [&config](std::int64_t n) { return n * config.opcodeMultiplies; }, item);
}

// The instructions of one code fragment, from the initial generator state.
template <typename R, typename Instr>
std::vector<LineInstruction> fragmentProgram(
    const translator::assembler::AsConfig<R>& config, const FileMap& files,
    const translator::assembler::Fragment<translator::assembler::OpCode<Instr>>& fragment) {
  namespace a = translator::assembler;
  std::vector<LineInstruction> out{
      StartProgramFragment{},
      SetAddress<translator::RelSymbol>{line_program_detail::fragmentStart<Instr>(fragment)}};
  WriteState state;
  for (const auto& item : fragment.fragmentNodes) {
    const std::uint64_t size = lineItemSize(config, item);
    if (size == 0)
      continue;
    const a::Node<Instr>& node = a::sNode(item);
    const common::Pos<> position = a::nodePosition(node);
    const auto& p = state._wsLNState;
    LNState<std::uint64_t> row = p;
    row._smAddress = p._smAddress + state._wsAccAddress;
    row._smFile = FileNo{fileNumber(files, position.posFile)};
    row._smLine = position.posLine;
    row._smColumn = position.posCol;
    row._smIAttr = a::nodeAttr(node);
    rowInstructions(out, config.dwarfConfig, row, p);
    row._smBasicBlock = false;
    row._smPrologueEnd = false;
    row._smEpilogueBegin = false;
    row._smDiscriminator = 0;
    state = WriteState{row, size};
  }
  // No advance before the end: the end-of-sequence row stays at the last
  // row's address, which the sequence's range takes in, so that the range
  // never reaches into the code placed after the fragment.
  out.push_back(EndSequence{});
  return out;
}

} // namespace vornale::file::dwarf
