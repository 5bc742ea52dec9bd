#pragma once
// What the tests of the tree queries and casts share: trees over numbered
// functions and registers, the types they use, and a target with two data
// memories.

#include "object/nut/options.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/target_type_config.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vornale::translator::compiler::il::tree_test {

using namespace type_test;
using common::options::Qualifier;

using Attr = TreeAttribute<int, int, QualType, VarIdent>;
using T = Tree<Attr>;

inline QualType signedOf(std::int64_t bits, clang::IntegerKind kind, QualifierSet qualifiers = {}) {
  return plain(Signed{common::BitSize{bits}, kind, std::nullopt}, std::move(qualifiers));
}
inline QualType unsignedOf(std::int64_t bits, clang::IntegerKind kind,
                           QualifierSet qualifiers = {}) {
  return plain(Unsigned{common::BitSize{bits}, kind, std::nullopt}, std::move(qualifiers));
}
inline QualType floatOf(std::int64_t bits, clang::FloatKind kind) {
  return plain(Float{common::BitSize{bits}, kind, std::nullopt});
}

inline const QualType volatileInt = plain(intPart, {Qualifier::Volatile});
inline const QualType unsignedInt = unsignedOf(32, clang::IntegerKind::IntegerUInt);
inline const QualType longType = signedOf(32, clang::IntegerKind::IntegerLong);
inline const QualType shortType = signedOf(16, clang::IntegerKind::IntegerShort);
inline const QualType floatType32 = floatOf(32, clang::FloatKind::FloatingPointFloat);
inline const QualType doubleType = floatOf(64, clang::FloatKind::FloatingPointDouble);

// A variable reference of the type to the variable numbered n.
inline T refVar(const QualType& type, std::int64_t n) {
  return pattern::RefVar<Attr>(type, noRefIdent, VarIdent{n}, {});
}

inline T constant(const QualType& type, std::int64_t value) {
  return pattern::LoadConst<Attr>(type, expr::Value{value});
}

// The widths of defaultTypeConfiguration as the types state them; pointers
// take 32 bits, bool and enumerations those of char and int. Any other type
// is not sized, as the back end's typeSize words it.
inline common::BitSize statedSize(std::string_view label, const QualType& type) {
  const Type part = typePart(type);
  if (const auto* s = std::get_if<Signed>(&part))
    return s->size;
  if (const auto* u = std::get_if<Unsigned>(&part))
    return u->size;
  if (const auto* f = std::get_if<Float>(&part))
    return f->size;
  if (std::holds_alternative<Pointer<NoAnnotation>>(part))
    return common::BitSize{32};
  if (std::holds_alternative<Bool>(part))
    return defaultTypeConfiguration.charSize;
  if (std::holds_alternative<Enum<NoAnnotation>>(part))
    return defaultTypeConfiguration.intSize;
  common::internalError("typeSize not supported for: " + common::show(type) + " called from " +
                        std::string(label));
}

// Far, the first and so the default memory, has 32-bit pointers indexed by
// long; Near has 16-bit pointers indexed by short.
inline TargetTypeConfig<NoAnnotation> twoMemoryConfig() {
  using translator::target::nut::CPU;
  const auto mem = [](Qualifier qualifier, std::int64_t bits) {
    return memory<NoAnnotation>(qualifier, common::BitSize{bits}, common::BitSize{bits}, bits,
                                segmentSize4G);
  };
  const translator::target::nut::NutOptions options;
  return newTargetTypeConfig<NoAnnotation, CPU>(
      defaultTypeConfiguration, {mem(Qualifier::Far, 32), mem(Qualifier::Near, 16)},
      {memory<NoAnnotation>(Qualifier::PlainFunction, common::BitSize{32}, common::BitSize{32}, 0,
                            segmentSize4G)},
      useFirstMemory, useFirstMemory, useFirstMemory, {}, {}, common::BitSize{8},
      [](const translator::target::nut::NutOptions&) { return common::BitSize{32}; }, options,
      [](Qualifier, Qualifier) { return false; }, NoAnnotation{});
}

} // namespace vornale::translator::compiler::il::tree_test
