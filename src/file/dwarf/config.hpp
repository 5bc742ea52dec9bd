#pragma once
// The DWARF parameters of a target: the constants of the line-number program
// header, the registers that call-frame information names, how a register is
// pushed and split for frame rules, and the width of DWARF offsets. Generic
// over the target's register type; built once with the target configuration
// and only read afterwards.

#include "common/base_types.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vornale::debugger {
// The debugger's address in one memory space of the target; only the joining
// functions of a split return address refer to it, and only the debugger
// builds or calls them.
struct FullAddress;
} // namespace vornale::debugger

namespace vornale::file::dwarf {

// Joins the two parts of a return address into one address.
using AddressJoin = std::function<debugger::FullAddress(const debugger::FullAddress&,
                                                        const debugger::FullAddress&)>;

// The register holding the upper part of a return address that does not fit
// in the return-address register, and the functions that join the parts.
template <typename Register> struct ReturnAddressUpper {
  Register upperRegister;
  AddressJoin join;
  std::optional<AddressJoin> joinSecond;
};

template <typename Register> struct DWARFConfig {
  std::uint8_t dwMinInstrLen;
  std::int8_t dwLineBase;
  std::uint8_t dwLineRange;
  std::uint8_t dwMaxOpInstr;
  Register dwReturnAddressRegister;
  std::optional<ReturnAddressUpper<Register>> dwReturnAddressRegisterUpper;
  Register dwStackPointer;
  std::function<std::int64_t(Register)> regPushSize;
  std::function<std::optional<std::vector<Register>>(Register)> splitRegisterRule;
  common::BitSize sizeDWARF;
};

// The parameters with line base 0, line range 30, one operation per
// instruction and 32-bit offsets.
template <typename Register>
DWARFConfig<Register>
defaultDWARF(std::uint8_t minInstrLen, Register returnAddress,
             std::optional<ReturnAddressUpper<Register>> returnAddressUpper, Register stackPointer,
             std::function<std::int64_t(Register)> pushSize,
             std::function<std::optional<std::vector<Register>>(Register)> splitRule) {
  return DWARFConfig<Register>{minInstrLen,
                               0,
                               30,
                               1,
                               returnAddress,
                               std::move(returnAddressUpper),
                               stackPointer,
                               std::move(pushSize),
                               std::move(splitRule),
                               common::BitSize{32}};
}

// The split rule of a target that splits no register.
template <typename Register> std::optional<std::vector<Register>> noSplitRegisterRule(Register) {
  return std::nullopt;
}

} // namespace vornale::file::dwarf
