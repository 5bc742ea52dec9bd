// Fuzz target of the RPN source parser: any text gives program steps or a
// non-empty list of messages, and every step is numbered in order.

#include "fuzz_check.hpp"
#include "translator/target/nut/rpn/parser.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vornale::translator;
using namespace vornale::translator::target::nut::rpn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // No export directory: imports report their files as missing.
  const auto program = parseRPNSearching("fuzz.rpn", text, {});
  if (!program) {
    check(!program.error().empty());
    return 0;
  }
  std::int64_t n = 0;
  for (const RpnNode& node : program->program) {
    const auto* context = assembler::rpnContext(assembler::nodeContext(node));
    check(context && context->line == ++n);
  }
  return 0;
}
