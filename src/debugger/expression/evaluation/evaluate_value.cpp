/*
 * Converts between raw target units and typed debugger values. On a read, units are combined into
 * 64 raw bits, which become a scalar according to the type and then either a value or a constant
 * leaf; on a write, a number is split back into units. `valueAssembler` bundles these steps, with
 * one byte order and one address constructor, into a module. `ValueAssemblers` keeps such modules
 * for a program, so that repeated evaluations with the same constructor and byte order reuse them.
 */
#include "debugger/expression/evaluation/evaluate.hpp"

#include "common/bits.hpp"
#include "common/coercion.hpp"
#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "common/util.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <bit>
#include <climits>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::expression {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;

// An address keeps its number and bank and takes the memory kind; any other
// value hands its 64-bit pattern to the target's address constructor.
FullAddress toAddress(const CreateAddress& createAddress, MemoryKind kind, const NutValue& value) {
  // An address value skips the constructor, because passing its number through again would drop
  // the bank: the constructor is called below with none.
  if (const auto* address = std::get_if<AddressValue<DQT>>(&value))
    return FullAddress{address->address._address, kind, address->address._bank};
  const auto bits = rawValueBits(value);
  // Records are the values without a single 64-bit pattern, so reaching this point with one is an
  // error in the debugger and not in the user's expression.
  if (!bits)
    evaluateInternalError("a record value has no address");
  return createAddress(kind, *bits, std::nullopt);
}

std::optional<AddressConverter> addressConverterOf(const AddressConverter& toCode,
                                                   const AddressConverter& toData,
                                                   const DQT& type) {
  const auto& part = c::typePart(type);
  const auto* pointer = std::get_if<c::Pointer<TypeAnnotation>>(&part);
  if (!pointer)
    return std::nullopt;
  // The pointee decides the kind of memory: a pointer to a function leads to code, every other
  // pointer to data. Types that are no pointers get no converter, and their integers stay plain
  // numbers.
  if (std::holds_alternative<c::FunType<TypeAnnotation>>(c::typePart(*pointer->pointee)))
    return toCode;
  return toData;
}

// Cuts a number to the width of its type. With 8 bits, 300 becomes 44, while 0xFF becomes -1 in a
// signed type and 255 in an unsigned one.
std::int64_t normalized(const TypeLookup& lookup, const DQT& type, std::int64_t n) {
  const std::int64_t bits = lookup.typeSize(type);
  // Full-width values return early because shifting a 64-bit one by 64 or more is undefined.
  if (bits >= 64)
    return n;
  // A type of size zero gets an empty mask, so its value is 0 whatever the input.
  const std::uint64_t mask = bits <= 0 ? 0 : (std::uint64_t{1} << bits) - 1;
  const std::int64_t cut = common::toSigned(common::toUnsigned(n) & mask);
  // Just signed integer types are extended. Enums and pointers keep their upper bits clear, so a
  // 32-bit enum with all bits set gives 4294967295.
  if (bits >= 1 && std::holds_alternative<c::Signed>(c::typePart(type)))
    return common::signExtend(static_cast<int>(bits), cut);
  return cut;
}

// A scalar read from raw bits, before it takes the form of a value or a leaf.
using Scalar = std::variant<std::int64_t, float, double>;

std::string unexpectedValueType(const DQT& type) {
  return "unexpected value type: " + common::show(type);
}

