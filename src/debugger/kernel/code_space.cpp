#include "debugger/kernel/code_space.hpp"

#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/target/description.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace vornale::debugger::kernel {

std::optional<std::uint64_t> lastCodeAddress(const DebuggerConfig& config) {
  const std::int64_t bits = translator::assembler::addressSizeNoSegment(*config.asConfig).unBitSize;
  if (bits <= 0 || bits >= 64)
    return std::nullopt;
  return (std::uint64_t{1} << bits) - 1;
}

std::optional<std::string> codeSpaceRefusal(const DebuggerConfig& config,
                                            const std::vector<FullAddress>& addresses) {
  const std::optional<std::uint64_t> space = lastCodeAddress(config);
  if (!space)
    return std::nullopt;
  const std::uint64_t last = *space;
  const auto bits = std::bit_width(last);
  const auto outside = std::ranges::find_if(
      addresses, [&](const FullAddress& address) { return address._address._unAddress > last; });
  if (outside == addresses.end())
    return std::nullopt;
  const auto digits = static_cast<int>((bits + 3) / 4);
  return fmt::format("cannot set a breakpoint at {}: code addresses run from 0x{:0{}x} to "
                     "0x{:0{}x}",
                     config.showFullAddress(interaction::Interpreter::Console, *outside), 0, digits,
                     last, digits);
}

} // namespace vornale::debugger::kernel
