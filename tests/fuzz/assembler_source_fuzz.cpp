// Fuzz target of the assembler's source front end and pass: any text,
// taken as a Nut source, is preprocessed, tokenised, assembled, reduced and
// checked, and when it has no errors listed and made into an object, all in
// memory. Diagnostics and fatal errors (limits of the object format) are
// what bad input may give; a crash, a hang or an internal error is a finding.

#include "common/exception.hpp"
#include "tools/gorvel/gorvel.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vornale::tools::gorvel::assembleInMemory(
        std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const vornale::common::MyException& e) {
    if (!std::holds_alternative<vornale::common::FatalError>(e.alternative()))
      std::abort();
  }
  return 0;
}
