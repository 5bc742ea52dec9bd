/*
 * Decides from the requested output formats which load-time relocation table applies and whether
 * raw memories are merged, and reports broken scatter-to links as internal errors.
 */
#include "translator/linker/relocation_pass.hpp"

#include "translator/linker/placement_texts.hpp"

namespace vornale::translator::linker {

namespace {

bool requested(const RequestedOutputs& outputs, OutputFormat format) {
  return outputs.outputFormat == format ||
         std::ranges::find(outputs.extraOutputFormats, format) != outputs.extraOutputFormats.end();
}

} // namespace

// The pointer given back refers into the caller's map, which must outlive it.
std::optional<std::pair<OutputFormat, const LinkRelocationTable*>>
loadTimeTable(const std::optional<OutputFormat>& outputFormat,
              const std::map<OutputFormat, LinkRelocationTable>& tables) {
  // An absent format differs from both values and so returns here, before it is dereferenced
  // below.
  if (outputFormat != OutputFormat::Hunk && outputFormat != OutputFormat::TOS)
    return std::nullopt;
  const auto table = tables.find(*outputFormat);
  if (table == tables.end())
    return std::nullopt;
  return std::pair{*outputFormat, &table->second};
}

// One Mod1File or Mod2File output, main or extra, rules merging out: Raw with an extra Mod1File
// gives false, Raw with an extra PRG gives true.
bool mergesRawMemories(const RequestedOutputs& outputs) {
  return !outputs.noMergeRawMemories &&
         (requested(outputs, OutputFormat::Raw) || requested(outputs, OutputFormat::PRG)) &&
         !requested(outputs, OutputFormat::Mod1File) && !requested(outputs, OutputFormat::Mod2File);
}

namespace relocation_pass_detail {

void missingScatterMemory(const std::string& name, const Section& section) {
  common::internalError("scatter memory '" + name + "' of section '" +
                        escapeObjectName(sectionName(section)) + "' is not a memory of the link");
}

void cyclicScatterMemory(const std::string& name) {
  common::internalError("scatter memory '" + name + "' copies itself");
}

} // namespace relocation_pass_detail

} // namespace vornale::translator::linker
