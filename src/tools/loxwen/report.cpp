/*
 * Lists which module sits on which calculator page and closes with a line on how full the board
 * is. allocationReport calls allocationTable once per variant and adds headings when there are
 * several. The number of used pages comes from the caller and is not counted from the tables.
 */
#include "tools/loxwen/report.hpp"

#include "tools/loxwen/source_text.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace vornale::tools::loxwen {

namespace {

// A module without pages sorts before every page.
std::int64_t firstPage(const simulator::PluginMapping& plugin) {
  // This is the first page in the module's own order, not the lowest: a module on pages 12 and 8
  // sorts as 12.
  return plugin.pages.empty() ? -1 : plugin.pages.front().page;
}

} // namespace

std::string allocationTable(const simulator::ROM& variant) {
  std::vector<simulator::PluginMapping> plugins = simulator::pluginMappings(variant);
  // The stable sort keeps modules with equal keys, such as several without pages, in the order
  // pluginMappings returned them.
  std::ranges::stable_sort(plugins, {}, firstPage);
  std::string out;
  for (const simulator::PluginMapping& plugin : plugins) {
    const std::string name = file::nut::pluginText(plugin.plugin);
    for (const simulator::PageMapping& page : plugin.pages) {
      // The three spaces take the place of ":b ", so names line up with those of one-digit bank
      // lines.
      if (page.banks.size() == 1 && page.banks.front().bank == simulator::defaultBank) {
        appendLine(out, fmt::format("{:x}   {}", page.page, name));
        continue;
      }
      for (const simulator::BankMapping& bank : page.banks)
        appendLine(out, fmt::format("{:x}:{} {}", page.page, bank.bank, name));
    }
  }
  return out;
}

std::string allocationReport(std::uint16_t pageCount, std::size_t used,
                             const std::vector<simulator::ROM>& variants) {
  std::string out;
  if (variants.size() == 1)
    out += allocationTable(variants.front());
  else
    for (std::size_t i = 0; i < variants.size(); ++i) {
      appendLine(out, "-------------");
      appendLine(out, "Allocation " + std::to_string(i + 1));
      out += allocationTable(variants[i]);
    }
  if (used == pageCount)
    appendLine(out, "(all Ravivo pages filled up)");
  else
    appendLine(out, "using " + std::to_string(used) + " pages out of " + std::to_string(pageCount) +
                        " pages available");
  return out;
}

} // namespace vornale::tools::loxwen
