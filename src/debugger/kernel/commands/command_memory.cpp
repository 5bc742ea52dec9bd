/*
 * Turns a request for memory into a bounded unit count and a start address, reads the units and
 * shapes them into an answer. The two machine-interface reads share `readBlock`, which evaluates
 * the address, adds the offset and leaves the shape of the answer to a callable. The scripts' read
 * follows its own path, because it accepts a plain number and makes a data address of whatever it
 * is given. Both paths check the count before they evaluate an address, and both fetch through
 * `readUnits`. A failing step sends its error as the answer and ends the command.
 */
#include "debugger/kernel/commands/command_memory.hpp"

#include "common/coercion.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/display_evaluation.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/without_breakpoints.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel {

using namespace interaction;

namespace {
constexpr const char* badCountText = "bad memory unit count: ";
} // namespace

std::expected<std::int64_t, std::string> checkedUnitCount(std::int64_t count) {
  // Both ends are allowed: 0 passes, and so does 1048576, while 1048577 and -1 are refused.
  if (count < 0 || count > maxMemoryUnitCount)
    return std::unexpected(badCountText + std::to_string(count));
  return count;
}

std::expected<std::int64_t, std::string> checkedUnitCount(std::int64_t wordSize, std::int64_t rows,
                                                          std::int64_t columns) {
  std::int64_t words = 0;
  std::int64_t units = 0;
  // The products are checked one at a time, since a wrapped product could land inside the bound
  // and pass. Factors 2, 4 and 8 give 8 words and then 64 units. An overflow in the first product
  // refuses the request even when `columns` is 0.
  if (__builtin_mul_overflow(wordSize, rows, &words) ||
      __builtin_mul_overflow(words, columns, &units))
    return std::unexpected(badCountText + std::to_string(wordSize) + "*" + std::to_string(rows) +
                           "*" + std::to_string(columns));
  return checkedUnitCount(units);
}

namespace memory_commands {
namespace {

using Units = std::expected<std::vector<std::uint64_t>, std::string>;

// The units from the start on, read with the breakpoint words among them
// out of the way so that the program's own words are answered; those
// elsewhere stay, so that a read costs the same however many are written.
Units readUnits(const CommandRun& run, const target::Driver& driver, const target::Core& core,
                const frame::ViewFunction& view, const FullAddress& start, std::int64_t count) {
  // The count is raised to at least 0 before the cast, because -1 would become 2^64 - 1 and span
  // nearly all addresses. The read is passed as a callable so that it happens while the breakpoint
  // words are out of the way.
  return target::withoutBreakpointsIn(run.env.config, driver, core, start,
                                      static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0)),
                                      [&] { return view(core).readMemory(start, count); });
}

// The evaluated address expression, or the type checker's or the
// evaluator's text.
std::expected<expression::NutValue, std::string>
addressValue(const CommandRun& run, const KernelState& state, const ActiveFrame& frame,
             const expression::ParsedExpression<translator::target::nut::Reg>& address) {
  const DebuggerConfig& config = run.env.config;
  const NutEvalContext context = evalContextThread(state, frame.mLoc);
  // The same context serves the type check and the evaluation, so names are resolved at the
  // frame's location in both.
  const auto tree = expression::buildTree(config, context, address);
  if (!tree)
    return std::unexpected(tree.error());
  return frameEvaluator(config, state, frame, context).evaluate(address, tree->tree);
}

