#pragma once
// Which qualifiers the C type model counts as memory qualifiers (where an
// object lives) and as function qualifiers (how a function is called), the
// qualifier sets that types carry, and the pairing of the C front end's
// attribute codes for memories and function kinds with qualifiers.

#include "common/options/qualifier.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vornale::common::options {
template <typename Core> struct Options;
} // namespace vornale::common::options

namespace vornale::translator::clang {
enum class AttributeTag : std::uint8_t;
} // namespace vornale::translator::clang

namespace vornale::translator::compiler {

// Plain, Near, Far, Far24, Huge, ZPage, Tiny, Chip, Data16, Data20, Data32,
// TinyFlash, Flash, FarFlash, HugeFlash and VRAM.
const std::set<common::options::Qualifier>& acceptedQualifiers();
// BankedFunction, NearFunction, FarFunction and NonBankedFunction.
const std::set<common::options::Qualifier>& acceptedFunQualifiers();

// Whether the run enabled the huge memory attribute.
template <typename Core> bool hugeActive(const common::options::Options<Core>& options) {
  return std::ranges::find(options._optEnableAttribute, common::options::Qualifier::Huge) !=
         options._optEnableAttribute.end();
}

// The front end's attribute of each memory and function qualifier that has
// one: a one-to-one pairing, in a fixed order.
using AddressSpace = std::pair<clang::AttributeTag, common::options::Qualifier>;
const std::vector<AddressSpace>& addressSpaces();

// Looked up by the attribute's front-end code; absent for an attribute that
// names no memory or function kind.
std::optional<common::options::Qualifier>
clangAddressSpaceToQualifier(clang::AttributeTag attribute);
// Absent for the qualifiers without a front-end attribute (Plain, Chip, the
// C type qualifiers and the calling qualifiers among them).
std::optional<clang::AttributeTag>
qualifierToClangAddressSpace(common::options::Qualifier qualifier);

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
