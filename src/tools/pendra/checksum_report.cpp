#include "tools/pendra/checksum_report.hpp"

#include "simulator/rom.hpp"

namespace vornale::tools::pendra {

void verifyModuleChecksums(std::ostream& out, const file::nut::Plugin& plugin) {
  std::size_t number = 1;
  for (const file::nut::Page& page : file::nut::modfile(plugin).pages)
    out << "Page " << number++ << " - "
        << (simulator::verifyChecksum(page.pageImage) ? "ok" : "bad") << std::endl;
}

} // namespace vornale::tools::pendra
