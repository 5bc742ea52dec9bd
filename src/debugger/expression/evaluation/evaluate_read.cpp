/*
 * Turns reads of the program's data into leaves of the expression tree or into finished values.
 * Both reduceDereference and variableValue can lead to derefVariable, which asks for the
 * variable's location and then picks readTypedMemory for a single address or readPieces for a list
 * of register and memory pieces. An operand that already stands for an address skips the variable
 * path and goes through staticAddress to readTypedMemory. Nothing is kept between calls: the view,
 * the byte order and the assembler come from the EvaluatorValues handed in, and a failed read
 * travels back as text.
 */
#include "debugger/expression/evaluation/evaluate_read.hpp"

#include "common/coercion.hpp"
#include "common/show.hpp"
#include "debugger/expression/evaluation/evaluate_bit_field.hpp"
#include "debugger/expression/evaluation/evaluate_variable_location.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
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
using TreeOutcome = std::expected<ExpressionTree, std::string>;

// Types whose units are joined into one number, pointers, references and enums included. A type in
// neither this set nor isAggregate's, such as void, is refused by readTypedMemory.
bool isScalar(const c::XType<TypeAnnotation>& part) {
  return std::holds_alternative<c::Signed>(part) || std::holds_alternative<c::Unsigned>(part) ||
         std::holds_alternative<c::Float>(part) || std::holds_alternative<c::Bool>(part) ||
         std::holds_alternative<c::Pointer<TypeAnnotation>>(part) ||
         std::holds_alternative<c::Reference<TypeAnnotation>>(part) ||
         std::holds_alternative<c::Enum<TypeAnnotation>>(part);
}

// Types whose contents stay a list of units, so the byte order given to readTypedMemory has no
// effect on them.
bool isAggregate(const c::XType<TypeAnnotation>& part) {
  return std::holds_alternative<c::Array<TypeAnnotation>>(part) ||
         std::holds_alternative<c::Struct>(part) || std::holds_alternative<c::Union>(part) ||
         std::holds_alternative<c::Class>(part);
}

TreeOutcome fromLeaf(std::expected<ConstantLeaf, std::string> leaf) {
  if (!leaf)
    return std::unexpected(std::move(leaf.error()));
  return ExpressionTree(std::move(*leaf));
}

// One piece's bits put below the pieces read before it.
std::expected<std::uint64_t, std::string> readPiece(const EvaluatorValues& values,
                                                    std::optional<Endian> own,
                                                    const dwarf::DLoc<Reg, DQT>& piece,
                                                    std::uint64_t accumulated) {
  const auto view = currentViewOrFailure(values);
  if (!view)
    return std::unexpected(view.error());
  const ValueAssembleModule& assembler = values.valueAssembleModule.get();
  std::int64_t size = 0;
  std::uint64_t bits = 0;
  if (const auto* inRegister = std::get_if<dwarf::LocReg<Reg>>(&piece)) {
    size = inRegister->size;
    const auto value =
        view->get().registerValue(frame::ViewRegisterArgument{inRegister->reg, std::nullopt});
    if (!value)
      return std::unexpected(value.error());
    // A register value without raw bits counts as 0 and still takes up the piece's full width in
    // the result.
    bits = rawValueBits(*value).value_or(0);
  } else {
    const auto& inMemory = std::get<dwarf::LocMem<Reg, DQT>>(piece);
    size = inMemory.size;
    const auto units = view->get().readMemory(assembler.toDataAddress(inMemory.address), size);
    if (!units)
      return std::unexpected(units.error());
    // objectBytes cuts each unit to its low byte before the join, so a unit of 0xFF76 counts as
    // 0x76.
    bits = common::toUnsigned(assembler.combineValueBytes(own, objectBytes(std::move(*units))));
  }
  const std::int64_t width = 8 * std::max<std::int64_t>(size, 0);
  // Shifting a 64-bit number by 64 or more is undefined. A piece this wide fills the whole result
  // anyway, so what was read before it is dropped.
  if (width >= 64)
    return bits;
  // With 0x12 accumulated, a one-unit piece of 0x34 has width 8 and gives (0x12 << 8) | 0x34 =
  // 0x1234. The mask removes what lies above the piece: a register holding 0xABCDEF adds 0xCDEF
  // for a piece of 2 units. A width of 0 leaves the accumulated bits as they were.
  return (accumulated << width) | (bits & ((std::uint64_t{1} << width) - 1));
}

} // namespace

