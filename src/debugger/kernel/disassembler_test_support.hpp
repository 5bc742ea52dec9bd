#pragma once
// For the disassembly tests: a driver record whose decoding is the Nut
// disassembler over a real core (and which records what each step was
// given), a target description that counts how often its style function is
// asked for, and debug information with chosen symbols and line table.

#include "debugger/kernel/disassembler.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/disassembler.hpp"
#include "debugger/nut/test_program.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "object/nut/options.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::disassembler::testing {

using target::nut::testing::codeAt;
using target::nut::testing::dataAt;

// What one decoding step was handed.
struct Step {
  FullAddress address;
  DisassembleStyle style;
};

// A core whose ROM page 8 holds the assembled source, and the records that
// reach it: the driver decodes with the Nut disassembler; the target's own
// style is Data1 at `targetData` and instructions elsewhere.
class NutTarget {
public:
  explicit NutTarget(std::string_view source) : core_(coreOf(source)) {
    driver.disassemble = [this](const target::Core& core, const target::SymbolLookup& lookup,
                                DisassembleStyle style, const FullAddress& address) {
      steps.push_back({address, style});
      lastLookup = lookup;
      return target::nut::disassembleNut(translator::target::nut::defaultOptionsNut(), core, lookup,
                                         style, address);
    };
    config.disassembleStyleAt = [this](const target::Driver&) {
      ++styleFunctionsObtained;
      return [this](const FullAddress& address) {
        return targetData.contains(address) ? DisassembleStyle::DisassembleData1
                                            : DisassembleStyle::DisassembleInstr;
      };
    };
  }

  const target::Core& core() const { return core_; }

  std::vector<DisassemblerEntry> range(const ProgramDebugInfo* info, const FullAddress& start,
                                       const FullAddress& end) const {
    return disassembleRange(config, driver, core_, info, start, end);
  }

  target::DebuggerConfig config;
  target::Driver driver;
  std::set<FullAddress> targetData;
  std::vector<Step> steps;
  target::SymbolLookup lastLookup;
  int styleFunctionsObtained = 0;

private:
  static target::Core coreOf(std::string_view source) {
    auto state = target::nut::testing::programState(source);
    EXPECT_TRUE(state) << state.error();
    return target::nut::testing::coreOf(state ? std::move(*state)
                                              : target::nut::testing::newState());
  }

  target::Core core_;
};

// Debug information with labels at addresses, absolute symbols with values
// and, when given, a line table.
struct Symbols {
  std::map<FullAddress, std::string_view> labels = {};
  std::map<std::int64_t, std::string_view> values = {};
};

inline std::shared_ptr<const ProgramDebugInfo>
debugInfoOf(const Symbols& symbols, std::optional<info::SourceLineInfo> lines = std::nullopt) {
  ProgramDebugInfo record;
  record._locationAllSymbolsLE =
      [labels = symbols.labels](const FullAddress& address) -> std::optional<SymbolOffset> {
    for (auto it = labels.rbegin(); it != labels.rend(); ++it)
      if (comparable(it->first, address) && atMost(it->first, address))
        return SymbolOffset{common::intern(it->second),
                            address._address._unAddress - it->first._address._unAddress};
    return std::nullopt;
  };
  record._lookupSymbolFromValue =
      [values = symbols.values](std::int64_t value) -> std::optional<common::Symbol> {
    if (const auto found = values.find(value); found != values.end())
      return common::intern(found->second);
    return std::nullopt;
  };
  record._sourceLineInfo = std::make_shared<const std::optional<info::SourceLineInfo>>(lines);
  return std::make_shared<const ProgramDebugInfo>(std::move(record));
}

// A sub-range from start through end, each run's attribute from its first
// address on.
inline info::SubRange
subRange(const FullAddress& start, std::uint64_t end,
         const std::vector<std::pair<std::uint64_t, translator::IAttr>>& runs) {
  info::SubRange range;
  range._addressRange = {start, Address{end}};
  for (const auto& [first, attr] : runs)
    range._matrix.push_back({Address{first}, info::SourceLineCol{{}, attr}});
  return range;
}

inline const DisassemblerLine& lineOf(const DisassemblerEntry& entry) {
  return std::get<DisassemblerLine>(entry);
}

} // namespace vornale::debugger::kernel::disassembler::testing
