#include "translator/compiler/type.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"

#include <algorithm>
#include <iterator>

namespace vornale::translator::compiler {

void showsPrec(std::string& out, int, const Tag& tag) {
  if (tag.tagName) {
    out += *tag.tagName;
    return;
  }
  out += "<anonymous: ";
  out += std::to_string(tag.tagIdent.unTagIdent);
  out += '>';
}

void showsPrec(std::string& out, int prec, const ArraySizeExpr& size) {
  common::showRecord(out, prec, "ArraySizeExpr",
                     common::field("unArraySizeExpr", size.unArraySizeExpr));
}

void showsPrec(std::string& out, int prec, const BitField& bitField) {
  common::showRecord(out, prec, "BitField", common::field("bitfieldSize", bitField.bitfieldSize),
                     common::field("bitfieldUnnamed", bitField.bitfieldUnnamed));
}

const std::set<Attribute>& functionQualifierAttributes() {
  static const std::set<Attribute> attributes{NearFunc{}, FarFunc{}, NonBanked{}, Banked{}};
  return attributes;
}

std::set<Attribute> attributeSetDifference(const std::set<Attribute>& attributes,
                                           const std::set<Attribute>& removed) {
  std::set<Attribute> remaining;
  std::set_difference(attributes.begin(), attributes.end(), removed.begin(), removed.end(),
                      std::inserter(remaining, remaining.end()));
  return remaining;
}

namespace {

Type withoutQualifiers(const Type& part) {
  using T = NoAnnotation;
  return std::visit(
      common::overloaded{
          [](const Pointer<T>& p) -> Type { return Pointer<T>{removeQualifiers(*p.pointee)}; },
          [](const Reference<T>& r) -> Type {
            return Reference<T>{removeQualifiers(*r.referenced)};
          },
          [](const FunType<T>& f) -> Type {
            std::vector<QualType> parameters;
            parameters.reserve(f.parameters.size());
            for (const QualType& parameter : f.parameters)
              parameters.push_back(removeQualifiers(parameter));
            return FunType<T>{removeQualifiers(*f.result), std::move(parameters), f.isPrototyped,
                              f.isVariadic, f.attributes};
          },
          [](const Array<T>& a) -> Type {
            return Array<T>{a.size, a.modifier, removeQualifiers(*a.element)};
          },
          [](const Enum<T>& e) -> Type {
            std::optional<SharedQualType<T>> underlying;
            if (e.underlying)
              underlying = removeQualifiers(**e.underlying);
            return Enum<T>{e.tag, e.constants, std::move(underlying)};
          },
          [](const Typedef<T>& t) -> Type {
            return Typedef<T>{t.name, removeQualifiers(*t.aliased)};
          },
          // Signed, Unsigned, Float, Void, Bool and the records hold no
          // nested type.
          [](const auto& leaf) -> Type { return leaf; }},
      part);
}

} // namespace

QualType removeQualifiers(const QualType& type) {
  return newQualType({}, withoutQualifiers(type.rawTypePart));
}

} // namespace vornale::translator::compiler
