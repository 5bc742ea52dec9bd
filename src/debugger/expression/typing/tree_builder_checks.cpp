/*
 * Builds the error texts of the type checker and decides the rules for memory qualifiers and for
 * two pointer operands. The header's templates reduce a tree to its type before they call in here,
 * so nothing below depends on the kind of tree. Pointed-to types are compared and tested for void
 * with their typedefs resolved, while the messages quote the types as annotated. A refusal comes
 * back as a std::unexpected text or an empty optional; treeBuilderInternalError alone does not
 * return.
 */
#include "debugger/expression/typing/tree_builder_checks.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/util.hpp"
#include "debugger/expression/support.hpp"

#include <algorithm>
#include <variant>

namespace vornale::debugger::expression {

namespace {

using TypePart = translator::compiler::XType<TypeAnnotation>;

// The type part of the type, its outer typedef chain resolved. Taken as the
// type model's type, so that a nested type binds without a copy.
const TypePart& resolvedPart(const translator::compiler::XQualType<TypeAnnotation>& type) {
  return translator::compiler::type_detail::resolvedTypePart(type);
}

bool isVoidPart(const TypePart& part) {
  return std::holds_alternative<translator::compiler::Void>(part);
}

} // namespace

namespace tree_check_detail {

namespace c = translator::compiler;

std::string operandClassMessage(std::string_view description, const DQT& type) {
  std::string message = "operand expected to be ";
  message += description;
  message += ", but has type ";
  message += quotedType(type);
  return message;
}

std::string operandsClassMessage(std::string_view description, const DQT& first,
                                 const DQT& second) {
  std::string message = "operands expected to be ";
  message += description;
  message += ", but have types ";
  message += common::intercalateCommaAnd({quotedType(first), quotedType(second)});
  return message;
}

std::expected<PointerPair, std::string>
pointerPairWith(bool allowVoidPointers, const DQT& firstPointer, const DQT& second) {
  const auto secondPointee = c::pointerToType(second);
  if (!secondPointee)
    return PointerPair::No;
  // Dereferenced below without a test: the caller must already know that firstPointer is a
  // pointer, as checkPointerCompatibility does.
  const auto firstPointee = c::pointerToType(firstPointer);
  const TypePart& firstPart = resolvedPart(*firstPointee);
  const TypePart& secondPart = resolvedPart(*secondPointee);
  // Only the outermost qualifiers are left out here: int* and int const* match, but int** and int
  // const** differ inside the part of their pointees and are refused.
  if (firstPart == secondPart)
    return PointerPair::Yes;
  if (allowVoidPointers && (isVoidPart(firstPart) || isVoidPart(secondPart)))
    return PointerPair::Yes;
  return std::unexpected(
      "incompatible pointers " +
      common::intercalateCommaAnd({quotedType(firstPointer), quotedType(second)}));
}

} // namespace tree_check_detail

std::string cannotDereferenceMessage(const DQT& pointee) {
  return "cannot dereference to value of type '" + common::show(pointee) +
         "', scalar, record or array type required";
}

void treeBuilderInternalError(std::string_view lines, std::string_view construct) {
  std::string message = "Debugger/Expression/TreeBuilder:";
  message += lines;
  message += ": ";
  message += construct;
  common::internalError(std::move(message));
}

std::string quotedType(const DQT& type) { return "'" + common::show(type) + "'"; }

std::expected<void, std::string>
checkMemoryQualifiers(const translator::compiler::QualifierSet& qualifiers) {
  const auto& memoryQualifiers = translator::compiler::acceptedQualifiers();
  std::vector<std::string> names;
  // The order of the set gives the order of the names: Far and Near, inserted either way round,
  // read "Near and Far".
  for (const auto qualifier : qualifiers)
    if (memoryQualifiers.contains(qualifier))
      names.emplace_back(common::enumName(qualifier));
  if (names.size() <= 1)
    return {};
  return std::unexpected("cannot apply multiple memory qualifiers: " +
                         common::intercalateCommaAnd(names));
}

std::optional<DQT>
mergeVoidPointer(const DQT& first, const DQT& second,
                 const translator::compiler::QualifierSet& targetMemoryQualifiers) {
  namespace c = translator::compiler;
  const auto firstPointee = c::pointerToType(first);
  // Only the first operand may supply the void, so a caller that wants the rule for either branch
  // has to ask again with the two swapped.
  if (!firstPointee || !isVoidPart(resolvedPart(*firstPointee)))
    return std::nullopt;
  const auto secondPointee = c::pointerToType(second);
  if (!secondPointee)
    return std::nullopt;
  const c::QualifierSet merged =
      c::mergeQualifiers(c::qualifiers(*firstPointee), c::qualifiers(*secondPointee));
  // Counted on the merged set, so Near on both sides is one memory and passes, while Near with Far
  // is two when the target has both.
  const auto memories = std::ranges::count_if(
      merged, [&](const auto qualifier) { return targetMemoryQualifiers.contains(qualifier); });
  if (memories > 1)
    return std::nullopt;
  const DQT pointee({merged, c::Void{}, InternalQT{}});
  return pdqt(pointee);
}

} // namespace vornale::debugger::expression
