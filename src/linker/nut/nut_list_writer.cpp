#include "linker/nut/nut_list_writer.hpp"

#include "file/nut/nut_exception.hpp"
#include "linker/nut/xrom_layout.hpp"

namespace vornale::translator::linker {

namespace {

// The plug-in of the module, or nothing; a module that classification
// refuses outright is no plug-in either.
std::optional<file::nut::Plugin> pluginOf(const file::nut::ModFile& module) {
  try {
    auto plugin = file::nut::classifyModule(module);
    if (!plugin)
      return std::nullopt;
    return std::move(*plugin);
  } catch (const file::nut::NutException&) {
    return std::nullopt;
  }
}

} // namespace

CustomListSections nutListSections(const file::nut::ModFile& description,
                                   const file::nut::MemoryImages& images, bool noSecondaries) {
  const std::optional<file::nut::Plugin> plugin =
      pluginOf(file::nut::populatePages(description, images).module);
  if (!plugin)
    return {};
  auto layout = xromLayout(noSecondaries, *plugin);
  if (!layout)
    return {};
  CustomListSections sections;
  sections.afterSectionsTable = [def =
                                     std::move(*layout)](const common::pretty::PContext& context) {
    return xromSummary(def, context);
  };
  return sections;
}

} // namespace vornale::translator::linker
