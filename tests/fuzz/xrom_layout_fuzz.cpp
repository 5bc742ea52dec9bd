// Fuzz target of the XROM layout: any module file gives its layout or a
// list of error texts, with and without secondary FATs, and never hangs;
// every layout renders as a summary.

#include "file/nut/nut_exception.hpp"
#include "fuzz_check.hpp"
#include "linker/nut/xrom_layout.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vornale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto plugin = file::nut::decodeModuleFile("fuzz.mod", bytes);
    if (!plugin)
      return 0;
    for (bool noSecondaries : {false, true}) {
      const auto layout = translator::linker::xromLayout(noSecondaries, *plugin);
      if (!layout) {
        check(!layout.error().empty());
        continue;
      }
      const auto summary = translator::linker::xromSummary(
          layout->entries, [](std::uint64_t a) { return std::to_string(a); }, 4);
      check(summary.has_value() == !layout->entries.empty());
    }
  } catch (const file::nut::NutException&) {
  }
  return 0;
}
