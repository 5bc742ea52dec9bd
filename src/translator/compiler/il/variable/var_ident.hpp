#pragma once
// The identity of a variable of a function or translation unit in the
// compiler's back end, with the maps and sets keyed by it.

#include "common/stepped_integer.hpp"
#include "object/il/enumeration.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace vornale::translator::compiler::il {

struct VarIdent {
  std::int64_t varKey;
  friend bool operator==(const VarIdent&, const VarIdent&) = default;
  friend auto operator<=>(const VarIdent&, const VarIdent&) = default;
};

template <typename V> using VarIdentMap = std::map<VarIdent, V>;
using VarIdentSet = std::set<VarIdent>;

// "varIdent n", never parenthesised.
void showsPrec(std::string& out, int prec, const VarIdent& v);

} // namespace vornale::translator::compiler::il

template <> struct vornale::common::SteppedInteger<vornale::translator::compiler::il::VarIdent> {
  static constexpr std::string_view typeName = "VarIdent";
  static constexpr auto number = &vornale::translator::compiler::il::VarIdent::varKey;
};
