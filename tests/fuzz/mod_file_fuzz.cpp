// Fuzz target of the module-file reader: any bytes give a module or a
// failure text (an ordinary memory module is refused by its exception), and
// every module the reader accepts is written back by the writer and read
// again with the same pages.

#include "file/nut/mod_file.hpp"
#include "file/nut/nut_exception.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

using namespace vornale::file::nut;

namespace {

void roundTrip(const Plugin& plugin) {
  const ModFile& module = modfile(plugin);
  std::size_t held = 0;
  for (const PageGroup& group : pluginPageGroups(plugin))
    for (const auto& [position, image] : group)
      held += imagePageCount(image);
  check(held == module.pages.size() || std::holds_alternative<XMemoryModule>(plugin));

  const auto bytes = encodeModuleBytes(std::nullopt, module);
  check(bytes.has_value());
  const auto again = decodeModuleFile(module.modfilepath, *bytes);
  check(again.has_value());
  const ModFile& reread = modfile(*again);
  check(reread.pages.size() == module.pages.size());
  for (std::size_t i = 0; i < module.pages.size(); ++i)
    check(reread.pages[i].pageImage == module.pages[i].pageImage &&
          reread.pages[i].pageCustom == module.pages[i].pageCustom);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto plugin = decodeModuleFile("fuzz.mod", bytes);
    if (plugin)
      roundTrip(*plugin);
    else
      check(!plugin.error().empty());
  } catch (const NutException& e) {
    check(std::holds_alternative<MemoryModuleNotAccepted>(e.alternative()));
  }
  return 0;
}
