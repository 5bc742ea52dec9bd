#include "translator/compiler/compiler_config.hpp"

#include "common/exception.hpp"
#include "translator/compiler/type_desugar.hpp"

namespace vornale::translator::compiler {

common::StorageSize storageSizeOf(common::BitSize bits) {
  return common::StorageSize{static_cast<std::uint64_t>(bits.unBitSize) >> 3};
}

common::BitSize bitSize(common::StorageSize bytes) {
  return common::BitSize{static_cast<std::int64_t>(bytes.unStorageSize * 8)};
}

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

bool permanentCallFrame(ParamCallFrameStyle style) {
  return style == ParamCallFrameStyle::PermanentCallFrame;
}

bool storeCallFrame(ParamCallFrameStyle style) {
  return style != ParamCallFrameStyle::PushCallFrame;
}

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

} // namespace compiler_config_detail

} // namespace vornale::translator::compiler
