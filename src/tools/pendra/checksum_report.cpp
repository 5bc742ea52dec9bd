#include "tools/pendra/checksum_report.hpp"

#include "common/overloaded.hpp"
#include "simulator/rom.hpp"

#include <functional>
#include <variant>
#include <vector>

namespace vornale::tools::pendra {

namespace {

std::vector<std::reference_wrapper<const file::nut::PageImage>>
pageImages(const file::nut::Plugin& plugin) {
  std::vector<std::reference_wrapper<const file::nut::PageImage>> out;
  for (const file::nut::PageGroup& group : file::nut::pluginPageGroups(plugin))
    for (const auto& [position, image] : group)
      std::visit(common::overloaded{[&](const file::nut::SingleImage& single) {
                                      out.push_back(std::cref(single.entry.pageImage));
                                    },
                                    [&](const file::nut::BankedImage& banked) {
                                      for (const auto& [bank, entry] : banked.banks)
                                        out.push_back(std::cref(entry.pageImage));
                                    }},
                 image);
  return out;
}

} // namespace

void verifyModuleChecksums(std::ostream& out, const file::nut::Plugin& plugin) {
  std::size_t number = 1;
  for (const file::nut::PageImage& words : pageImages(plugin))
    out << "Page " << number++ << " - " << (simulator::verifyChecksum(words) ? "ok" : "bad")
        << std::endl;
}

} // namespace vornale::tools::pendra
