// Records, unions and arrays shown member by member and element by
// element: the walk along the C type that cuts the object's units, and the
// labels of members and elements.

#include "debugger/expression/display/value_display_internal.hpp"

#include "common/coercion.hpp"
#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "translator/compiler/type.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <variant>

namespace vornale::debugger::expression {
namespace {

namespace c = translator::compiler;
using common::options::Interpreter;
using translator::target::nut::Reg;

using IndexPath = std::vector<common::Integer>;
using Units = std::span<const std::uint64_t>;
// Shows one scalar leaf at its index path.
using LeafDisplay = std::function<NutShownValue(const IndexPath&, const NutValue&)>;

// Bounds that keep a display of any debugging information finite: records
// that contain themselves, or members that share their units ever again,
// would otherwise nest or multiply without end. What lies beyond shows as
// "N/A".
constexpr std::size_t deepestNesting = 1000;
// 131072 parts. The count runs over the whole walk, so it limits breadth, which the nesting bound
// alone does not: records that stay shallow could still multiply.
constexpr std::size_t mostShownParts = std::size_t{1} << 17;

// Leaves are made only for scalar kinds, so a compound here is an internal error. The result
// refers into the argument; callers pass a temporary and must copy what they need within the same
// expression.
const NutShownScalar& shownScalarOf(const NutShownValue& shown) {
  const auto* scalar = std::get_if<NutShownScalar>(&shown);
  if (!scalar)
    common::internalError("Debugger/Expression/Display: a leaf value shown as a compound");
  return *scalar;
}

// Only a literal number counts. An offset that is still a symbolic expression gives nothing, and
// callers show the member as "N/A".
std::optional<std::int64_t> plainNumber(const translator::expr::Expr& expression) {
  if (const auto* number = expression.get<translator::expr::Value>())
    return number->value;
  return std::nullopt;
}

// Clamped because asking a span for more elements than it has is undefined; an object with too few
// units yields a shorter view.
Units firstUnits(Units units, std::uint64_t count) {
  return units.first(static_cast<std::size_t>(std::min<std::uint64_t>(count, units.size())));
}

// The storage unit's value with the bit-field's bits cut out and, for a
// signed member, sign-extended; nothing when the bit offset is no plain
// number or negative.
std::optional<std::int64_t> bitFieldValue(std::int64_t unit, std::int64_t width,
                                          const translator::expr::Expr& bitOffset,
                                          const DQT& memberType) {
  const auto offset = plainNumber(bitOffset);
  if (!offset || *offset < 0)
    return std::nullopt;
  // A shift by 64 or more is undefined, so it is replaced by what an arithmetic shift would
  // converge to: all sign bits. For example, unit 180 (binary 10110100) at offset 2 shifts to 45
  // (101101).
  const std::int64_t shifted = *offset >= 64 ? (unit < 0 ? -1 : 0) : unit >> *offset;
  const std::uint64_t mask = width >= 64  ? ~std::uint64_t{0}
                             : width <= 0 ? 0
                                          : (std::uint64_t{1} << width) - 1;
  // Continuing with width 3, the mask is 7 and 45 & 7 = 5 (101). A width of zero or less has an
  // empty mask and gives 0.
  std::uint64_t field = common::toUnsigned(shifted) & mask;
  const auto part = c::typePart(memberType);
  const bool signedKind =
      std::holds_alternative<c::Signed>(part) || std::holds_alternative<c::Float>(part);
  // If the field's top bit is set in a signed member, the bits above it are filled: 5 | ~7 reads
  // back as -3, while an unsigned member keeps 5. The width tests keep the shift count in range
  // and skip full-width fields, which have nothing to extend.
  if (signedKind && width >= 1 && width < 64 && (field >> (width - 1)) & 1)
    field |= ~mask;
  return common::toSigned(field);
}

// One walk serves one showAggregate call, as the part count builds up over its lifetime. Control
// alternates between visit, which admits a part and splits scalars from compounds, and aggregate,
// which descends through record or elements back into visit. The units narrow on the way down, and
// no memory is read to cut them.
class CompoundWalk {
public:
  explicit CompoundWalk(const DisplayContext& context) : context_(context) {}

