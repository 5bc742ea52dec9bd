/*
 * Backs the convention templates with code that needs no register type: type tests, error exits
 * and the lookup of a convention key. selectCallingConvention tries attributeConventionKey, then
 * typeConventionKey, then calledFunctionType by way of callQualifierKey. The first two answer
 * nullopt to pass the choice on; the last reports an internal error when the callee is no pointer
 * to a function.
 */
#include "translator/compiler/cg/calling_convention.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_query.hpp"
#include "translator/compiler/type_show.hpp"

#include <set>
#include <string>

namespace vornale::translator::compiler::cg::cc::cc_detail {

using common::options::Qualifier;

bool voidRequest(const Request& request) {
  return std::holds_alternative<Void>(typePart(request.reqType));
}

bool scalarRequest(const Request& request) { return scalarType(request.reqType); }

void stageFail(const Request& request) {
  common::fatalError(std::nullopt, "stage fail: " + common::show(request));
}

// Reached when a scalar request meets a register stage before regList has run; a non-scalar one
// installs an empty list first and never gets here.
void noRegisterList(std::string_view stage) {
  common::internalError(std::string(stage) + ": no register list");
}

void notInParamRegisters() {
  common::internalError("paramRegIndex: register not in paramRegisters");
}

void noConvention(Qualifier key) {
  common::internalError("selectCallingConvention: no convention for " + common::show(key));
}

std::optional<Qualifier> attributeConventionKey(const std::vector<Attribute>& attributes) {
  std::optional<Qualifier> key;
  std::size_t named = 0;
  for (const Attribute& attribute : attributes) {
    const std::optional<Qualifier> names = std::visit(
        common::overloaded{
            [](const AttrIIgs&) -> std::optional<Qualifier> { return Qualifier::IIgsFunction; },
            [](const AttrMac&) -> std::optional<Qualifier> { return Qualifier::MacFunction; },
            [](const auto&) -> std::optional<Qualifier> { return std::nullopt; },
        },
        attribute);
    if (names) {
      key = names;
      ++named;
    }
  }
  // Mentions are counted, not distinct keys: two AttrMac make named 2 and yield nullopt, just as
  // AttrMac with AttrIIgs does, and the callee type then decides.
  if (named != 1)
    return std::nullopt;
  return key;
}

namespace {

// The function type the callee type points to, when it is one.
const QualType* pointedFunction(const QualType& calleeType) {
  const auto* pointer = std::get_if<Pointer<NoAnnotation>>(&typePart(calleeType));
  if (!pointer || !functionType(*pointer->pointee))
    return nullptr;
  // Points at the pointee itself, typedefs still in place, so it is usable only while that node
  // lives, and callers must apply typePart again to reach the FunType.
  return &*pointer->pointee;
}

} // namespace

std::optional<Qualifier> typeConventionKey(const QualType& calleeType) {
  // The std::get below relies on the function check made here; without it, another pointee would
  // throw.
  const QualType* function = pointedFunction(calleeType);
  if (!function)
    return std::nullopt;
  // Attributes are ordered by alternative, then by payload: the first one
  // of the set names the qualifier that comes first.
  for (const Attribute& attribute : std::get<FunType<NoAnnotation>>(typePart(*function)).attributes)
    if (const auto* convention = std::get_if<AttrCallingConvention>(&attribute))
      return convention->convention;
  return std::nullopt;
}

const QualType& calledFunctionType(const QualType& calleeType) {
  const QualType* function = pointedFunction(calleeType);
  if (!function)
    common::internalError("callQualifierKey: not a pointer to a function type: " +
                          common::show(calleeType));
  return *function;
}

} // namespace vornale::translator::compiler::cg::cc::cc_detail