// A plain integer addresses data memory, unless the target reads it as a
// banked code address (as the Nut's machine interface writes them, the bank
// above the address bits); an address keeps its memory and bank. The
// offset's bits are added modulo 2^64 and the sum normalised.
std::expected<FullAddress, std::string> startAddress(const DebuggerConfig& config,
                                                     const expression::NutValue& value,
                                                     const std::optional<std::int64_t>& offset) {
  using Integral = expression::IntegralValue<translator::target::nut::Reg, expression::DQT>;
  using Address = expression::AddressValue<expression::DQT>;
  FullAddress address;
  if (const auto* integral = std::get_if<Integral>(&value)) {
    const auto number = static_cast<std::uint64_t>(integral->integer);
    // The number is tried as a code address first, and the presence of a bank in the result
    // decides. Without one the same number is made into a data address, so 0x100 means data unit
    // 0x100 unless the target finds a bank in it.
    const FullAddress code = config.createAddress(MemoryKind::Code, number, std::nullopt);
    address = config.normalizeAddress(
        code._bank ? code : config.createAddress(MemoryKind::Data, number, std::nullopt));
  } else if (const auto* pointer = std::get_if<Address>(&value))
    address = pointer->address;
  else
    return std::unexpected(expectsAddressText);
  // A negative offset works through unsigned wraparound: -4 becomes 2^64 - 4, and added to 0x100
  // it gives 0xFC. The sum is normalised afterwards because the addition can leave the form that
  // an earlier normalisation gave; for a pointer value this is the only normalisation done here.
  address._address._unAddress += static_cast<std::uint64_t>(offset.value_or(0));
  return config.normalizeAddress(address);
}

// The block of the request's start and count, then the answer that
// `answer` makes of the start and the units.
template <typename Answer>
void readBlock(const CommandRun& run, KernelState& state, const std::optional<std::int64_t>& offset,
               const Expression& address, const std::expected<std::int64_t, std::string>& count,
               const Answer& answer) {
  run.control.withCoreFrame(state, [&](KernelState& current, const Thread&,
                                       const target::Core& core, const target::Driver& driver,
                                       const ActiveFrame& frame) {
    // The caller computed the count, but its error is answered here, so a refused count ends the
    // command before the address expression is evaluated.
    if (!count) {
      run.answers.sendAnswer(ErrorMessage{count.error()});
      return;
    }
    const auto value = addressValue(run, current, frame, *address);
    if (!value) {
      run.answers.sendAnswer(ErrorMessage{value.error()});
      return;
    }
    const auto start = startAddress(run.env.config, *value, offset);
    if (!start) {
      run.answers.sendAnswer(ErrorMessage{start.error()});
      return;
    }
    Units units = readUnits(run, driver, core, *frame.xtview, *start, *count);
    if (!units) {
      run.answers.sendAnswer(ErrorMessage{std::move(units.error())});
      return;
    }
    // The answer gets the start after offset and normalisation, which is where the units were
    // read, not the address as the user wrote it.
    run.answers.sendAnswer(answer(*start, std::move(*units)));
  });
}

// The words of wordSize units each, in address order: each unit's low
// `unitBits` bits (a data register's low 8, a code word whole), joined in
// the session's byte order as far as 64 bits hold them.
std::vector<std::uint64_t> wordsOf(const std::vector<std::uint64_t>& units, std::int64_t wordSize,
                                   std::int64_t unitBits, bool mostSignificantFirst) {
  std::vector<std::uint64_t> words;
  // A size of 0 would keep the loop below at the same index, and a negative one would turn into a
  // huge unsigned step.
  if (wordSize < 1)
    return words;
  const auto size = static_cast<std::size_t>(wordSize);
  // The number of units that fit one result: 8 units of 8 bits, or 4 of 16. The inner loop stops
  // there, which also keeps its shift below 64 bits.
  const auto held = static_cast<std::size_t>(64 / unitBits);
  // Shifting a 64-bit value by 64 is undefined in C++, so a full-width unit gets its mask
  // separately.
  const std::uint64_t mask =
      unitBits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << unitBits) - 1;
  for (std::size_t at = 0; at < units.size(); at += size) {
    // The last word may be short when the units run out; it is then built from those that remain.
    const std::size_t count = std::min(size, units.size() - at);
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count && i < held; ++i) {
      // `i` counts from the low end of the word, so most-significant-first order takes units from
      // the word's last address backwards. Units 0x34, 0x12 of 8 bits give 0x1234 with the least
      // significant first and 0x3412 otherwise. In a word wider than 64 bits, the low-order units
      // are the ones kept in either order.
      const std::uint64_t unit = units[at + (mostSignificantFirst ? count - 1 - i : i)];
      word |= (unit & mask) << (static_cast<std::size_t>(unitBits) * i);
    }
    words.push_back(word);
  }
  return words;
}