// The number of units follows from the type alone. For a bit-field address the whole unit is
// therefore read here, and reduceDereference has the field cut out afterwards.
TreeOutcome readTypedMemory(const EvaluatorValues& values, const DQT& type,
                            std::optional<Endian> order, const FullAddress& address) {
  const auto view = currentViewOrFailure(values);
  if (!view)
    return std::unexpected(view.error());
  const ValueAssembleModule& assembler = values.valueAssembleModule.get();
  const auto size = static_cast<std::int64_t>(assembler.typeLookup.get().sizeOf(type));
  const auto units = view->get().readMemory(address, size);
  if (!units)
    return std::unexpected(units.error());
  const std::vector<std::uint64_t> bytes = objectBytes(*units);
  const auto& part = c::typePart(type);
  // For a 4-unit int, the units 00 00 12 34 give 0x1234 with the most significant byte first and
  // 0x34120000 with the least significant first.
  if (isScalar(part))
    return fromLeaf(assembler.newValue(type, assembler.combineValueBytes(order, bytes)));
  if (isAggregate(part))
    return il::pattern::LoadRecord<ExpressionAttribute>(type, bytes);
  return std::unexpected("cannot read from memory using type: " + common::show(type));
}

// Each step shifts the earlier bits up, so the piece with the most significant bits has to be read
// first. Pieces holding 0x12 and 0x34 give 0x1234 in the listed order and 0x3412 when reversed. An
// empty list asks for no view and yields 0, even without a core.
TreeOutcome readPieces(const EvaluatorValues& values, const DQT& type, std::optional<Endian> own,
                       const LocationPieces& pieces) {
  LocationPieces ordered = pieces;
  if (!mostSignificantFirst(own.value_or(values.endian)))
    std::reverse(ordered.begin(), ordered.end());
  std::uint64_t accumulated = 0;
  for (const auto& piece : ordered) {
    const auto next = readPiece(values, own, piece, accumulated);
    if (!next)
      return std::unexpected(next.error());
    accumulated = *next;
  }
  return fromLeaf(values.valueAssembleModule.get().newValue(type, common::toSigned(accumulated)));
}

// The form of the location decides how to read: one address is read as memory of the type, a list
// of pieces is joined. Both ways get the variable's own byte order, which may be absent. The leaf
// must be a RefVar; reduceDereference checks that label and variableValue builds such a leaf
// itself.
TreeOutcome derefVariable(const EvaluatorValues& values, const RegisterOperations& registers,
                          const DQT& type, const ExpressionTree& variable) {
  const auto* attr = leafAttribute<VariableAttribute>(variable, il::NodeLabel::RefVar);
  const auto* entry =
      attr ? std::get_if<dwarf::DIE_Variable<dwarf::RefDIE>>(&attr->var.ndie.second) : nullptr;
  // entry is dereferenced further down, so control must not come back from this call.
  if (!entry)
    evaluateInternalError("derefVariable: not a variable reference");
  const auto location = varLocation(values, registers, variable);
  if (!location)
    return std::unexpected(location.error());
  if (const auto* at = std::get_if<dwarf::ResultValue<Reg, DQT>>(&*location))
    return readTypedMemory(values, type, entry->_variable_endianity,
                           values.valueAssembleModule.get().toDataAddress(at->value));
  return readPieces(values, type, entry->_variable_endianity,
                    std::get<dwarf::ResultLocation<Reg, DQT>>(*location).pieces);
}

// The offset and width of a bit-field are not part of the result. A caller that needs the field
// has to look at the operand again, as reduceDereference does by passing it to loadBitField.
std::optional<FullAddress> staticAddress(const ValueAssembleModule& values,
                                         const ExpressionTree& operand) {
  if (const auto* address =
          leafAttribute<il::AttrAddress<DQT>>(operand, il::NodeLabel::LoadAddress))
    return address->address;
  if (const auto* field =
          leafAttribute<il::AttrAddressField<DQT>>(operand, il::NodeLabel::LoadAddress))
    return field->address;
  // A floating constant holds no integer Value and so falls through to the empty result.
  if (const auto* constant = leafAttribute<il::AttrExpr<DQT>>(operand, il::NodeLabel::LoadConst))
    if (const auto* number = constant->value.get<translator::expr::Value>())
      return values.toDataAddress(
          IntegralValue<Reg, DQT>{std::nullopt, constant->type, number->value});
  return std::nullopt;
}