// Every type whose typedef layers resolve to `_Bool` reads as 0 or 1, from
// all 64 bits: a typedef of `_Bool` holds a truth value like `_Bool` does.
std::expected<Scalar, std::string> scalarOf(const TypeLookup& lookup, const DQT& type,
                                            std::int64_t raw) {
  using Out = std::expected<Scalar, std::string>;
  const auto& part = c::typePart(type);
  return std::visit(
      common::overloaded{
          [&](const c::Bool&) { return Out(std::int64_t{raw != 0 ? 1 : 0}); },
          [&](const c::Signed&) { return Out(normalized(lookup, type, raw)); },
          [&](const c::Unsigned&) { return Out(normalized(lookup, type, raw)); },
          [&](const c::Enum<TypeAnnotation>&) { return Out(normalized(lookup, type, raw)); },
          [&](const c::Pointer<TypeAnnotation>&) { return Out(normalized(lookup, type, raw)); },
          [&](const c::Float&) {
            // A float's bits are reinterpreted, not converted: raw 0x3F800000 in 32 bits is 1.0f.
            // The cast to 32 bits drops the upper half of the raw number. Other widths have no
            // host type here and give an error.
            switch (lookup.typeSize(type)) {
            case 32: return Out(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
            case 64: return Out(std::bit_cast<double>(raw));
            default: return Out(std::unexpected(unexpectedValueType(type)));
            }
          },
          [&](const auto&) { return Out(std::unexpected(unexpectedValueType(type))); },
      },
      part);
}

NutValue valueOfScalar(const std::optional<AddressConverter>& converter, const DQT& type,
                       const Scalar& scalar) {
  return std::visit(
      common::overloaded{
          [&](std::int64_t n) -> NutValue {
            const IntegralValue<translator::target::nut::Reg, DQT> integral{std::nullopt, type, n};
            // The converter matters for integers only, and it is present just for pointer types.
            // This is the point where a pointer's number turns into an address value with a memory
            // kind.
            if (converter)
              return AddressValue<DQT>{type, (*converter)(integral)};
            return integral;
          },
          [&](float f) -> NutValue {
            return FloatValue<DQT>{type, f};
          },
          [&](double d) -> NutValue {
            return DoubleValue<DQT>{type, d};
          },
      },
      scalar);
}

// Unlike `valueOfScalar`, this takes no converter: a pointer's number stays a `LoadConst` of
// pointer type. `valueOfConstant` makes it an address later, when the leaf is turned into a value.
ConstantLeaf leafOfScalar(const DQT& type, const Scalar& scalar) {
  return std::visit(
      common::overloaded{
          [&](std::int64_t n) {
            return ConstantLeaf{il::NodeLabel::LoadConst,
                                il::AttrExpr<DQT>{type, translator::expr::Value{n}}};
          },
          [&](float f) {
            return ConstantLeaf{il::NodeLabel::LoadFloat, il::AttrFloat<DQT>{type, f}};
          },
          [&](double d) {
            return ConstantLeaf{il::NodeLabel::LoadDouble, il::AttrDouble<DQT>{type, d}};
          },
      },
      scalar);
}

// The attribute of the leaf when the leaf carries the label.
template <typename Attr> const Attr* constantAttr(const ConstantLeaf& leaf, il::NodeLabel label) {
  // Both the label and the attribute's type must fit. A leaf whose label and attribute disagree
  // gives null and falls through to the internal error of `valueOfConstant`.
  return leaf.label == label ? std::get_if<Attr>(&leaf.attr) : nullptr;
}

NutValue valueOfConstant(const std::function<std::optional<AddressConverter>(const DQT&)>& maker,
                         const ConstantLeaf& leaf) {
  using L = il::NodeLabel;
  if (const auto* constant = constantAttr<il::AttrExpr<DQT>>(leaf, L::LoadConst)) {
    // A constant may hold an expression that isn't reduced to a number yet. Callers must reduce it
    // first, since there is no value to take from it here.
    const auto* number = constant->value.get<translator::expr::Value>();
    if (!number)
      evaluateInternalError("a constant leaf that is no plain number");
    return valueOfScalar(maker(constant->type), constant->type, number->value);
  }
  if (const auto* address = constantAttr<il::AttrAddress<DQT>>(leaf, L::LoadAddress))
    return AddressValue<DQT>{address->type, address->address};
  if (const auto* f = constantAttr<il::AttrFloat<DQT>>(leaf, L::LoadFloat))
    return FloatValue<DQT>{f->type, f->value};
  if (const auto* d = constantAttr<il::AttrDouble<DQT>>(leaf, L::LoadDouble))
    return DoubleValue<DQT>{d->type, d->value};
  if (const auto* record = constantAttr<il::AttrRecord<DQT>>(leaf, L::LoadRecord))
    return RecordValue<DQT>{record->type, record->words};
  evaluateInternalError("a leaf that is no constant");
}

// Each memory read combines its units here, so the reversed list is only
// walked, never built.
std::int64_t combineInAddressOrder(const ByteOrderReversal& order, std::optional<Endian> override,
                                   const std::vector<std::uint64_t>& units) {
  // The override, when given, takes part in this decision, so one variable can be read in another
  // byte order than the target's.
  const bool reversed = order.reverses(override);
  const std::size_t count = units.size();
  std::uint64_t combined = 0;
  // Position i counts from the least significant unit. The units 0x12, 0x34 give 0x1234 when
  // reversed and 0x3412 otherwise. Past eight units the more significant ones are ignored, and an
  // empty list gives 0. Units are joined by OR, so each must fit in 8 bits or it would run into
  // its neighbour.
  for (std::size_t i = 0; i < count && i < 8; ++i)
    combined |= common::shiftLeft(reversed ? units[count - 1 - i] : units[i],
                                  static_cast<std::int64_t>(8 * i));
  return common::toSigned(combined);
}

std::vector<std::int64_t> splitInAddressOrder(const ByteOrderReversal& order, std::int64_t count,
                                              std::optional<Endian> override, std::int64_t value) {
  // The range is checked before the cast to `int`, which would otherwise change a count that is
  // too large.
  if (count < 0 || count > INT_MAX)
    evaluateInternalError("a byte count out of range: " + std::to_string(count));
  // The split yields the least significant byte first, and the reversal then puts the list in
  // address order: 0x1234 in two bytes is 0x34, 0x12 and becomes 0x12, 0x34 when reversed.
  return order(override, common::splitBytesLE(static_cast<int>(count), value));
}

} // namespace

