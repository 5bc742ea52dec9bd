/*
 * Gives section fragments without a recorded qualifier the one found on other fragments of the
 * same name. The path starts in fragmentQualifierTable: the recorded table is regrouped into sets
 * by name, those sets yield entries for the unrecorded fragments, and both tables are joined. No
 * state outlives a call, and a name with conflicting qualifiers ends in a fatal error.
 */
#include "linker/binding/qualifier_inference.hpp"

#include "common/exception.hpp"
#include "common/util.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/description/placement_queries.hpp"

#include <string>

namespace vornale::translator::linker {

namespace {

[[noreturn]] void inconsistentQualifiers(const Bytes& name, const std::set<Qualifier>& set) {
  std::vector<std::string> shown;
  for (Qualifier qualifier : qualifierList(set, {}))
    shown.emplace_back(common::options::constructorName(qualifier));
  common::fatalError(std::nullopt, "inconsistent qualifiers for section " +
                                       escapeObjectName(sectionNameText(name)) + ": " +
                                       common::intercalateCommaAnd(shown));
}

} // namespace

QualifiersByName qualifiersByName(const SectionQualifiers& objectFragmentTable,
                                  const SectionNameByIndex& sectionNameByIndex) {
  QualifiersByName sets;
  // The name is looked up before sets is touched, so operator[] creates a set only when a
  // qualifier goes into it at once. No set is ever empty.
  for (const auto& [index, qualifier] : objectFragmentTable)
    if (const auto name = sectionNameByIndex.find(index); name != sectionNameByIndex.end())
      sets[name->second].insert(qualifier);
  return sets;
}

SectionQualifiers inferQualifiers(const SectionQualifiers& objectFragmentTable,
                                  const QualifiersByName& qualifiers,
                                  const std::vector<Section>& sections) {
  SectionQualifiers inferred;
  for (const Section& section : sections) {
    // Recorded fragments are passed over before their name is looked at, so Near and Far under one
    // name raise no error while all its fragments are recorded.
    if (objectFragmentTable.contains(section.s_index))
      continue;
    const auto set = qualifiers.find(section.s_header.sh_name);
    if (set == qualifiers.end())
      continue;
    if (set->second.size() != 1)
      inconsistentQualifiers(set->first, set->second);
    inferred.insert_or_assign(section.s_index, *set->second.begin());
  }
  return inferred;
}

SectionQualifiers fragmentQualifierTable(const SectionQualifiers& objectFragmentTable,
                                         const SectionNameByIndex& sectionNameByIndex,
                                         const std::vector<Section>& sections) {
  const SectionQualifiers inferred = inferQualifiers(
      objectFragmentTable, qualifiersByName(objectFragmentTable, sectionNameByIndex), sections);
  SectionQualifiers table = objectFragmentTable;
  // The keys cannot collide, since inferQualifiers skips each index that the recorded table holds.
  table.insert(inferred.begin(), inferred.end());
  return table;
}

} // namespace vornale::translator::linker
