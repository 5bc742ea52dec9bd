#pragma once
// Which qualifiers the C type model counts as memory qualifiers (where an
// object lives) and as function qualifiers (how a function is called), and
// the qualifier sets that types carry.

#include "common/options/qualifier.hpp"

#include <set>
#include <span>
#include <string>

namespace vornale::translator::compiler {

// Plain, Near, Far, Far24, Huge, ZPage, Tiny, Chip, Data16, Data20, Data32,
// TinyFlash, Flash, FarFlash, HugeFlash and VRAM.
const std::set<common::options::Qualifier>& acceptedQualifiers();
// BankedFunction, NearFunction, FarFunction and NonBankedFunction.
const std::set<common::options::Qualifier>& acceptedFunQualifiers();

// The qualifiers a type carries at one level; iterates in enumeration order.
using QualifierSet = std::set<common::options::Qualifier>;

// The set of the listed qualifiers; duplicates collapse.
inline QualifierSet qualifiersFromList(std::span<const common::options::Qualifier> qualifiers) {
  return QualifierSet(qualifiers.begin(), qualifiers.end());
}

// Each member's keyword with one blank in front of it, in enumeration
// order: " const volatile"; the empty set gives the empty text.
inline std::string showQualifiers(const QualifierSet& qualifiers) {
  std::string out;
  for (const auto q : qualifiers) {
    out += ' ';
    out += common::options::showQualifier(q);
  }
  return out;
}

} // namespace vornale::translator::compiler
