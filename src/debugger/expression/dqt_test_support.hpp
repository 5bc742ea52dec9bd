/*
 * Builds types by hand, without any debugging information. The helpers wrap one kind of type each
 * and pass it through made, which adds the qualifiers and the annotation, so their results nest: a
 * pointer to an alias of a signed integer is three calls.
 */
#pragma once
// Types made by the debugger itself (annotated InternalQT), for tests.

#include "debugger/expression/data.hpp"
#include "translator/compiler/type.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::expression::test {

inline DQT made(translator::compiler::XType<TypeAnnotation> part,
                translator::compiler::QualifierSet qualifiers = {}) {
  return DQT({std::move(qualifiers), std::move(part), InternalQT{}});
}
// The width is in bits, so a 4-byte int is 32, and it is not checked against the kind.
inline DQT signedOf(std::int64_t bits, translator::clang::IntegerKind kind,
                    std::optional<std::string> name = {}) {
  return made(translator::compiler::Signed{common::BitSize{bits}, kind, std::move(name)});
}
inline DQT unsignedOf(std::int64_t bits, translator::clang::IntegerKind kind,
                      std::optional<std::string> name = {}) {
  return made(translator::compiler::Unsigned{common::BitSize{bits}, kind, std::move(name)});
}
inline DQT floatOf(std::int64_t bits, translator::clang::FloatKind kind,
                   std::optional<std::string> name = {}) {
  return made(translator::compiler::Float{common::BitSize{bits}, kind, std::move(name)});
}
// The qualifiers belong to the pointer itself; those of the pointee must already be in the type
// passed in.
inline DQT pointerTo(DQT pointee, translator::compiler::QualifierSet qualifiers = {}) {
  return made(translator::compiler::Pointer<TypeAnnotation>{std::move(pointee)},
              std::move(qualifiers));
}
// The alias has no qualifiers of its own, while the aliased type keeps its own.
inline DQT alias(std::string name, DQT aliased) {
  return made(translator::compiler::Typedef<TypeAnnotation>{std::move(name), std::move(aliased)});
}

} // namespace vornale::debugger::expression::test
