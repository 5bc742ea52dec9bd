#pragma once
// The C text of a type, the one text form of qualified types and type parts:
// a type name with an empty declarator, built inside out. Qualifiers follow
// what they qualify ("char const*"), array bounds follow the element type
// ("int[2][3]"), and a function type writes its result, its declarator in
// parentheses and its parameters ("int (*)(int, char)"). Nothing is
// desugared: a typedef prints its name. Annotations are never looked at.

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/type_components.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_qualified.hpp"
#include "translator/compiler/type_query.hpp"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {

template <typename A> std::string showType(std::string_view declarator, const XType<A>& part);

// The type's text; the precedence is ignored, a type is never put in
// parentheses. A list of types prints as "[int,char*]".
template <typename A> void showsPrec(std::string& out, int, const XQualType<A>& type) {
  out += showType(showQualifiers(type.rawQualifiers), type.rawTypePart);
}
template <typename A> void showsPrec(std::string& out, int, const XType<A>& part) {
  out += showType(std::string_view{}, part);
}

// The declarator of a pointer or reference to the stored pointee: the
// pointee's qualifiers, the symbol, then what was built so far.
template <typename A>
std::string pointerOrReference(std::string_view symbol, std::string_view declarator,
                               const QualifierSet& pointeeQualifiers, const XType<A>& pointeePart) {
  std::string inner = showQualifiers(pointeeQualifiers);
  inner += symbol;
  inner += declarator;
  return showType(inner, pointeePart);
}

namespace type_detail {

// "[10]", "[static n]", "[*]", "[]": the bounds of one array level.
std::string arrayBounds(const ArraySize& size, ArraySizeModifier modifier);

// " (", the trimmed declarator, the attribute texts other than the
// function kinds', and ")(".
std::string functionDeclarator(std::string_view declarator, const std::set<Attribute>& attributes);

template <typename A> std::string functionText(std::string_view declarator, const FunType<A>& f) {
  std::string text = common::show(*f.result);
  text += functionDeclarator(declarator, f.attributes);
  if (!f.isPrototyped.unIsPrototyped) {
    text += ')';
    return text;
  }
  if (f.parameters.empty()) {
    text += "void)";
    return text;
  }
  for (std::size_t i = 0; i < f.parameters.size(); ++i) {
    if (i > 0)
      text += ", ";
    text += common::show(f.parameters[i]);
  }
  if (f.isVariadic.unIsVariadic)
    text += ", ...";
  text += ')';
  return text;
}

// The innermost element with its stored qualifiers, then the bounds of
// every level, outermost first; the array levels' own qualifiers do not
// print.
template <typename A> std::string arrayText(std::string_view declarator, const Array<A>& array) {
  std::string text = common::show(innermostElement(array));
  for (const Array<A>* level = &array; level; level = resolvedAs<Array<A>>(*level->element))
    text += arrayBounds(level->size, level->modifier);
  text += declarator;
  return text;
}

} // namespace type_detail

// The text of the type part with `declarator` built so far; the type part
// itself is not desugared.
template <typename A> std::string showType(std::string_view declarator, const XType<A>& part) {
  const auto named = [&](std::string name) {
    name += declarator;
    return name;
  };
  const auto tagged = [&](std::string_view keyword, const Tag& tag) {
    std::string text(keyword);
    text += ' ';
    common::shows(text, 0, tag);
    text += declarator;
    return text;
  };
  return std::visit(
      common::overloaded{
          [&](const Signed& s) { return named(integerName(s.kind, s.ownName)); },
          [&](const Unsigned& u) { return named(integerName(u.kind, u.ownName)); },
          [&](const Float& f) { return named(floatName(f.kind, f.ownName)); },
          [&](const Void&) { return named("void"); }, [&](const Bool&) { return named("bool"); },
          [&](const Pointer<A>& p) {
            return pointerOrReference("*", declarator, p.pointee->rawQualifiers,
                                      p.pointee->rawTypePart);
          },
          [&](const Reference<A>& r) {
            return pointerOrReference("&", declarator, r.referenced->rawQualifiers,
                                      r.referenced->rawTypePart);
          },
          [&](const FunType<A>& f) { return type_detail::functionText(declarator, f); },
          [&](const Array<A>& a) { return type_detail::arrayText(declarator, a); },
          [&](const Struct& s) { return tagged("struct", s.tag); },
          [&](const Union& u) { return tagged("union", u.tag); },
          [&](const Class& c) { return tagged("class", c.tag); },
          [&](const Enum<A>& e) { return tagged("enum", e.tag); },
          [&](const Typedef<A>& t) { return named(t.name); }},
      part);
}

} // namespace vornale::translator::compiler