void dataReadMemory(const CommandRun& run, const DataReadMemory& command, KernelState& state) {
  const bool msbFirst = expression::mostSignificantFirst(currentEndian(state));
  readBlock(run, state, command.byteOffset, command.address,
            checkedUnitCount(command.wordSize, command.rows, command.columns),
            [&](const FullAddress& start, const std::vector<std::uint64_t>& units) {
              // The words go out as one flat list in address order, with the row and column counts
              // beside it. The unit width is asked for at the start address, as it depends on the
              // memory being read.
              return RespDataReadMemory{start,
                                        command.wordFormat([](char32_t c) { return c; }),
                                        command.rows,
                                        command.columns,
                                        command.asChar,
                                        wordsOf(units, command.wordSize,
                                                target::memoryUnitBits(run.env.config, start),
                                                msbFirst),
                                        command.wordSize};
            });
}

void dataReadMemoryBytes(const CommandRun& run, const DataReadMemoryBytes& command,
                         KernelState& state) {
  // The units are neither masked nor joined here, unlike in the read by words. The callable takes
  // them by value so that it can move them into the block.
  readBlock(run, state, command.offset, command.address, checkedUnitCount(command.count),
            [](const FullAddress& start, std::vector<std::uint64_t> units) {
              RespDataReadMemoryBytes answer;
              answer.blocks.emplace_back(start, 0, std::move(units));
              return answer;
            });
}

// The scripts' read: always data memory, at the address as the value
// assembler makes it of the number or the expression's value.
void readMemoryUnits(const CommandRun& run, const ReadMemoryUnits& command, KernelState& state) {
  run.control.withActiveFrame(state, [&](KernelState& current, const std::optional<Thread>&,
                                         const std::optional<target::Core>&,
                                         const target::Driver& driver, const ActiveFrame& frame) {
    const auto count = checkedUnitCount(command.count);
    if (!count) {
      run.answers.sendAnswer(ErrorMessage{count.error()});
      return;
    }
    // A number is wrapped as an integer typed as a void pointer, so that both alternatives yield a
    // value the assembler can turn into an address. The cast to signed keeps the bits: 2^64 - 1 is
    // carried as -1.
    const auto value = std::visit(
        common::overloaded{
            [](std::uint64_t number) -> std::expected<expression::NutValue, std::string> {
              return expression::IntegralValue<translator::target::nut::Reg, expression::DQT>{
                  std::nullopt, expression::voidPointer<expression::DQT>(),
                  static_cast<std::int64_t>(number)};
            },
            [&](const Expression& address) { return addressValue(run, current, frame, *address); },
        },
        command.address);
    if (!value) {
      run.answers.sendAnswer(ErrorMessage{value.error()});
      return;
    }
    // The core and its view are optional in an active frame, so they must be tested before the
    // dereferences below. An address that fails to evaluate is reported ahead of a missing core.
    if (!frame.xtview || !frame.xcore) {
      run.answers.sendAnswer(ErrorMessage{noCoreText});
      return;
    }
    const expression::ValueAssembleModule values =
        expression::valueAssembler(run.env.config.createAddress, run.env.config.targetTypeConfig,
                                   current._debugInfo, currentEndian(current));
    // `startAddress` is not used here, so a number that it would take for banked code is still
    // read from data memory.
    Units units =
        readUnits(run, driver, *frame.xcore, *frame.xtview, values.toDataAddress(*value), *count);
    if (!units) {
      run.answers.sendAnswer(ErrorMessage{std::move(units.error())});
      return;
    }
    run.answers.sendAnswer(RespAsValues{std::move(*units)});
  });
}

} // namespace
} // namespace memory_commands

void addMemoryCommands(DispatchTable& table) {
  using namespace memory_commands;
  // The type named for a handler must be the one its function takes as second parameter.
  setHandler<DataReadMemory>(table, dataReadMemory);
  setHandler<DataReadMemoryBytes>(table, dataReadMemoryBytes);
  setHandler<ReadMemoryUnits>(table, readMemoryUnits);
}

} // namespace vornale::debugger::kernel
