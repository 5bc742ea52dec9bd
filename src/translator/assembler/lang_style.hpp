#pragma once
// The style of a listing: the assembler's, a high-level language's with
// interleaved source, the RPN compiler's, or source lines with assembly.
// Code reduction also takes it: the high-level styles show the
// instruction after each message about a node.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::translator::assembler {

enum class LangStyle : std::uint8_t { AsmStyle, HLLStyle, RPNStyle, SourceAsmStyle };

} // namespace vornale::translator::assembler

template <> struct vornale::common::EnumInfo<vornale::translator::assembler::LangStyle> {
  static constexpr std::string_view typeName = "LangStyle";
  static constexpr std::array<std::string_view, 4> names = {"AsmStyle", "HLLStyle", "RPNStyle",
                                                            "SourceAsmStyle"};
};
