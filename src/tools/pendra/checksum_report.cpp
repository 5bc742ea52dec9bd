#include "tools/pendra/checksum_report.hpp"

#include "simulator/rom.hpp"

namespace vornale::tools::pendra {

bool verifyModuleChecksums(std::ostream& out, const file::nut::Plugin& plugin) {
  bool allOk = true;
  std::size_t number = 1;
  for (const file::nut::Page& page : file::nut::modfile(plugin).pages) {
    const bool ok = simulator::verifyChecksum(page.pageImage);
    allOk = allOk && ok;
    out << "Page " << number++ << " - " << (ok ? "ok" : "bad") << std::endl;
  }
  return allOk;
}

} // namespace vornale::tools::pendra
