#include "translator/compiler/function.hpp"

#include "common/exception.hpp"
#include "translator/compiler/type_desugar.hpp"

#include <variant>

namespace vornale::translator::compiler {

namespace {
[[noreturn]] void notAFunctionPointer() {
  common::internalError("returnType: declaration type is not a pointer to a function");
}
} // namespace

QualType returnType(const FunctionDecl& decl) {
  const QualType designator = desugar(decl._funType);
  const auto* pointer = std::get_if<Pointer<NoAnnotation>>(&designator.rawTypePart);
  if (!pointer)
    notAFunctionPointer();
  const QualType target = desugar(*pointer->pointee);
  const auto* function = std::get_if<FunType<NoAnnotation>>(&target.rawTypePart);
  if (!function)
    notAFunctionPointer();
  return *function->result;
}

FunctionDecl withReturnType(FunctionDecl, QualType) {
  common::internalError("return type not settable");
}

bool intrinsic(const FunctionDecl& decl) {
  for (const Attribute& attribute : decl._funAttributes)
    if (std::holds_alternative<Intrinsic>(attribute))
      return true;
  return false;
}

std::optional<common::options::Qualifier>
functionCallingConvention(const std::set<Attribute>& attributes) {
  for (const Attribute& attribute : attributes)
    if (const auto* convention = std::get_if<AttrCallingConvention>(&attribute))
      return convention->convention;
  return std::nullopt;
}

std::optional<std::string> functionCustomTextSection(const FunctionDecl& decl) {
  for (const Attribute& attribute : decl._funAttributes)
    if (const auto* section = std::get_if<TextSectionAttr>(&attribute))
      return section->sectionName;
  return std::nullopt;
}

std::optional<Attribute> attrInterrupt(const FunctionDecl& decl) {
  return findInterruptAttr(decl._funAttributes);
}

void showsPrec(std::string& out, int, PassStyle style) {
  switch (style) {
  case PassStyle::ByValue: out += "byValue"; return;
  case PassStyle::ByReference: out += "byRef"; return;
  case PassStyle::ExemptByReference: out += "byRefExcempt"; return;
  }
}

const ByReferenceExtra noByReferenceExtra{[](common::BitSize) { return false; }};

} // namespace vornale::translator::compiler
