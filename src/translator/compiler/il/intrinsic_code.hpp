#pragma once
// The codes of the compiler's intrinsics: the calls that the compiler
// carries out itself. An intrinsic call node names its code; the code
// generator compares, orders and prints them. The declaration order is their
// order and what the enumeration counts in.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vornale::translator::compiler::il {

enum class IntrinsicCode : std::uint8_t {
  EnableInterrupts,
  DisableInterrupts,
  GetInterruptState,
  RestoreInterruptState,
  WaitForInterrupt,
  StopProcessor,
  BreakInstruction,
  BreakWith,
  CoprocessorWith,
  NoOperation,
  Synchronize,
  GetReturnAddress,
  GetReturnAddress24,
  SetReturnAddress,
  SetReturnAddressLow16,
  KernelCallFailed,
  ResetProcessor,
  BuiltinCLZ,
  BuiltinCLZL,
  BuiltinCLZLL,
};

} // namespace vornale::translator::compiler::il

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::il::IntrinsicCode> {
  static constexpr std::string_view typeName = "IntrinsicCode";
  static constexpr std::array<std::string_view, 20> names = {
      "EnableInterrupts",   "DisableInterrupts", "GetInterruptState",     "RestoreInterruptState",
      "WaitForInterrupt",   "StopProcessor",     "BreakInstruction",      "BreakWith",
      "CoprocessorWith",    "NoOperation",       "Synchronize",           "GetReturnAddress",
      "GetReturnAddress24", "SetReturnAddress",  "SetReturnAddressLow16", "KernelCallFailed",
      "ResetProcessor",     "BuiltinCLZ",        "BuiltinCLZL",           "BuiltinCLZLL"};
};

namespace vornale::translator::compiler::il {

// Every code in declaration order.
inline std::vector<IntrinsicCode> allIntrinsics() { return common::allValues<IntrinsicCode>(); }

} // namespace vornale::translator::compiler::il
