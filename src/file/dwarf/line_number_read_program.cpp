#include "common/exception.hpp"
#include "file/dwarf/leb128.hpp"
#include "file/dwarf/line_number_read.hpp"

namespace vornale {
VORNALE_SHARED_VARIANT(, file::dwarf::LineInstr<debugger::FullAddress>);
VORNALE_SHARED_VARIANT_EQUALITY(, file::dwarf::LineInstr<debugger::FullAddress>);
} // namespace vornale

namespace vornale::file::dwarf {
namespace {

using common::ByteReader;
using common::lowInt64;
using common::lowUint64;
using translator::IAttr;
using Instr = LineInstr<debugger::FullAddress>;

// A special opcode's split into operation and line advance. A unit whose
// line_range is 0 cannot be split; the read fails rather than divide.
Instr special(std::uint8_t opcode, const LineProgramParameters& p) {
  if (p.lineRange == 0)
    ByteReader::fail(std::string(lineRangeZeroText));
  const unsigned adjusted = opcode - p.opcodeBase;
  return Special{SpecialOpcode{opcode,
                               p.lineBase + static_cast<std::int64_t>(adjusted % p.lineRange),
                               adjusted / p.lineRange}};
}

// A standard opcode beyond those of DWARF 5: the header says how many
// unsigned LEB128 operands it has; they are skipped.
Instr unknownStandard(ByteReader& in, std::uint8_t opcode, const LineProgramParameters& p) {
  if (opcode > p.standardOpcodeLengths.size())
    common::internalError("readLineProgram: no operand count for standard opcode " +
                          std::to_string(opcode));
  for (unsigned i = 0; i < p.standardOpcodeLengths[opcode - 1]; ++i)
    decodeULEB128(in);
  return Nop{};
}

Instr standard(ByteReader& in, std::uint8_t opcode, const LineProgramParameters& p) {
  switch (opcode) {
  case 1: return Copy{};
  case 2: return AdvancePC{lowUint64(decodeULEB128(in))};
  case 3: return AdvanceLine{lowInt64(decodeSLEB128(in))};
  case 4: return SetFile{FileNo{lowInt64(decodeULEB128(in))}};
  case 5: return SetColumn{lowInt64(decodeULEB128(in))};
  case 6: return NegateStmt{};
  case 7: return SetBasicBlock{};
  case 8: return ConstAddPC{};
  case 9: return FixedAdvancePC{p.readers.readWord16(in)};
  case 10: return SetPrologueEnd{};
  case 11: return SetEpilogueBegin{};
  case 12: return SetIsa{lowUint64(decodeULEB128(in))};
  default: return unknownStandard(in, opcode, p);
  }
}

IAttr instructionAttribute(std::uint8_t number) {
  if (number >= common::enumCount<IAttr>())
    ByteReader::fail("unknown instruction attribute " + std::to_string(number));
  return static_cast<IAttr>(number);
}

// The operation of an extended opcode, read by its own encoding.
Instr extendedOperation(ByteReader& in, std::uint8_t subOpcode, const LineProgramParameters& p) {
  switch (subOpcode) {
  case 1: return EndSequence{};
  case 2: return SetAddress<debugger::FullAddress>{p.makeAddress(p.readers.readAddress(in))};
  case 3: return DefineFile{readFileEntry(in)};
  case 4: return SetDiscriminator{lowUint64(decodeULEB128(in))};
  case setIAttr: return SetIAttr{instructionAttribute(in.getWord8())};
  default: return Nop{};
  }
}

// An extended opcode: its length, the sub-opcode and the operation. The
// length covers the sub-opcode and the operand; what it covers beyond them
// (padding, or the body of an unknown operation) is skipped. An operand
// longer than the length is read whole, and nothing is skipped.
Instr extended(ByteReader& in, const LineProgramParameters& p) {
  const std::int64_t length = lowInt64(decodeULEB128(in));
  const std::uint64_t start = in.bytesRead();
  const std::uint8_t subOpcode = in.getWord8();
  Instr instr = extendedOperation(in, subOpcode, p);
  const std::uint64_t used = in.bytesRead() - start;
  // Wraps in 64 bits: a length above 2^63 is negative and skips nothing.
  in.skip(static_cast<std::int64_t>(static_cast<std::uint64_t>(length) - used));
  return instr;
}

} // namespace

std::vector<Instr> readLineProgram(ByteReader& in, const LineProgramParameters& p) {
  std::vector<Instr> program;
  while (!in.isEmpty()) {
    const std::uint8_t opcode = readWord8(in);
    if (opcode >= p.opcodeBase)
      program.push_back(special(opcode, p));
    else if (opcode == 0)
      program.push_back(extended(in, p));
    else
      program.push_back(standard(in, opcode, p));
  }
  return program;
}

} // namespace vornale::file::dwarf
