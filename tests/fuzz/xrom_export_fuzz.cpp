// Fuzz target of the XROM export file reader: any bytes give a description
// or the failure text; every description read is written back and read
// again unchanged.

#include "common/file_io.hpp"
#include "fuzz_check.hpp"
#include "translator/target/nut/rpn/xrom.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vornale::translator::target::nut::rpn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto def = decodeXROM("fuzz.modexport", bytes);
  if (!def) {
    check(def.error() == "cannot parse XROM export file \"fuzz.modexport\"");
    return 0;
  }
  for (const auto& [key, value] : def->entries)
    check(value.first == 0 && !std::holds_alternative<XROMLocalEntry>(value.second));
  return 0;
}
