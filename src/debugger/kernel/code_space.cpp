/*
 * Works out the last code address from the configured address width and words the refusal of
 * breakpoint addresses that are past it or in a bank their page lacks. Both refusal functions name
 * the first offending address, and return nothing when there is no objection or no basis for one:
 * no bounded width, no core, or no bank check in the driver.
 */
#include "debugger/kernel/code_space.hpp"

#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace vornale::debugger::kernel {

std::optional<std::uint64_t> lastCodeAddress(const DebuggerConfig& config) {
  const std::int64_t bits = translator::assembler::addressSizeNoSegment(*config.asConfig).unBitSize;
  // Shifting a 64-bit value by 64 or more, or by a negative count, is undefined, so these widths
  // count as unbounded.
  if (bits <= 0 || bits >= 64)
    return std::nullopt;
  // For 16 bits: 0x10000 - 1 = 0xffff.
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
  // Rounds up to whole hex digits, so both ends of the range print equally wide: 16 bits take 4
  // digits, 17 take 5.
  const auto digits = static_cast<int>((bits + 3) / 4);
  return fmt::format("cannot set a breakpoint at {}: code addresses run from 0x{:0{}x} to "
                     "0x{:0{}x}",
                     config.showFullAddress(interaction::Interpreter::Console, *outside), 0, digits,
                     last, digits);
}

std::optional<std::string> bankAbsence(const target::Driver& driver, const target::Core& core,
                                       const FullAddress& address) {
  if (!driver.bankAbsence || address._memory != MemoryKind::Code)
    return std::nullopt;
  return driver.bankAbsence(core, address);
}

std::optional<std::string> bankRefusal(const DebuggerConfig& config, const target::Driver& driver,
                                       const std::vector<FullAddress>& addresses) {
  // The core is copied out, so the bank checks run after the transaction has ended.
  const std::optional<target::Core> core =
      atomically([&](Transaction& tx) -> std::optional<target::Core> {
        const target::Cores cores = driver.rendezvous->cores.read(tx);
        if (cores.empty())
          return std::nullopt;
        return cores.begin()->second;
      });
  if (!core)
    return std::nullopt;
  for (const FullAddress& address : addresses)
    if (auto absent = bankAbsence(driver, *core, address))
      return "cannot set a breakpoint at " +
             config.showFullAddress(interaction::Interpreter::Console, address) + ": " + *absent;
  return std::nullopt;
}

} // namespace vornale::debugger::kernel
