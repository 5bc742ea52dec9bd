#pragma once
// The identity of one single-assignment version of a variable of the
// compiler's back end. Expression trees carry it, so it lives beside them.
// It does not hold its variable's identity: the SSA variable table maps it
// back.

#include "common/stepped_integer.hpp"
#include "object/il/enumeration.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace vornale::translator::compiler::il {

struct VarIdentSSA {
  std::int64_t ssaKey;
  friend bool operator==(const VarIdentSSA&, const VarIdentSSA&) = default;
  friend auto operator<=>(const VarIdentSSA&, const VarIdentSSA&) = default;
};

// Not an identity: the index value with which the single-assignment
// construction marks an entry as exempt.
inline constexpr std::int64_t exemptIndexSSA = -1;

template <typename V> using VarIdentSSAMap = std::map<VarIdentSSA, V>;
using VarIdentSSASet = std::set<VarIdentSSA>;

// "varIdentSSA #n", never parenthesised.
void showsPrec(std::string& out, int prec, const VarIdentSSA& v);

// Generic traversal: one prefix constructor "VarIdentSSA" whose one field,
// "ssaKey", holds the integer.
std::string_view dataTypeName(const VarIdentSSA&);
std::string_view constructorName(const VarIdentSSA&);
std::span<const std::string_view> constructorFieldNames(const VarIdentSSA&);

} // namespace vornale::translator::compiler::il

template <> struct vornale::common::SteppedInteger<vornale::translator::compiler::il::VarIdentSSA> {
  static constexpr std::string_view typeName = "VarIdentSSA";
  static constexpr auto number = &vornale::translator::compiler::il::VarIdentSSA::ssaKey;
};
