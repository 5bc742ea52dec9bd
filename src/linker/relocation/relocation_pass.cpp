/*
 * Decides from the requested output formats whether sections need a second, load-time relocated
 * copy and whether neighbouring memories are folded. An absent primary format compares unequal to
 * every format, so it requests nothing.
 */
#include "linker/relocation/relocation_pass.hpp"

#include "linker/core/placement_texts.hpp"

namespace vornale::translator::linker {

namespace {

bool requested(const RequestedOutputs& outputs, OutputFormat format) {
  return outputs.outputFormat == format ||
         std::ranges::find(outputs.extraOutputFormats, format) != outputs.extraOutputFormats.end();
}

} // namespace

bool loadTimeRelocatedFormat(const std::optional<OutputFormat>& format) {
  return format == OutputFormat::Hunk || format == OutputFormat::TOS;
}

std::optional<std::pair<OutputFormat, const LinkRelocationTable*>>
loadTimeTable(const std::optional<OutputFormat>& outputFormat,
              const std::map<OutputFormat, LinkRelocationTable>& tables) {
  if (!loadTimeRelocatedFormat(outputFormat))
    return std::nullopt;
  // The optional can be dereferenced here because the check above fails for an empty one.
  const auto table = tables.find(*outputFormat);
  if (table == tables.end())
    return std::nullopt;
  // Points into the caller's map, which must outlive the result.
  return std::pair{*outputFormat, &table->second};
}

bool mergesRawMemories(const RequestedOutputs& outputs) {
  return !outputs.noMergeRawMemories &&
         (requested(outputs, OutputFormat::Raw) || requested(outputs, OutputFormat::PRG)) &&
         !requested(outputs, OutputFormat::Mod1File) && !requested(outputs, OutputFormat::Mod2File);
}

} // namespace vornale::translator::linker
