#pragma once
// Disagreements between the runtime attributes of the linked objects: the
// keys and values that the comparison treats specially (semi-hosted stubs,
// 680x0 core families, the C start-up variant), and the error that reports
// each attribute whose objects disagree.

#include "common/symbol.hpp"
#include "linker/core/placement_texts.hpp"
#include "object/rt_attr.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::linker {

const common::Symbol& stubsKey();
const common::Symbol& coreKey();
const common::Symbol& cstartupKey();
inline constexpr std::string_view semiHostedValue = "semi_hosted";

// The DWARF tag codes of the fragment and runtime-attribute entries.
std::optional<std::int64_t> fragmentTagCode();
std::optional<std::int64_t> rtAttributesTagCode();

bool isWildRTAttr(const RTAttr& attribute);

// The family of a 680x0 core model: 68010 runs what 68000 runs, and 68030,
// 68040 and 68060 run what 68020 runs.
std::string normalizeCoreModel(const std::string& core);

// The values of a value map in ascending order without "semi_hosted", then
// the tail.
template <typename V>
std::vector<std::string> valuesWithoutSemiHosted(std::vector<std::string> tail,
                                                 const std::map<std::string, V>& values) {
  std::vector<std::string> result;
  for (const auto& entry : values)
    if (entry.first != semiHostedValue)
      result.push_back(entry.first);
  result.insert(result.end(), tail.begin(), tail.end());
  return result;
}

// The core families of the values of a value map in ascending order, then
// the tail; equal families are not merged here.
template <typename V>
std::vector<std::string> coreModelFamilies(std::vector<std::string> tail,
                                           const std::map<std::string, V>& values) {
  std::vector<std::string> result;
  for (const auto& entry : values)
    result.push_back(normalizeCoreModel(entry.first));
  result.insert(result.end(), tail.begin(), tail.end());
  return result;
}

template <typename Key, typename V>
bool hasSeveralValues(const Key&, const std::map<std::string, V>& values) {
  return values.size() >= 2;
}

[[noreturn]] void corruptRuntimeAttribute();

// Per value of one attribute, the paths of the objects that declare it, in
// the order they were collected.
using AttributeValueOrigins = std::map<std::string, std::vector<std::string>>;
// Only attributes whose objects disagree; ordered by interning order.
using AttributeConflicts = std::map<common::Symbol, AttributeValueOrigins>;

// `value "V" (in a.o, b.o and c.o)`.
std::string attributeValueOrigin(const std::string& value, const std::vector<std::string>& objects);
std::vector<std::string> attributeValueOrigins(const AttributeValueOrigins& origins);
std::string runtimeModelConflictError(const common::Symbol& name,
                                      const AttributeValueOrigins& origins);
PlacementState runtimeModelConflictErrors(const AttributeConflicts& conflicts,
                                          PlacementState state);

} // namespace vornale::translator::linker
