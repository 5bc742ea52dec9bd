/*
 * Gives each Signal alternative its name, meaning and number from one constexpr table indexed by
 * the variant's index. signalOfNumber searches the same rows in the other direction. Neighbours
 * and range steps turn signals into numbers, calculate there and, for neighbours, turn the result
 * back. UnknownSignal carries its own number, so it is handled apart from its row and must stay
 * the last alternative.
 */
#include "debugger/kernel/signal.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace vornale::debugger::kernel {
namespace {

struct SignalInfo {
  std::string_view name;
  std::string_view meaning;           // UnknownSignal's is followed by its number
  std::optional<std::int64_t> number; // UnknownSignal's is its payload
};

// One row per alternative, in declaration order.
constexpr std::array<SignalInfo, std::variant_size_v<Signal>> signalTable = {{
    {"SIGINT", "interrupt", 2},
    {"SIGILL", "spurious soft breakpoint instruction", std::nullopt},
    {"SIGILL", "illegal instruction", 4},
    {"SIGSTP", "stop instruction", 19},
    {"SIGBUS", "bus error", 7},
    {"SIGSEGV", "segmentation violation", 11},
    {"SIGTRAP", "trace/breakpoint trap", 5},
    {"SIGUNK", "unknown signal ", std::nullopt},
}};

const SignalInfo& infoOf(const Signal& signal) { return signalTable[signal.index()]; }

template <std::size_t... I> Signal knownSignalOf(std::size_t index, std::index_sequence<I...>) {
  Signal out;
  ((index == I ? (out = std::variant_alternative_t<I, Signal>{}, true) : false) || ...);
  return out;
}

} // namespace

std::string signalName(const Signal& signal) { return std::string(infoOf(signal).name); }

std::string signalMeaning(const Signal& signal) {
  std::string out(infoOf(signal).meaning);
  if (const auto* unknown = std::get_if<UnknownSignal>(&signal))
    out += std::to_string(unknown->number);
  return out;
}

std::int64_t signalNumber(const Signal& signal) {
  if (const auto* unknown = std::get_if<UnknownSignal>(&signal))
    return unknown->number;
  const std::optional<std::int64_t> number = infoOf(signal).number;
  if (!number)
    common::internalError("signalNumber: " + signalName(signal) + " (" + signalMeaning(signal) +
                          ") has no number");
  return *number;
}

Signal signalOfNumber(std::int64_t number) {
  constexpr std::size_t unknownIndex = std::variant_size_v<Signal> - 1;
  // An absent number equals no number, so 4 passes over the first SIGILL row and finds
  // IllegalInstructionSignal.
  for (std::size_t i = 0; i < unknownIndex; ++i)
    if (signalTable[i].number == number)
      return knownSignalOf(i, std::make_index_sequence<unknownIndex>{});
  return UnknownSignal{number};
}

Signal succSignal(const Signal& signal) {
  const std::int64_t number = signalNumber(signal);
  // Checked before the addition, since signed overflow is undefined.
  if (number == std::numeric_limits<std::int64_t>::max())
    throw common::ProgramError("succSignal: signal number " + std::to_string(number) +
                               " has no successor");
  return signalOfNumber(number + 1);
}

Signal predSignal(const Signal& signal) {
  const std::int64_t number = signalNumber(signal);
  if (number == std::numeric_limits<std::int64_t>::min())
    throw common::ProgramError("predSignal: signal number " + std::to_string(number) +
                               " has no predecessor");
  return signalOfNumber(number - 1);
}

namespace signal_detail {

std::int64_t stepBetween(std::string_view operation, const Signal& a, const Signal& b) {
  std::int64_t step = 0;
  // The step is b minus a: from 11 to 8 it is -3. The builtin reports a difference that does not
  // fit.
  if (__builtin_sub_overflow(signalNumber(b), signalNumber(a), &step))
    throw common::ProgramError(std::string(operation) + ": the step is out of range");
  if (step == 0)
    throw common::ProgramError(std::string(operation) + ": the step is zero");
  return step;
}

} // namespace signal_detail
} // namespace vornale::debugger::kernel
