#pragma once
// The target's DWARF parameters: the constants of the line-number program
// header, the registers that call-frame information names, how registers
// push and split, and the width of DWARF offsets. Built once with the target
// configuration and only read afterwards.

#include "common/base_types.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

namespace vornale::debugger {
// An address in one memory space of the target (the debugger's locations).
struct FullAddress;
} // namespace vornale::debugger

namespace vornale::file::dwarf {

// Joins the two parts of a return address that does not fit one register.
using JoinAddress = std::function<debugger::FullAddress(const debugger::FullAddress&,
                                                        const debugger::FullAddress&)>;

// The register that holds the upper part of the return address, and the
// functions that join the two parts.
template <typename R>
using UpperReturnAddress = std::tuple<R, JoinAddress, std::optional<JoinAddress>>;

template <typename R> struct DWARFConfig {
  std::uint8_t dwMinInstrLen = 1;
  std::int8_t dwLineBase = 0;
  std::uint8_t dwLineRange = 30;
  std::uint8_t dwMaxOpInstr = 1;
  R dwReturnAddressRegister{};
  std::optional<UpperReturnAddress<R>> dwReturnAddressRegisterUpper;
  R dwStackPointer{};
  std::function<std::int64_t(R)> regPushSize;
  std::function<std::optional<std::vector<R>>(R)> splitRegisterRule;
  // 32 (4-byte offsets) or 64 (8-byte offsets).
  common::BitSize sizeDWARF{32};
};

// The split rule of a target that splits no register.
template <typename R> std::optional<std::vector<R>> noSplitRegisterRule(R) { return std::nullopt; }

// The parameters from the six values that differ between targets; line base
// 0, line range 30, one operation per instruction and 32-bit offsets.
template <typename R>
DWARFConfig<R> defaultDWARF(std::uint8_t minInstrLen, R returnAddressRegister,
                            std::optional<UpperReturnAddress<R>> upper, R stackPointer,
                            std::function<std::int64_t(R)> pushSize,
                            std::function<std::optional<std::vector<R>>(R)> splitRule) {
  return DWARFConfig<R>{minInstrLen,
                        0,
                        30,
                        1,
                        returnAddressRegister,
                        std::move(upper),
                        stackPointer,
                        std::move(pushSize),
                        std::move(splitRule),
                        common::BitSize{32}};
}

} // namespace vornale::file::dwarf
