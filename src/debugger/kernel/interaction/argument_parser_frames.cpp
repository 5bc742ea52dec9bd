// Frame selections and backtrace options of command arguments.

#include "debugger/kernel/interaction/argument_parser.hpp"

#include "common/overloaded.hpp"

#include <limits>
#include <variant>

namespace vornale::debugger::kernel::interaction {

using namespace common::parse;

namespace {

// A decimal count of backtrace frames, which a keyword may follow directly.
const ArgParser<std::int64_t>& decimalInt64() {
  // The limit is checked before the value is used as a 64-bit count, so 9223372036854775808 is
  // refused and does not wrap to a negative number.
  static const ArgParser<std::int64_t> parser =
      atMost(decimal(), "number", std::numeric_limits<std::int64_t>::max());
  return parser;
}

// A frame number: no letter may follow it directly ("frame 1x").
const ArgParser<std::int64_t>& frameNumber() {
  static const ArgParser<std::int64_t> parser = decimalNumber("number");
  return parser;
}

using FrameItem = std::variant<std::int64_t, std::string>; // frame number or function

// The first number and the first name win and later ones are ignored, whichever kind comes first:
// "3 main 5 foo" selects frame 3 and function "main". No items give the empty selection.
FrameSelectionSpec selectionOf(const std::vector<FrameItem>& items) {
  FrameSelectionSpec spec = emptyFrameSelectionSpec;
  for (const FrameItem& item : items)
    std::visit(common::overloaded{
                   [&](std::int64_t frame) { spec.selFrame = spec.selFrame.value_or(frame); },
                   [&](const std::string& function) {
                     if (!spec.selFunction)
                       spec.selFunction = function;
                   },
               },
               item);
  return spec;
}

// Stands for keywords that are accepted but have no effect, so that they do not end the list of
// options.
struct NoChange {};
using BacktraceOption = std::variant<std::int64_t, Full, NoChange>; // count, "full" or neither

// Folds the options from left to right: the first count is kept and "full" may come anywhere, so
// "5 full 3" gives a count of 5 with the full flag set.
Backtrace backtraceOf(const std::vector<BacktraceOption>& options) {
  Backtrace bt;
  for (const BacktraceOption& option : options)
    std::visit(common::overloaded{
                   [&](std::int64_t count) { bt.btFrameCount = bt.btFrameCount.value_or(count); },
                   [&](Full) { bt.btFull = true; },
                   [](NoChange) {},
               },
               option);
  return bt;
}

} // namespace

// Accepts an empty argument, since `many` may match nothing. Numbers and names may be mixed in any
// order, and selectionOf settles repeats.
const ArgParser<FrameSelectionSpec>& frameSelection() {
  static const ArgParser<FrameSelectionSpec> parser =
      map(many(map(frameNumber(), [](std::int64_t n) { return FrameItem{n}; }) |
               map(identifier(), [](std::string name) { return FrameItem{std::move(name)}; })),
          selectionOf);
  return parser;
}

// The keywords match in any letter case and need no blank between them, so "5FULL" is a count
// followed by "full".
const ArgParser<Backtrace>& backtraceOptions() {
  static const ArgParser<Backtrace> parser =
      map(many(choice(map(decimalInt64(), [](std::int64_t n) { return BacktraceOption{n}; }),
                      withValue(symbolPrime("full"), BacktraceOption{Full{true}}),
                      withValue(symbolPrime("no-filters"), BacktraceOption{NoChange{}}),
                      withValue(symbolPrime("hide"), BacktraceOption{NoChange{}}))),
          backtraceOf);
  return parser;
}

// Turns a count into the first and last frame number: 5 gives 0 to 4 and 1 gives 0 to 0. Zero and
// negative counts also give 0 to 0, and without a count there is no range at all.
std::optional<FrameRange> backtraceFrameRange(const Backtrace& options) {
  if (!options.btFrameCount)
    return std::nullopt;
  // Written so that the most negative count cannot overflow.
  const std::int64_t count = *options.btFrameCount;
  return FrameRange{0, count > 0 ? count - 1 : 0};
}

} // namespace vornale::debugger::kernel::interaction
