#pragma once
// The placement attributes of a section fragment, which the linker reads
// from its inputs. The assembler's section module takes them over.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::translator::assembler {

enum class FragmentAttribute : std::uint8_t { Reorder, NoReorder, NoRoot, Root, NoInit };

} // namespace vornale::translator::assembler

template <> struct vornale::common::EnumInfo<vornale::translator::assembler::FragmentAttribute> {
  static constexpr std::string_view typeName = "FragmentAttribute";
  static constexpr std::array<std::string_view, 5> names = {"Reorder", "NoReorder", "NoRoot",
                                                            "Root", "NoInit"};
};