// Must not return: several functions here end with this call and have no value to give after it.
void evaluateInternalError(std::string_view what) {
  common::internalError("Debugger/Expression/Evaluate: " + std::string(what));
}

// Keeps the low 8 bits of each unit, so 0x134 becomes 0x34. The list is taken by value, which
// leaves the caller's copy as it was.
std::vector<std::uint64_t> objectBytes(std::vector<std::uint64_t> units) {
  for (std::uint64_t& unit : units)
    unit &= 0xFF;
  return units;
}

// An unknown order counts as little-endian. The PDP order is neither of the two, so it ends in an
// internal error and never gets a silent answer.
bool mostSignificantFirst(Endian order) {
  switch (order) {
  case Endian::UnknownEndian:
  case Endian::LittleEndian: return false;
  case Endian::BigEndian: return true;
  case Endian::PDPEndian: break;
  }
  evaluateInternalError("no rule for the byte order " + common::show(order));
}

ValueAssembleModule valueAssembler(CreateAddress createAddress,
                                   const MakeTargetTypeConfig& targetTypeConfig,
                                   const std::shared_ptr<const kernel::ProgramDebugInfo>& debugInfo,
                                   Endian endian) {
  return valueAssembler(std::move(createAddress),
                        programTypes(targetTypeConfig, debugInfo).typeLookup, endian);
}

ValueAssembleModule valueAssembler(CreateAddress createAddress, common::Lazy<TypeLookup> lookup,
                                   Endian endian) {
  // Every operation holds one shared record of the inputs: a module is
  // built for each evaluation, and operations that each held copies of the
  // address constructor cost more to build than most evaluations.
  struct Inputs {
    CreateAddress createAddress;
    common::Lazy<TypeLookup> lookup;
  };
  // The lookup is copied here and not moved, because the module's own `typeLookup` field takes the
  // parameter further down.
  const auto inputs = std::make_shared<const Inputs>(Inputs{std::move(createAddress), lookup});
  const ByteOrderReversal order(endian);
  // Each converter holds the shared inputs, so it stays usable after the module it came from is
  // gone.
  const auto converter = [inputs](MemoryKind kind) -> AddressConverter {
    return [inputs, kind](const NutValue& v) { return toAddress(inputs->createAddress, kind, v); };
  };
  const auto addressMaker = [converter](const DQT& type) {
    return addressConverterOf(converter(MemoryKind::Code), converter(MemoryKind::Data), type);
  };
  return ValueAssembleModule{
      .combineValueBytes = std::bind_front(combineInAddressOrder, order),
      .splitValueBytes = std::bind_front(splitInAddressOrder, order),
      .toCodeAddress = converter(MemoryKind::Code),
      .toDataAddress = converter(MemoryKind::Data),
      .makeValue = [inputs, addressMaker](
                       const DQT& type, std::int64_t raw) -> std::expected<NutValue, std::string> {
        // The lookup is forced when an operation runs, not when the module is built, so making a
        // module doesn't load the program's types.
        const auto scalar = scalarOf(inputs->lookup.get(), type, raw);
        if (!scalar)
          return std::unexpected(scalar.error());
        return valueOfScalar(addressMaker(type), type, *scalar);
      },
      .newValue = [inputs](const DQT& type,
                           std::int64_t raw) -> std::expected<ConstantLeaf, std::string> {
        // Shares `scalarOf` with `makeValue`, so that a leaf and a value made from the same raw
        // bits agree on width, sign and truth values.
        const auto scalar = scalarOf(inputs->lookup.get(), type, raw);
        if (!scalar)
          return std::unexpected(scalar.error());
        return leafOfScalar(type, *scalar);
      },
      .normalizedValue =
          [inputs](const DQT& type, std::int64_t n) {
            return normalized(inputs->lookup.get(), type, n);
          },
      .beRev = order,
      .typeLookup = std::move(lookup),
      .toValueConst =
          [addressMaker](const ConstantLeaf& leaf) { return valueOfConstant(addressMaker, leaf); },
      .addressMaker = addressMaker,
  };
}

