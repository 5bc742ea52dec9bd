#pragma once
// The identities of references and of increment sites in intermediate
// trees. The debugger's trees carry the absent identity 0 in both.

#include "common/stepped_integer.hpp"
#include "object/il/enumeration.hpp"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornale::translator::compiler::il {

struct RefIdent {
  std::int64_t unRefIdent;
  friend bool operator==(const RefIdent&, const RefIdent&) = default;
  friend auto operator<=>(const RefIdent&, const RefIdent&) = default;
};

inline constexpr RefIdent noRefIdent{0};

// Compared for equality only; enumerates as its integer.
struct PostIncIdentity {
  std::int64_t piiKey;
  friend bool operator==(const PostIncIdentity&, const PostIncIdentity&) = default;
};

inline constexpr PostIncIdentity noPostIncIdentity{0};

// "refIdent n" and "postIdent: n", never parenthesised.
void showsPrec(std::string& out, int prec, const RefIdent& v);
void showsPrec(std::string& out, int prec, const PostIncIdentity& v);

} // namespace vornale::translator::compiler::il

template <>
struct vornale::common::SteppedInteger<vornale::translator::compiler::il::PostIncIdentity> {
  static constexpr std::string_view typeName = "PostIncIdentity";
  static constexpr auto number = &vornale::translator::compiler::il::PostIncIdentity::piiKey;
};
