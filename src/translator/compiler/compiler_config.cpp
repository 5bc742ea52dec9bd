/*
 * Holds the configuration rules that don't depend on the target traits, and the plain functions
 * behind the type queries. Each answer follows from the arguments alone, with no state kept
 * between calls, so lazy configuration fields may ask in any order. Type tests look at typePart,
 * which leaves qualifiers out of the decision. A broken precondition ends in common::internalError
 * and not in a value the caller could test.
 */
#include "translator/compiler/compiler_config.hpp"
#include "translator/compiler/compiler_config_build.hpp"

#include "common/exception.hpp"

#include "translator/compiler/type_configuration.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_show.hpp"
#include <algorithm>
#include <string>

namespace vornale::translator::compiler {

// The shift drops a partial byte: 15 bits give 1 byte and 7 bits give 0, so converting back with
// bitSize restores only multiples of 8. The cast comes first, so a negative size would turn into a
// huge one.
common::StorageSize storageSizeOf(common::BitSize bits) {
  return common::StorageSize{static_cast<std::uint64_t>(bits.unBitSize) >> 3};
}

common::BitSize bitSize(common::StorageSize bytes) {
  return common::BitSize{static_cast<std::int64_t>(bytes.unStorageSize * 8)};
}

// The type is checked before the size, so a type that isn't floating fails even for a size that
// would be refused anyway.
bool acceptedIntToFloat(const QualType& type, common::BitSize size) {
  if (!compiler_config_detail::floating(type))
    common::internalError("acceptedIntToFloat: not a floating type");
  return size.unBitSize == 32 || size.unBitSize == 64;
}

std::optional<QualType> defaultSmallShiftType() {
  return QualType{{},
                  Unsigned{common::BitSize{8}, clang::IntegerKind::IntegerUChar, std::nullopt},
                  NoAnnotation{}};
}

// Together with storeCallFrame this maps the three styles to flag pairs (permanent, store):
// PermanentCallFrame is (true, true), StoreCallFrame (false, true) and PushCallFrame (false,
// false). A permanent frame therefore implies storing.
bool permanentCallFrame(ParamCallFrameStyle style) {
  return style == ParamCallFrameStyle::PermanentCallFrame;
}

bool storeCallFrame(ParamCallFrameStyle style) {
  return style != ParamCallFrameStyle::PushCallFrame;
}

// The comparison is strict: with a bound of 64, a 32-bit value is preserved and a 64-bit one is
// not. Presence is tested first because an empty bound must not be dereferenced.
bool registerValuePreserving(const RegisterPreservingSize& bound, common::BitSize size) {
  return bound.size && size.unBitSize < bound.size->unBitSize;
}

std::pair<ByReference, ByReferenceExtra> noByReference() {
  return {ByReference::NoByReference, noByReferenceExtra};
}

namespace compiler_config_detail {

bool floating(const QualType& type) { return std::holds_alternative<Float>(typePart(type)); }

bool floating64(const QualType& type) {
  const auto* f = std::get_if<Float>(&typePart(type));
  return f && f->size.unBitSize == 64;
}

void notAPointer(std::string_view query, const QualType& type) {
  common::internalError(std::string(query) + ": not a pointer type: " + common::show(type));
}

void notAFunctionType(const Type& type) {
  common::internalError("variadicWithHidden: not a function type: " + common::show(type));
}

void noDataBuilder(common::BitSize size) {
  common::internalError("dd: no data directive of " + std::to_string(size.unBitSize) + " bits");
}

// Exactly one stack may list AutoArea among its regions; none or several is an internal failure
// with the same message.
Alignment stackAlignment(const cg::StackConfiguration& stacks) {
  const cg::StackDescription* found = nullptr;
  for (const auto& stack : stacks) {
    if (std::find(stack.regionOrder.begin(), stack.regionOrder.end(),
                  cg::StackRegionIdent::AutoArea) == stack.regionOrder.end())
      continue;
    // The loop runs on after a match so that a second stack with AutoArea is caught here; stopping
    // at the first would make the result depend on the order of the stacks.
    if (found)
      common::internalError("cannot determine stack alignment");
    found = &stack;
  }
  if (!found)
    common::internalError("cannot determine stack alignment");
  return found->blockAlignment;
}

bool isRecord(const QualType& type) {
  const Type& part = typePart(type);
  return std::holds_alternative<Struct>(part) || std::holds_alternative<Union>(part) ||
         std::holds_alternative<Class>(part);
}

// Enumerations and Bool count as integral as they are, without going through normType first.
bool isIntegral(const QualType& type) {
  const Type& part = typePart(type);
  return std::holds_alternative<Signed>(part) || std::holds_alternative<Unsigned>(part) ||
         std::holds_alternative<Bool>(part) || std::holds_alternative<Enum<NoAnnotation>>(part);
}

std::vector<common::BitSize> integerSizes(const TargetTypeConfig<NoAnnotation>& types) {
  return integerSizeSequence(types.typeConfiguration);
}

// An enumeration becomes the target's int with its own qualifiers kept, so a const enum turns into
// a const int. Other types come back unchanged, including integers narrower than int.
QualType normType(const TargetTypeConfig<NoAnnotation>& types, const QualType& type) {
  if (!std::holds_alternative<Enum<NoAnnotation>>(typePart(type)))
    return type;
  return QualType{qualifiers(type), types.int_, NoAnnotation{}};
}

} // namespace compiler_config_detail

} // namespace vornale::translator::compiler
