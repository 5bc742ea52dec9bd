/*
 * Builds the bracketed bounds of an array level and the middle part of a function type, the two
 * pieces of type text that need no annotation type. The templates of the header put the element or
 * result before them and the rest of the text after.
 */
#include "translator/compiler/type_show.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"

namespace vornale::translator::compiler {
namespace type_show {
namespace {

// The result views into the argument and must not outlive it; text of blanks alone gives an empty
// view.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace
} // namespace type_show

namespace type_detail {

std::string arrayBounds(const ArraySize& size, ArraySizeModifier modifier) {
  // Tested first, so an incomplete array prints "[]" whatever its modifier.
  if (std::holds_alternative<ArraySizeIncomplete>(size))
    return "[]";
  if (modifier == ArraySizeModifier::ArrayStar)
    return "[*]";
  // A constant size of 10 gives "[static 10]" with ArrayStatic and "[10]" otherwise.
  std::string text = modifier == ArraySizeModifier::ArrayStatic ? "[static " : "[";
  std::visit(
      common::overloaded{[&](const ArraySizeConst& c) { text += std::to_string(c.elementCount); },
                         [&](const ArraySizeVariable& v) {
                           if (v.sizeExpression)
                             text += v.sizeExpression->first;
                         },
                         [](const ArraySizeIncomplete&) {}},
      size);
  text += ']';
  return text;
}

// The declarator "*" without attributes gives " (*)("; the caller appends the parameters and the
// closing parenthesis.
std::string functionDeclarator(std::string_view declarator, const std::set<Attribute>& attributes) {
  std::string text = " (";
  text += type_show::trimmed(declarator);
  bool firstAttribute = true;
  for (const Attribute& attribute :
       attributeSetDifference(attributes, functionQualifierAttributes())) {
    if (!firstAttribute)
      text += ' ';
    firstAttribute = false;
    common::shows(text, 0, attribute);
  }
  text += ")(";
  return text;
}

} // namespace type_detail
} // namespace vornale::translator::compiler
