#pragma once
// The action codes a program under test hands its semihosting break
// routine, numbered as the C library's semihosting header numbers them.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::translator::clang {

enum class DebugAction : std::uint8_t {
  Debug_putchar,
  Debug_puts,
  Debug_raise,
  Debug_open,
  Debug_close,
  Debug_lseek,
  Debug_read,
  Debug_write,
  Debug_exit,
  Debug_assert,
  Debug_rename,
  Debug_remove,
  Debug_fsetpos,
  Debug_fcntl,
  Debug_access,
  Debug_fgetpos
};

} // namespace vornale::translator::clang

template <> struct vornale::common::EnumInfo<vornale::translator::clang::DebugAction> {
  static constexpr std::string_view typeName = "DebugAction";
  static constexpr std::array<std::string_view, 16> names = {
      "Debug_putchar", "Debug_puts",   "Debug_raise",  "Debug_open",
      "Debug_close",   "Debug_lseek",  "Debug_read",   "Debug_write",
      "Debug_exit",    "Debug_assert", "Debug_rename", "Debug_remove",
      "Debug_fsetpos", "Debug_fcntl",  "Debug_access", "Debug_fgetpos"};
};