// The failure text is built only when the operand is neither a static address nor a variable leaf.
// A variable whose address cannot be given, such as one held in a register, reports the error from
// varAddress instead.
std::expected<FullAddress, std::string>
operandAddress(const EvaluatorValues& values, const RegisterOperations& registers,
               const ExpressionTree& operand, const std::function<std::string()>& failure) {
  if (const auto address = staticAddress(values.valueAssembleModule.get(), operand))
    return *address;
  if (!leafAttribute<VariableAttribute>(operand, il::NodeLabel::RefVar))
    return std::unexpected(failure());
  const auto address = varAddress(values, registers, operand);
  if (!address)
    return std::unexpected(address.error());
  return std::get<AddressValue<DQT>>(*address).address;
}

// An empty result means that this reduction does not apply to the tree; an error means that it
// applied and the read failed. The two must stay distinct, or a failed read would look like a node
// left for another rule.
ReductionOutcome reduceDereference(const EvaluatorValues& values,
                                   const RegisterOperations& registers,
                                   const ExpressionTree& tree) {
  const auto node = il::matchDeref(tree);
  if (!node)
    return std::nullopt;
  const auto& [type, operand] = *node;
  // Variables come first because they are read through their location, which may be registers with
  // no address at all.
  if (leafAttribute<VariableAttribute>(operand, il::NodeLabel::RefVar))
    return derefVariable(values, registers, type, operand);
  const auto address = staticAddress(values.valueAssembleModule.get(), operand);
  if (!address)
    return std::nullopt;
  const auto read = readTypedMemory(values, type, std::nullopt, *address);
  if (!read)
    return read;
  // The operand carries the field's place in the unit. For a unit of 0xF5 with offset 4 and width
  // 3, bits 4 to 6 give 7, or -1 when the type is signed.
  return loadBitField(operand, *read);
}

// Wraps the entry in a RefVar leaf so that derefVariable can read it like a variable met in an
// expression. The debug information is checked before the type, because looking up the type
// dereferences it.
std::expected<NutValue, std::string> variableValue(const EvaluatorValues& values,
                                                   const RegisterOperations& registers,
                                                   const ScopeVariable& variable) {
  const auto& [node, entry] = variable.variable;
  const auto* declared = std::get_if<dwarf::DIE_Variable<dwarf::RefDIE>>(&entry);
  if (!declared)
    evaluateInternalError("variableValue: not a variable entry");
  if (!values.debugInfo)
    return std::unexpected(std::string("no debug info loaded"));
  // Used in messages only, so an entry without a name can still be reported.
  const std::string name = declared->_variable_name.value_or("???");
  const auto type = declared->_variable_type
                        ? kernel::dqtFromRefSafe(*values.debugInfo, *declared->_variable_type)
                        : std::nullopt;
  if (!type)
    return std::unexpected("cannot find type of: " + name);
  // A variable found outside every compile unit has no unit to look its
  // tables up in.
  const dwarf::XDIE<dwarf::RefDIE> unit =
      variable.owner.get().value_or(dwarf::XDIE<dwarf::RefDIE>{dwarf::DIE_NoDIE{}});
  const ExpressionTree leaf = il::pattern::RefVar<ExpressionAttribute>(
      pdqt(*type), il::noRefIdent, kernel::FoundObject{unit, {node.refNode, entry}}, {});
  const auto loaded = derefVariable(values, registers, *type, leaf);
  if (!loaded)
    return std::unexpected(loaded.error());
  // The loaded tree still has to become a value. The first callback gives the address of a
  // variable leaf, the second the failure for a tree that is not a finished value.
  return reducedValue([&](const ExpressionTree& v) { return varAddress(values, registers, v); },
                      values.valueAssembleModule.get(),
                      [&]() -> std::expected<NutValue, std::string> {
                        return std::unexpected("not reduced: " + name);
                      },
                      *loaded);
}

} // namespace vornale::debugger::expression
