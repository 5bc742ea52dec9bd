// Fuzz target of the raw-program decoder: any bytes give steps or a
// failure text; every step has a text and a listing line; and every decoded
// program that resolves and chains is encoded again and decodes to the same
// steps.

#include "fuzz_check.hpp"
#include "translator/target/nut/rpn/instruction.hpp"
#include "translator/target/nut/rpn/jumps.hpp"
#include "translator/target/nut/rpn/raw.hpp"
#include "translator/target/nut/rpn/show.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vornale::translator;
using namespace vornale::translator::target::nut::rpn;

namespace {

Program asProgram(const std::vector<RpnInstr>& steps) {
  Program program;
  std::int64_t line = 1;
  for (const RpnInstr& step : steps)
    program.push_back(
        assembler::INode<RpnInstr>{step, assembler::RpnContext{"fuzz.raw", line++, "", {}}});
  return program;
}

void reencode(const JumpRules& rules, ChainStart start, const std::vector<RpnInstr>& steps) {
  const auto resolved = jumpOptimize(rules, asProgram(steps));
  if (!resolved) {
    check(!resolved.error().empty());
    return;
  }
  const auto chained = buildChain(*resolved, start);
  if (!chained) {
    check(!chained.error().empty());
    return;
  }
  Bytes bytes;
  for (const RpnNode& node : chained->second)
    bytes += compile1(rpnInNode(node)).get<RpnInstrBytes>()->bytes;
  check(static_cast<std::int64_t>(bytes.size()) == chained->first);
  const auto again = decodeRaw(bytes);
  check(again.has_value() && *again == steps);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto steps = decodeRaw(bytes);
  if (!steps) {
    check(!steps.error().empty());
    return 0;
  }
  const RpnDisasmContext context{};
  for (const RpnNode& node : asProgram(*steps))
    RpnInstructionSet::listShowDisasm(context, node);
  reencode(ramJumps, ChainStart::RAM, *steps);
  reencode(romJumps, ChainStart::Module, *steps);
  return 0;
}