  // A value of any type at the index path, shown under the name.
  NutShownValue visit(const IndexPath& path, const std::optional<std::string>& name,
                      const LeafDisplay& leaf, const DQT& type, Units units, std::size_t depth) {
    // Scalars and compounds alike use up one part, checked before any work is done. A refused part
    // still takes its place among its siblings as "N/A".
    if (!admitPart())
      return unavailableShown();
    if (isScalarKind(c::typePart(type)))
      return scalar(path, leaf, type, units);
    // The leaf display is not passed down, since record and elements each make their own; the path
    // is, so that indexes of nested arrays add up.
    return aggregate(path, name, type, units, depth);
  }

  NutShownValue aggregate(const IndexPath& path, const std::optional<std::string>& name,
                          const DQT& type, Units units, std::size_t depth) {
    if (depth >= deepestNesting)
      return unavailableShown();
    // The layout is asked for first, so whatever has one is shown as a record or union, and only
    // then is the type tried as an array.
    if (const auto layout = context_.layoutOf(type))
      return record(name, type, *layout, units, depth);
    const auto part = c::typePart(type);
    if (const auto* array = std::get_if<c::Array<TypeAnnotation>>(&part))
      return elements(path, name, type, *array, units, depth);
    // A record that the debugging information does not describe.
    return unavailableShown();
  }

private:
  static bool isScalarKind(const c::XType<TypeAnnotation>& part) {
    // Kinds not listed go to aggregate, which answers "N/A" for those that are neither laid out
    // nor arrays.
    return std::visit(common::overloaded{
                          [](const c::Signed&) { return true; },
                          [](const c::Unsigned&) { return true; },
                          [](const c::Float&) { return true; },
                          [](const c::Bool&) { return true; },
                          [](const c::Pointer<TypeAnnotation>&) { return true; },
                          [](const c::Reference<TypeAnnotation>&) { return true; },
                          [](const c::Enum<TypeAnnotation>&) { return true; },
                          [](const auto&) { return false; },
                      },
                      part);
  }

  bool admitPart() {
    if (shownParts_ >= mostShownParts)
      return false;
    ++shownParts_;
    return true;
  }

  NutShownValue scalar(const IndexPath& path, const LeafDisplay& leaf, const DQT& type,
                       Units units) const {
    // The units may run on past this value to the end of the enclosing object, so they are cut to
    // the type's size first.
    const Units own = firstUnits(units, context_.typeLookup.get().sizeOf(type));
    const ValueAssembleModule& assembler = context_.assembler.get();
    const std::int64_t raw = assembler.combineValueBytes(
        std::nullopt, std::vector<std::uint64_t>(own.begin(), own.end()));
    const auto value = assembler.makeValue(type, raw);
    if (!value)
      return unavailableShown();
    return leaf(path, *value);
  }

  // The view moves forward by the difference between neighbouring offsets: members at 0, 4 and 8
  // advance it by 0, 4 and 4. Union members share one offset, so the view stays put and each reads
  // the same units. An offset beyond the object leaves an empty view.
  NutShownValue record(const std::optional<std::string>& name, const DQT& type,
                       const c::RecordLayout<DQT>& layout, Units units, std::size_t depth) {
    std::vector<NutShownValue> children;
    std::int64_t previous = 0;
    Units current = units;
    for (const auto& [index, member] : layout.topLayout.fdrMap) {
      const auto offset = plainNumber(member.fieldOffset);
      // Skipping leaves both the previous offset and the view untouched, so the next member with a
      // plain offset is still measured from the last known one.
      if (!offset) {
        children.push_back(unavailableShown());
        continue;
      }
      // The difference of two offsets of any sign, without signed overflow.
      if (*offset > previous)
        current = current.subspan(static_cast<std::size_t>(std::min<std::uint64_t>(
            common::toUnsigned(*offset) - common::toUnsigned(previous), current.size())));
      previous = *offset;
      const c::Field<DQT>& field = member.fieldDefinition;
      // The path starts empty because indexes inside a member count from that member. All
      // remaining units are passed on; scalars and arrays of constant size cut their own share.
      children.push_back(
          visit({}, field.fieldName, memberDisplay(member), field.fieldType, current, depth + 1));
    }
    return NutShownCompound{type, name, std::move(children)};
  }

