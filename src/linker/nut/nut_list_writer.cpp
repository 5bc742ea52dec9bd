/*
 * Decides whether the XROM summary goes into the list file: a missing plug-in or a failed layout
 * yields default sections, so the layout's error is dropped here.
 */
#include "linker/nut/nut_list_writer.hpp"

#include "linker/nut/module_limits.hpp"
#include "linker/nut/xrom_layout.hpp"

namespace vornale::translator::linker {

CustomListSections nutListSections(const file::nut::ModFile& description,
                                   const file::nut::MemoryImages& images, bool noSecondaries) {
  const std::optional<file::nut::Plugin> plugin = linkedPlugin(description, images);
  if (!plugin)
    return {};
  auto layout = xromFunctions(noSecondaries, *plugin);
  if (!layout)
    return {};
  CustomListSections sections;
  // The closure takes the layout by move because the local ends with this call, before the list
  // writer runs the hook.
  sections.afterSectionsTable = [functions =
                                     std::move(*layout)](const common::pretty::PContext& context) {
    return xromSummary(functions, context);
  };
  return sections;
}

} // namespace vornale::translator::linker
