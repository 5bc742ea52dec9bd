// Fuzz target of the saved calculator state reader: any bytes give a state
// or CannotReadSavedState, never another failure.

#include "file/nut/nut_exception.hpp"
#include "fuzz_check.hpp"
#include "simulator/storage.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

using namespace vornale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    simulator::decodeState(bytes);
  } catch (const file::nut::NutException& e) {
    check(std::holds_alternative<file::nut::CannotReadSavedState>(e.alternative()));
  }
  return 0;
}
