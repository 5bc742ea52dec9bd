/*
 * Every type builder goes through plain, which hands a type part and its qualifiers to
 * newQualType, so types nest by passing one builder's result to the next. Qualifiers given to a
 * builder belong to the type it adds, not to the one inside. The two checks run a callable and
 * compare the whole of what() with the expected text.
 */
#pragma once
// What the C type tests share: builders of unannotated types and checks
// that a call stops with an internal error or a program error of a given
// text.

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "translator/compiler/type.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vornale::translator::compiler::type_test {

inline QualType plain(Type part, QualifierSet qualifiers = {}) {
  return newQualType(std::move(qualifiers), std::move(part));
}

inline const Signed intPart{common::BitSize{32}, clang::IntegerKind::IntegerInt, std::nullopt};
inline const Signed charPart{common::BitSize{8}, clang::IntegerKind::IntegerChar_S, std::nullopt};
// The parts must stand above these two, which read them while namespace-scope objects are
// initialised in order.
inline const QualType intType = plain(intPart);
inline const QualType charType = plain(charPart);

inline QualType pointerTo(QualType pointee, QualifierSet qualifiers = {}) {
  return plain(Pointer<NoAnnotation>{std::move(pointee)}, std::move(qualifiers));
}

inline QualType alias(std::string name, QualType aliased, QualifierSet qualifiers = {}) {
  return plain(Typedef<NoAnnotation>{std::move(name), std::move(aliased)}, std::move(qualifiers));
}

inline QualType arrayOf(ArraySize size, QualType element, QualifierSet qualifiers = {},
                        ArraySizeModifier modifier = ArraySizeModifier::ArrayNormal) {
  return plain(Array<NoAnnotation>{std::move(size), modifier, std::move(element)},
               std::move(qualifiers));
}

// A call that returns is recorded as a failure, and an exception of another type is left to escape
// to the test.
inline void expectInternalError(const std::function<void()>& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no failure, expected " << text;
  } catch (const common::MyException& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

inline void expectProgramError(const std::function<void()>& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no failure, expected " << text;
  } catch (const common::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

} // namespace vornale::translator::compiler::type_test