  NutShownValue elements(const IndexPath& path, const std::optional<std::string>& name,
                         const DQT& type, const c::Array<TypeAnnotation>& array, Units units,
                         std::size_t depth) {
    const DQT& element = *array.element;
    const std::uint64_t size = context_.typeLookup.get().sizeOf(element);
    // A zero step would keep the loop below from ever advancing.
    if (size == 0)
      return unavailableShown();
    Units own = units;
    // Dividing instead of multiplying avoids overflow for huge counts. With 10 units and elements
    // of size 4, a count of 2 takes 8 units, while a count of 5 exceeds 10 / 4 = 2 and takes all
    // 10, leaving the third element just 2 units. An array without a constant size also takes all
    // that is left.
    if (const auto* count = std::get_if<c::ArraySizeConst>(&array.size))
      own = count->elementCount > units.size() / size
                ? units
                : firstUnits(units, size * count->elementCount);
    std::vector<NutShownValue> children;
    IndexPath elementPath = path;
    // Adds this array's own index to a copy of the outer path, so the innermost index is always
    // last and the caller's path stays unchanged.
    elementPath.emplace_back(0);
    const LeafDisplay leaf = elementDisplay();
    for (std::size_t at = 0; at < own.size(); at += size) {
      children.push_back(
          visit(elementPath, name, leaf, element, firstUnits(own.subspan(at), size), depth + 1));
      ++elementPath.back();
    }
    return NutShownCompound{type, name, std::move(children)};
  }

  LeafDisplay memberDisplay(const c::FieldDesc<DQT>& member) const {
    // The member is held by reference, which is enough because the display runs while record still
    // holds the layout and is not kept in the tree.
    return [this, &member](const IndexPath&, const NutValue& value) -> NutShownValue {
      const c::Field<DQT>& field = member.fieldDefinition;
      NutValue shown = value;
      std::string width;
      const auto* integral = std::get_if<IntegralValue<Reg, DQT>>(&value);
      // A bit-field is cut only out of an integer value; a bit offset that is no plain number
      // makes this one member "N/A".
      if (field.fieldBitfield && integral) {
        const std::int64_t bits = field.fieldBitfield->bitfieldSize.unBitSize;
        const auto extracted =
            bitFieldValue(integral->integer, bits, member.bitfieldOffset, field.fieldType);
        if (!extracted)
          return unavailableShown();
        shown = IntegralValue<Reg, DQT>{integral->fromRegister, integral->type, *extracted};
        width = ":" + std::to_string(bits);
      }
      const auto text = shownScalarOf(showWithin(context_, shown)).shownText;
      // This closure stays in the tree after the walk has ended, so it owns its label and text. A
      // 3-bit member named flags whose type shows as "int" is labelled "int flags:3 = ".
      return NutShownScalar{
          field.fieldType, shown, field.fieldName,
          [label = common::show(field.fieldType) + " " + field.fieldName + width + " = ",
           text](Interpreter interpreter) { return label + text(interpreter); }};
    };
  }

  LeafDisplay elementDisplay() const {
    return [this](const IndexPath& path, const NutValue& value) -> NutShownValue {
      const auto text = shownScalarOf(showWithin(context_, value)).shownText;
      std::string label = " = ";
      // Labels grow by prepending, so the path is read from its end: for the path 1, 2 the label
      // goes from " = " to "[2] = " to "[1][2] = ".
      for (auto index = path.rbegin(); index != path.rend(); ++index)
        label = indexLabel(*index, label);
      return NutShownScalar{valueType(value), value, std::nullopt,
                            [label = std::move(label), text](Interpreter interpreter) {
                              return label + text(interpreter);
                            }};
    };
  }

  const DisplayContext& context_;
  // Never reset or lowered during a walk, so leaving a compound gives no parts back.
  std::size_t shownParts_ = 0;
};

} // namespace

std::string indexLabel(const common::Integer& index, std::string_view text) {
  return "[" + index.get_str() + "]" + std::string(text);
}

// Enters through aggregate and not visit, so the outermost object uses up no part. It starts with
// an empty path, no name and depth 0.
NutShownValue showAggregate(const DisplayContext& context, const DQT& type,
                            const std::vector<std::uint64_t>& units) {
  return CompoundWalk(context).aggregate({}, std::nullopt, type, units, 0);
}

} // namespace vornale::debugger::expression
