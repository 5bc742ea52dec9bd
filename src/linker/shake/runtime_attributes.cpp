/*
 * Works out which runtime attributes are active in a link, with the reason for each, and reads the
 * attributes and build settings that objects record. The command line, the target and the
 * formatters in use each yield a list of attribute and reason pairs, and such lists can be merged
 * into one. An object's own attributes are then matched against an active list. The functions keep
 * no state between calls, so the caller decides the order in which lists are joined, and that
 * order matters where an attribute occurs twice.
 */
#include "linker/shake/runtime_attributes.hpp"

#include "common/exception.hpp"
#include "file/elf/linking_read.hpp"

#include <algorithm>

namespace vornale::translator::linker {

using common::options::Target;
using file::dwarf::DIE_OptionSettings;
using file::dwarf::DIE_RTAttributes;
using file::dwarf::DW_Tag;
using file::dwarf::VendorInfo;
using file::elf::ELFObject;

namespace {

using Entries = file::dwarf::VendorEntries;

// The attribute list of every runtime-attribute entry, in key order.
std::vector<std::vector<RTAttr>> attributeLists(const std::optional<VendorInfo>& info) {
  std::vector<std::vector<RTAttr>> lists;
  if (const Entries* entries = file::elf::vendorEntries(info, DW_Tag::DW_TAG_rt_attributes))
    for (const auto& [id, entry] : *entries) {
      // A wrong kind stops the link here, while attributesNamed quietly gives nothing for the same
      // entry. The functions built on this helper, activeAttr and semiHosted, thus share the
      // strict behaviour.
      const auto* attributes = std::get_if<DIE_RTAttributes>(&entry);
      if (attributes == nullptr)
        common::internalError("an entry of another kind under the runtime-attribute tag");
      // An entry without a list still adds an empty one, which yields no attributes in the loops
      // of the callers.
      lists.push_back(attributes->_rt_attr.value_or(std::vector<RTAttr>{}));
    }
  return lists;
}

std::optional<std::string> firstValue(const Entries& entries, std::string_view key) {
  // Entries without the key are passed over, so the value may come from a later entry. Within an
  // entry the first match in list order counts.
  for (const auto& [id, entry] : entries)
    if (const auto named = attributesNamed(key, entry); !named.empty())
      return named.front().rtValue;
  return std::nullopt;
}

// A value that is already set is never replaced, so the order of the calls decides which object
// wins.
template <typename T> void takeFirst(std::optional<T>& into, const std::optional<T>& from) {
  if (!into)
    into = from;
}

} // namespace

ActiveMap activeMap(const ActiveList& list) { return mapFromList(list); }

std::optional<LibAttrs> libattrs(const ObjectFile& input) {
  const auto* object = std::get_if<ObjObject>(&input);
  if (object == nullptr)
    common::internalError("libattrs: an archive where an object is required");
  return libattrs(object->object);
}

std::optional<LibAttrs> libattrs(const ELFObject& object) {
  // The attributes come from the vendor information but the option settings from the separate
  // configuration information, and both must be there. An object with "doubleSize" but no settings
  // therefore gives no result at all.
  const Entries* attributes =
      file::elf::vendorEntries(object.eo_vendorInfo, DW_Tag::DW_TAG_rt_attributes);
  const Entries* settings =
      file::elf::vendorEntries(object.eo_vendorConfigInfo, DW_Tag::DW_TAG_option_settings);
  if (attributes == nullptr || settings == nullptr || settings->empty())
    return std::nullopt;
  const auto* first = std::get_if<DIE_OptionSettings>(&settings->begin()->second);
  if (first == nullptr)
    return std::nullopt;
  // The values are matched to the fields of LibAttrs by position. Several fields are optional
  // strings, so swapping the two size lookups would still compile and give wrong settings.
  return LibAttrs{first->_optsetting_codeModel,
                  first->_optsetting_core,
                  first->_optsetting_dataModel,
                  firstValue(*attributes, "doubleSize"),
                  firstValue(*attributes, "longDoubleSize"),
                  file::elf::recordedLanguage(object.eo_vendorInfo)};
}

std::vector<RTAttr> attributesNamed(std::string_view key,
                                    const file::dwarf::XDIE<std::uint64_t>& entry) {
  const auto* attributes = std::get_if<DIE_RTAttributes>(&entry);
  if (attributes == nullptr || !attributes->_rt_attr)
    return {};
  // The key is interned once before the copy, so each attribute is compared by symbol.
  const common::Symbol name = common::intern(key);
  std::vector<RTAttr> named;
  std::ranges::copy_if(*attributes->_rt_attr, std::back_inserter(named),
                       [&](const RTAttr& a) { return a.rtName == name; });
  return named;
}

std::optional<ActiveList> activeAttr(const ActiveList& active, const ELFObject& object) {
  const ActiveMap map = activeMap(active);
  ActiveList found;
  // The set drops repeats within one entry but not across entries: an active attribute listed in
  // two entries is found twice.
  for (const auto& list : attributeLists(object.eo_vendorInfo))
    for (const auto& entry : restrictKeys(map, AttrSet(list.begin(), list.end())))
      found.push_back(entry);
  if (found.empty())
    return std::nullopt;
  return found;
}

std::optional<std::vector<RTAttr>> semiHosted(const std::optional<VendorInfo>& vendorInfo) {
  // Name and value must both match, so "stubs" with another value is not collected.
  const RTAttr stub = rtAttrByName("stubs", "semi_hosted");
  std::vector<RTAttr> stubs;
  for (const auto& list : attributeLists(vendorInfo))
    std::ranges::copy_if(list, std::back_inserter(stubs),
                         [&](const RTAttr& a) { return a == stub; });
  if (stubs.empty())
    return std::nullopt;
  return stubs;
}

ActiveRuntimeAttributes
activeRuntimeAttributes(const std::vector<std::pair<std::string, std::string>>& rtattrs,
                        bool initializeLargeData, Target target, clang::Arch arch,
                        const std::optional<BoardSupport>& boardSupport) {
  ActiveRuntimeAttributes lists;
  // The pairs keep their order and repeats. The flag's "initialize" = "large" comes last, so in a
  // map built from this list its reason replaces that of an equal pair given by name.
  for (const auto& [name, value] : rtattrs)
    lists.commandLine.emplace_back(rtAttrByName(name, value), RTfromCommandLine{});
  if (initializeLargeData)
    lists.commandLine.emplace_back(rtAttrByName("initialize", "large"),
                                   RTfromCommandLineLargeData{});
  ActiveList& d = lists.defaults;
  d.emplace_back(rtAttrByName("exit", "stdexit"), RTbuiltInDefault{});
  d.emplace_back(rtAttrByName("initialize", "normal"), RTbuiltInDefault{});
  // The target is tested before the board support, so a start-up value of the board has no effect
  // for the Amiga. A board support without a start-up value falls through to "normal".
  if (target == Target::TargetAmiga)
    d.emplace_back(rtAttrByName("cstartup", "amiga"), RTselectedTarget{target});
  else if (boardSupport && boardSupport->startup)
    d.emplace_back(rtAttrByName("cstartup", *boardSupport->startup),
                   RTboardSupport{boardSupport->boardSupportName});
  else
    d.emplace_back(rtAttrByName("cstartup", "normal"), RTbuiltInDefault{});
  // The Mega65 gets its code slot on any architecture, the F256 its two slots only on the 6502.
  // Other combinations get no slot attribute.
  if (target == Target::TargetMega65) {
    d.emplace_back(rtAttrByName("codeSlot", "5"), RTselectedTarget{target});
  } else if (target == Target::TargetF256 && arch == clang::Arch::Arch6502) {
    d.emplace_back(rtAttrByName("codeSlot", "5"), RTselectedTarget{target});
    d.emplace_back(rtAttrByName("dataSlot", "4"), RTselectedTarget{target});
  }
  return lists;
}

FormatInspection formatInspection(const std::set<Formatter>& used) {
  // These defaults stay for a group in which no formatter is used. With only PrintFloat in use,
  // the printf class becomes PrintFloat by inspection while scanf keeps ReadNoFloat as a built-in
  // default.
  FormatInspection inspection{Formatter::PrintReduced, RTbuiltInDefault{}, Formatter::ReadNoFloat,
                              RTbuiltInDefault{}};
  // Ascending order: the last of each group is the most capable one.
  for (const Formatter f : used) {
    if (printFormatter(f)) {
      inspection.printfClass = f;
      inspection.printfReason = RTformatInspection{};
    } else {
      inspection.scanfClass = f;
      inspection.scanfReason = RTformatInspection{};
    }
  }
  return inspection;
}

FormatInspection formatInspection(const NameMap<std::vector<Formatter>>& formatterUse) {
  // The names of the users do not matter here; the set removes repeats and supplies the ascending
  // order that the other overload depends on.
  std::set<Formatter> used;
  for (const auto& [name, formatters] : formatterUse)
    used.insert(formatters.begin(), formatters.end());
  return formatInspection(used);
}

ActiveList formatActive(const FormatInspection& inspection) {
  return {{rtAttrByName("printf", std::string(formatterRT(inspection.printfClass))),
           inspection.printfReason},
          {rtAttrByName("scanf", std::string(formatterRT(inspection.scanfClass))),
           inspection.scanfReason}};
}

// A pair counts as a repeat only when its reason is equal too. The same attribute as a built-in
// default and from the command line stays in the list twice. Repeats inside the first list are
// dropped as well.
ActiveList mergeActive(const ActiveList& first, const ActiveList& second) {
  ActiveList merged;
  for (const ActiveList* list : {&first, &second})
    for (const ActiveAttr& pair : *list)
      if (std::ranges::find(merged, pair) == merged.end())
        merged.push_back(pair);
  return merged;
}

ProgramSettings programSettings(const std::vector<ObjectFile>& objects) {
  ProgramSettings settings;
  for (const ObjectFile& input : objects) {
    const auto* object = std::get_if<ObjObject>(&input);
    if (object == nullptr)
      continue;
    // Each setting is taken on its own, so the result can mix objects: if the first records only a
    // core and the second a core and a code model, the core comes from the first and the code
    // model from the second.
    if (const auto attrs = libattrs(object->object)) {
      takeFirst(settings.codeModel, attrs->codeModel);
      takeFirst(settings.core, attrs->core);
      takeFirst(settings.doubleSize, attrs->doubleSize);
      takeFirst(settings.dataModel, attrs->dataModel);
    }
  }
  return settings;
}

} // namespace vornale::translator::linker
