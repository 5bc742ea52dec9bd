// Fuzz target of the module-description reader: any bytes give a module or
// a failure text naming the file; every module the reader accepts is
// written back through the same mapping and read again unchanged, makes a
// module file that the module file reader takes, and its plug-in is placed
// into the calculator's pages without two entries on one page.

#include "file/nut/mod_file.hpp"
#include "file/nut/nut_exception.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <variant>

using namespace vornale::file::nut;
namespace xml = vornale::platform::xml;

namespace {

void roundTrip(const ModFile& module) {
  const xml::Element element = xml::writeElement(xpModFile(), module);
  const auto document = xml::writeDocument(element);
  check(document.has_value());
  const auto again = decodeModFileDesc("fuzz.moddesc", *document);
  check(again.has_value() && *again == module);
}

// The module with blank pages, encoded in its own format and read back.
void readBack(ModFile module) {
  for (Page& p : module.pages)
    p.pageImage.assign(pageWords, 0);
  const auto bytes = encodeModuleBytes(std::nullopt, module);
  check(bytes.has_value());
  const auto plugin = decodeModuleFile("fuzz.mod", *bytes);
  check(plugin.has_value() && !misplacedPage(modfile(*plugin)));
}

void place(const ModFile& module) {
  try {
    const auto plugin = classifyModule(module);
    if (!plugin)
      return;
    const auto placed = insertPlugin(*plugin, {8}, {}, std::nullopt);
    if (!placed)
      return;
    std::set<std::int64_t> pages;
    for (const auto& [page, image] : *placed)
      check(page >= 0 && page <= 15 && page != 8 && pages.insert(page).second);
  } catch (const NutException& e) {
    check(std::holds_alternative<MemoryModuleNotAccepted>(e.alternative()));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto module = decodeModFileDesc("fuzz.moddesc", bytes);
  if (!module) {
    check(module.error().starts_with("fuzz.moddesc: "));
    return 0;
  }
  roundTrip(*module);
  readBack(*module);
  place(*module);
  return 0;
}
