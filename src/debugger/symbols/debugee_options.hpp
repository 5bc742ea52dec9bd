#pragma once
// The settings a loaded program was built with, merged into the debugger's
// options: each vendor configuration section of the executable may record a
// core, code and data models, a target system and enabled qualifiers.

#include "common/enum.hpp"
#include "common/options/record.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/tag.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel {

// A core enumeration: the display text of each value, with the value.
template <typename Core> using CoreNames = std::vector<std::pair<std::string, Core>>;

// Every value of the enumeration with its text, from the first onwards.
template <typename Core> CoreNames<Core> coreNames() {
  CoreNames<Core> names;
  for (const Core core : common::allValues<Core>())
    names.emplace_back(std::string(common::enumName(core)), core);
  return names;
}

// The options with one recorded settings entry applied: a recorded core
// (named exactly) replaces the current one; code and data models fill only
// what is unset; a target replaces only `TargetEmbedded`; recorded
// qualifiers follow the current ones, each kept once where first seen.
template <typename Core>
common::options::Options<Core>
applyOptionSettings(const CoreNames<Core>& cores, common::options::Options<Core> options,
                    const file::dwarf::DIE_OptionSettings& settings) {
  if (settings._optsetting_core) {
    const auto named =
        std::ranges::find(cores, *settings._optsetting_core, &std::pair<std::string, Core>::first);
    if (named != cores.end())
      options._optCore = named->second;
  }
  if (!options._optCodeModel)
    options._optCodeModel = settings._optsetting_codeModel;
  if (!options._optDataModel)
    options._optDataModel = settings._optsetting_dataModel;
  if (settings._optsetting_target && options._optTarget == common::options::Target::TargetEmbedded)
    options._optTarget = *settings._optsetting_target;
  if (settings._optsetting_enabled_qualifiers) {
    std::vector<common::options::Qualifier> merged;
    const auto keep = [&merged](common::options::Qualifier q) {
      if (std::ranges::find(merged, q) == merged.end())
        merged.push_back(q);
    };
    std::ranges::for_each(options._optEnableAttribute, keep);
    std::ranges::for_each(*settings._optsetting_enabled_qualifiers, keep);
    options._optEnableAttribute = std::move(merged);
  }
  return options;
}

// The options with the settings of the program's vendor sections applied,
// the last section first, so that the first section's settings are applied
// last. A section counts only with exactly one settings entry. Without debug
// information the options stay as they are.
template <typename Core, typename R>
common::options::Options<Core> debugeeOptions(const CoreNames<Core>& cores,
                                              common::options::Options<Core> options,
                                              const DebugInfo<R>* info) {
  if (!info)
    return options;
  const auto tag = file::dwarf::DW_Tag(file::dwarf::DW_Tag::DW_TAG_option_settings);
  for (auto section = info->_vendorInfo->rbegin(); section != info->_vendorInfo->rend();
       ++section) {
    const auto entries = section->find(tag);
    if (entries == section->end() || entries->second.size() != 1)
      continue;
    if (const auto* settings =
            std::get_if<file::dwarf::DIE_OptionSettings>(&entries->second.begin()->second))
      options = applyOptionSettings(cores, std::move(options), *settings);
  }
  return options;
}

} // namespace vornale::debugger::kernel
