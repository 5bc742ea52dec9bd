#include "linker/inputs/object_checks.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"

#include <variant>

namespace vornale::translator::linker {

using file::dwarf::DW_Tag;
using file::elf::ELFObject;

namespace {

std::optional<std::string> badBinding(const ELFObject& object) {
  for (const auto& [name, definition] : object.eo_defs) {
    const bool definable = std::visit(
        common::overloaded{[](const Local&) { return true; }, [](const Public&) { return true; },
                           [](const Weak&) { return true; }, [](const auto&) { return false; }},
        definition.st_bind);
    if (!definable) {
      std::string text = "symbol ";
      common::showBytesLiteral(text, name);
      return text + " is defined with binding " + common::show(definition.st_bind);
    }
  }
  return std::nullopt;
}

template <typename Entry>
std::optional<std::string> badEntryKind(const ELFObject& object, DW_Tag tag) {
  const auto* entries = file::elf::vendorEntries(object.eo_vendorInfo, tag);
  if (entries == nullptr)
    return std::nullopt;
  for (const auto& [offset, entry] : *entries)
    if (!std::holds_alternative<Entry>(entry))
      return "an entry of another kind under " + common::show(tag) + " at offset " +
             std::to_string(offset);
  return std::nullopt;
}

} // namespace

std::optional<std::string> malformedObject(const ELFObject& object) {
  namespace d = file::dwarf;
  for (const auto& fault :
       {badBinding(object), badEntryKind<d::DIE_Fragment>(object, DW_Tag::DW_TAG_fragment),
        badEntryKind<d::DIE_Requires>(object, DW_Tag::DW_TAG_require_symbols),
        badEntryKind<d::DIE_FormattersUsed>(object, DW_Tag::DW_TAG_formatters_used),
        badEntryKind<d::DIE_RTAttributes>(object, DW_Tag::DW_TAG_rt_attributes)})
    if (fault)
      return object.eo_filepath + ": malformed object: " + *fault;
  return std::nullopt;
}

} // namespace vornale::translator::linker
