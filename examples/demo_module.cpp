// Writes the demo's module file: a MOD1 module titled DEMO with two ROM
// pages that the calculator places on any free port page. The module tool
// will build such files from a description; until then this program makes
// the one the demo feeds to the board tool.
//
//   demo_module OUTPUT.mod

#include "common/file_io.hpp"
#include "file/nut/mod_file.hpp"

#include <cstdint>
#include <iostream>

namespace {

using namespace vornale;

// A page whose words count up from `first`, kept to 10 bits.
file::nut::Page demoPage(const std::string& name, std::uint16_t first) {
  file::nut::Page page;
  page.pageName = name;
  page.page = 0x1F;
  page.pageCustom = file::nut::emptyCustom();
  page.pageImage.resize(file::nut::pageWords);
  for (std::size_t i = 0; i < page.pageImage.size(); ++i)
    page.pageImage[i] = static_cast<std::uint16_t>((first + i) & 0x3FF);
  return page;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: demo_module OUTPUT.mod\n";
    return 1;
  }
  file::nut::ModFile module;
  module.fileformat = "MOD1";
  module.title = "DEMO";
  module.version = "1.0";
  module.customHeader = file::nut::emptyCustom();
  module.pages = {demoPage("DEMO1", 0), demoPage("DEMO2", 0x200)};
  module.numPages = module.pages.size();
  const auto bytes = file::nut::encodeModuleBytes(std::nullopt, module);
  if (!bytes) {
    for (const std::string& message : bytes.error())
      std::cerr << message << "\n";
    return 1;
  }
  try {
    common::replaceFile(argv[1], *bytes);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
