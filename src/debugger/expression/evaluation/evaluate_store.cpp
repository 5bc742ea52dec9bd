/*
 * Carries out assignments on the program being debugged, writing a reduced operand to a variable,
 * a bit-field or a plain address. reduceStore tries these three targets in turn. Whole values at
 * one address go through storeValue, and variables held in pieces go through writePieces, which
 * hands each memory piece back to storeValue. A bit-field is read, merged and written back so that
 * its neighbours keep their bits. A store that succeeds yields a tree for the assigned value, so
 * the assignment can itself be used as an operand.
 */
#include "debugger/expression/evaluation/evaluate_store.hpp"

#include "common/coercion.hpp"
#include "common/overloaded.hpp"
#include "common/util.hpp"
#include "debugger/expression/evaluation/evaluate_bit_field.hpp"
#include "debugger/expression/evaluation/evaluate_fold.hpp"
#include "debugger/expression/evaluation/evaluate_variable_location.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <algorithm>
#include <utility>
#include <variant>

namespace vornale::debugger::expression {
namespace {

namespace c = translator::compiler;
namespace dwarf = file::dwarf;
namespace il = translator::compiler::il;
using translator::target::nut::Reg;

// Records assigned to pieces are carried in one 64-bit pattern.
constexpr std::size_t maxPiecedRecordUnits = 8;

bool isRecord(const DQT& type) {
  const auto& part = c::typePart(type);
  return std::holds_alternative<c::Struct>(part) || std::holds_alternative<c::Union>(part) ||
         std::holds_alternative<c::Class>(part);
}

// The signed type of a piece of `bits` bits: its own width, with the
// integer kind of the next standard width, so that odd widths (3, 5, 6 or
// 7 units) are written in full.
DQT pieceType(std::int64_t bits) {
  using K = translator::clang::IntegerKind;
  // A piece of 3 units becomes a signed type of 24 bits with the kind IntegerInt.
  const K kind = bits <= 8    ? K::IntegerSChar
                 : bits <= 16 ? K::IntegerShort
                 : bits <= 32 ? K::IntegerInt
                              : K::IntegerLongLong;
  return DQT({{}, c::Signed{common::BitSize{bits}, kind, std::nullopt}, InternalQT{}});
}

// The low bits of the remaining value as the piece's value, and what is
// left above them.
std::pair<IntegralValue<Reg, DQT>, std::int64_t> splitPiece(std::int64_t size,
                                                            std::int64_t remaining) {
  // size must be above 0, which writePiece makes sure of. For 0x1234 and a size of 1, the piece
  // gets 0x34 and 0x12 is left.
  const std::int64_t bits = 8 * size;
  // Shifting by 64 or more is undefined, so what is left is given directly as the sign: -1 for a
  // negative number, otherwise 0.
  if (bits >= 64)
    return {IntegralValue<Reg, DQT>{std::nullopt, pieceType(bits), remaining},
            remaining < 0 ? -1 : 0};
  // Masked as unsigned, then sign-extended to fit the signed piece type: a low byte of 0xFE
  // becomes -2. The right shift of the signed number keeps its sign, so pieces beyond the value's
  // own width are filled with its sign bits.
  const std::uint64_t low = common::toUnsigned(remaining) & ((std::uint64_t{1} << bits) - 1);
  return {
      IntegralValue<Reg, DQT>{std::nullopt, pieceType(bits),
                              common::signExtend(static_cast<int>(bits), common::toSigned(low))},
      remaining >> bits};
}

// The byte order memory pieces are written in: the variable's own where it
// differs from the target's.
std::optional<Endian> byteOrderOverride(Endian target, std::optional<Endian> own) {
  // An empty result leaves the choice to the target's order.
  if (!own || *own == target)
    return std::nullopt;
  return own;
}

// Writes the low end of the remaining bits to one piece and returns what the next piece has to
// take. The caller must pass that result on, or later pieces would repeat the same bits.
std::expected<std::int64_t, std::string> writePiece(const EvaluatorValues& values,
                                                    std::optional<Endian> order,
                                                    const dwarf::DLoc<Reg, DQT>& piece,
                                                    std::int64_t remaining) {
  const auto size = std::visit([](const auto& p) { return p.size; }, piece);
  // An empty piece takes no bits, so the remaining value goes on unchanged.
  if (size <= 0)
    return remaining;
  const auto [pieceValue, rest] = splitPiece(size, remaining);
  if (const auto* inRegister = std::get_if<dwarf::LocReg<Reg>>(&piece)) {
    const auto view = currentViewOrFailure(values);
    if (!view)
      return std::unexpected(view.error());
    const auto written = view->get().setRegisterValue(
        frame::ViewRegisterArgument{inRegister->reg, std::nullopt}, pieceValue);
    if (!written)
      return std::unexpected(written.error());
    return rest;
  }
  const auto& inMemory = std::get<dwarf::LocMem<Reg, DQT>>(piece);
  // The piece's own type is passed, not the variable's, so exactly the piece's units are written.
  const auto written =
      storeValue(values, pieceValue.type, order,
                 values.valueAssembleModule.get().toDataAddress(inMemory.address), pieceValue);
  if (!written)
    return std::unexpected(written.error());
  return rest;
}

// The units of a pattern: each unit holds one byte of it, 0 to 255, so
// that a read joins them back into the same pattern.
std::vector<std::uint64_t> unitsOf(const ValueAssembleModule& assembler, std::int64_t count,
                                   std::optional<Endian> order, std::int64_t pattern) {
  std::vector<std::uint64_t> units;
  // The split gives signed numbers; the mask turns a byte of -1 into 0xFF.
  for (const std::int64_t byte : assembler.splitValueBytes(count, order, pattern))
    units.push_back(common::toUnsigned(byte) & 0xFF);
  return units;
}

// An empty result means that the target is no variable leaf and the next kind of target may be
// tried. Once it is a variable, each failure is final.
ReductionOutcome storeToVariable(const StoreServices& services, const DQT& type,
                                 const ExpressionTree& target, const ExpressionTree& operand) {
  const auto& values = services.pointer.values;
  const auto* attr = leafAttribute<VariableAttribute>(target, il::NodeLabel::RefVar);
  const auto* entry =
      attr ? std::get_if<dwarf::DIE_Variable<dwarf::RefDIE>>(&attr->var.ndie.second) : nullptr;
  if (!entry)
    return std::nullopt;
  // The operand is evaluated before the location is worked out, so its failure is the one reported
  // and nothing has been written by then.
  const auto value = services.operandValue(operand);
  if (!value)
    return std::unexpected(value.error());
  const auto location = varLocation(values, services.pointer.registers, target);
  if (!location)
    return std::unexpected(location.error());
  const auto written = std::visit(
      common::overloaded{
          [&](const dwarf::ResultValue<Reg, DQT>& at) {
            return storeValue(values, type, entry->_variable_endianity,
                              values.valueAssembleModule.get().toDataAddress(at.value), *value);
          },
          [&](const dwarf::ResultLocation<Reg, DQT>& pieces) {
            return writePieces(values, type, entry->_variable_endianity, pieces.pieces, *value);
          },
      },
      *location);
  if (!written)
    return std::unexpected(written.error());
  return operand;
}

// Reads the unit, replaces the field's bits and writes the unit back. With an old unit of 0xF5,
// offset 4, width 3 and a new value of 2, the mask is 7, clearing 0x70 leaves 0x85, and setting
// 0x20 gives 0xA5.
ReductionOutcome storeToBitField(const StoreServices& services, const DQT& type,
                                 const ExpressionTree& target, const ExpressionTree& operand) {
  const auto* field = leafAttribute<il::AttrAddressField<DQT>>(target, il::NodeLabel::LoadAddress);
  if (!field)
    return std::nullopt;
  // Only a number can be merged into the unit: anything else would be
  // written over the neighbouring bits.
  const auto n = integerConstant(operand);
  if (!n)
    return std::unexpected(services.pointer.evaluationFailure());
  const auto& values = services.pointer.values;
  // Read with no order of its own, like the write below. The two have to agree, or the merged bits
  // would land in other bytes.
  const auto read = readTypedMemory(values, type, std::nullopt, field->address);
  if (!read)
    return std::unexpected(read.error());
  const auto old = integerConstant(*read);
  if (!old)
    return std::unexpected(services.pointer.evaluationFailure());
  const auto view = currentViewOrFailure(values);
  if (!view)
    return std::unexpected(view.error());
  const std::int64_t width = field->size.unBitSize;
  // A shift by 64 is undefined, so a full-width field gets all ones directly. A width of 0 or less
  // gives an empty mask, and the unit is written back with its old bits.
  const std::uint64_t mask = width >= 64  ? ~std::uint64_t{0}
                             : width <= 0 ? 0
                                          : (std::uint64_t{1} << width) - 1;
  const std::uint64_t fieldValue = common::toUnsigned(*n) & mask;
  const std::int64_t offset = field->offset;
  // An offset outside 0 to 63 would make the shift undefined. It gives 0 for mask and value alike,
  // so no bit of the unit changes.
  const auto shifted = [offset](std::uint64_t bits) {
    return offset < 0 || offset >= 64 ? std::uint64_t{0} : bits << offset;
  };
  const std::uint64_t word = (common::toUnsigned(*old) & ~shifted(mask)) | shifted(fieldValue);
  const ValueAssembleModule& assembler = values.valueAssembleModule.get();
  const auto units =
      unitsOf(assembler, static_cast<std::int64_t>(assembler.typeLookup.get().sizeOf(type)),
              std::nullopt, common::toSigned(word));
  if (const auto written = view->get().writeMemory(field->address, units); !written)
    return std::unexpected(written.error());
  // The result is what the field now holds, not the operand: storing 9 in an unsigned 3-bit field
  // yields 9 & 7 = 1, and storing 7 in a signed one yields -1.
  return il::pattern::LoadConst<ExpressionAttribute>(
      type, translator::expr::Value{signExtendBitField(type, width, common::toSigned(fieldValue))});
}

// staticAddress accepts bit-field addresses too, so this would overwrite the whole unit if it were
// tried before storeToBitField.
ReductionOutcome storeToAddress(const StoreServices& services, const DQT& type,
                                const ExpressionTree& target, const ExpressionTree& operand) {
  const auto& values = services.pointer.values;
  const auto address = staticAddress(values.valueAssembleModule.get(), target);
  if (!address)
    return std::nullopt;
  const auto value = services.operandValue(operand);
  if (!value)
    return std::unexpected(value.error());
  if (const auto written = storeValue(values, type, std::nullopt, *address, *value); !written)
    return std::unexpected(written.error());
  return operand;
}

} // namespace

// A record's units are written as they stand, and neither the type's size nor the order plays a
// part. Any other value is split into as many units as the type has, with a value that has no raw
// bits written as 0.
std::expected<void, std::string> storeValue(const EvaluatorValues& values, const DQT& type,
                                            std::optional<Endian> order, const FullAddress& address,
                                            const NutValue& value) {
  const auto view = currentViewOrFailure(values);
  if (!view)
    return std::unexpected(view.error());
  if (const auto* record = std::get_if<RecordValue<DQT>>(&value))
    return view->get().writeMemory(address, record->words);
  const ValueAssembleModule& assembler = values.valueAssembleModule.get();
  const auto size = static_cast<std::int64_t>(assembler.typeLookup.get().sizeOf(type));
  return view->get().writeMemory(
      address, unitsOf(assembler, size, order, common::toSigned(rawValueBits(value).value_or(0))));
}

// Takes the value apart from its least significant end, one piece at a time. An empty list writes
// nothing and succeeds. The first failure ends the loop, and pieces written before it keep their
// new contents.
std::expected<void, std::string> writePieces(const EvaluatorValues& values, const DQT& type,
                                             std::optional<Endian> own,
                                             const LocationPieces& pieces, const NutValue& value) {
  std::int64_t remaining = 0;
  if (isRecord(type)) {
    const auto* record = std::get_if<RecordValue<DQT>>(&value);
    if (!record)
      return std::unexpected(std::string("internal problem with struct assign"));
    // Checked before the units are joined, because a 64-bit pattern has room for 8 bytes and no
    // more.
    if (record->words.size() > maxPiecedRecordUnits)
      return std::unexpected(
          std::string("cannot assign a record of more than 8 bytes to a variable held in pieces"));
    remaining = values.valueAssembleModule.get().combineValueBytes(std::nullopt, record->words);
  } else {
    remaining = common::toSigned(rawValueBits(value).value_or(0));
  }
  // The mirror of the read: the least significant bits go first, to the
  // piece that the read takes last.
  LocationPieces ordered = pieces;
  // With the most significant piece listed first, 0x1234 for pieces at 0x138 and 0x139 sends 0x34
  // to 0x139 first and then 0x12 to 0x138.
  if (mostSignificantFirst(own.value_or(values.endian)))
    std::reverse(ordered.begin(), ordered.end());
  // The order of the pieces is settled above; this one applies to the bytes inside each memory
  // piece.
  const std::optional<Endian> order = byteOrderOverride(values.endian, own);
  for (const auto& piece : ordered) {
    const auto rest = writePiece(values, order, piece, remaining);
    if (!rest)
      return std::unexpected(rest.error());
    remaining = *rest;
  }
  return {};
}

// The three attempts return an optional that holds either a tree or an error, and the tests below
// ask only whether it is filled. An error therefore ends the search just as a success does, and an
// empty result from all three leaves the store unreduced.
ReductionOutcome reduceStore(const StoreServices& services, const ExpressionTree& tree) {
  const auto node = il::matchStore(tree);
  if (!node)
    return std::nullopt;
  const auto& [type, target, operand] = *node;
  if (auto stored = storeToVariable(services, type, target, operand))
    return stored;
  // Must stay ahead of storeToAddress, which would take a bit-field's address for a plain one.
  if (auto stored = storeToBitField(services, type, target, operand))
    return stored;
  return storeToAddress(services, type, target, operand);
}

} // namespace vornale::debugger::expression