namespace {

KeptAssembler newKeptAssembler(CreateAddress createAddress, common::Lazy<TypeSystem> types,
                               common::Lazy<TypeLookup> lookup, Endian endian) {
  // Nothing is assembled yet: the module is built on first use, which keeps creating an entry
  // cheap even while the cache's lock is held.
  const common::Lazy<ValueAssembleModule> assembler(
      [createAddress = std::move(createAddress), lookup = std::move(lookup), endian] {
        return valueAssembler(createAddress, lookup, endian);
      });
  const auto intConstant = [&](std::int64_t n) {
    // The inner lambda captures copies, since the lazy constant is used after this function has
    // returned. A reference to `assembler` or `types` would dangle by then.
    return common::Lazy<std::expected<ConstantLeaf, std::string>>(
        [assembler, types, n] { return assembler.get().newValue(types.get().int_, n); });
  };
  return KeptAssembler{assembler, intConstant(0), intConstant(1)};
}

} // namespace

// A cache of assemblers for one program, keyed by address constructor and byte order. The type
// system and lookup are the same for all entries and so are no part of the key.
class ValueAssemblers {
public:
  ValueAssemblers(common::Lazy<TypeSystem> types, common::Lazy<TypeLookup> lookup)
      : types_(std::move(types)), lookup_(std::move(lookup)) {}

  KeptAssembler forAddresses(const CreateAddress& createAddress, Endian endian) {
    // `target` finds a constructor only if the `std::function` wraps a plain function pointer.
    // Other callables, such as lambdas with captures, can't be compared with each other, so each
    // call builds a new assembler for them and keeps nothing.
    const auto* const plain = createAddress.target<PlainCreateAddress>();
    if (!plain)
      return newKeptAssembler(createAddress, types_, lookup_, endian);
    // One lock covers both the search and the insertion. If it were released in between, two
    // threads could add the same pair twice.
    const std::scoped_lock lock(mutex_);
    for (const Kept& kept : kept_)
      if (kept.createAddress == *plain && kept.endian == endian)
        return kept.assembler;
    // The result is copied out before the lock is released. A reference into the vector could
    // dangle as soon as another entry makes it grow.
    return kept_
        .emplace_back(*plain, endian, newKeptAssembler(createAddress, types_, lookup_, endian))
        .assembler;
  }

private:
  using PlainCreateAddress = FullAddress (*)(MemoryKind, std::uint64_t, std::optional<Bank>);
  // A target has one constructor, and a program is read in one or two byte
  // orders: the list stays short.
  struct Kept {
    PlainCreateAddress createAddress;
    Endian endian;
    KeptAssembler assembler;
  };
  common::Lazy<TypeSystem> types_;
  common::Lazy<TypeLookup> lookup_;
  // Guards `kept_` alone; the two lazy members are set in the constructor and not replaced
  // afterwards.
  std::mutex mutex_;
  std::vector<Kept> kept_;
};

std::shared_ptr<ValueAssemblers> newValueAssemblers(common::Lazy<TypeSystem> types,
                                                    common::Lazy<TypeLookup> lookup) {
  return std::make_shared<ValueAssemblers>(std::move(types), std::move(lookup));
}

KeptAssembler programValueAssembler(const ProgramTypes& program, const CreateAddress& createAddress,
                                    Endian endian) {
  // The cache belongs to the program's types, so assemblers of different programs never mix, even
  // with an equal constructor and byte order.
  return program.valueAssemblers->forAddresses(createAddress, endian);
}

} // namespace vornale::debugger::expression
