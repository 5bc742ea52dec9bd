#include "translator/compiler/memory.hpp"

#include <fmt/format.h>

namespace vornale::translator::compiler {

using clang::IntegerKind;

std::expected<std::optional<Signed>, std::string> indexTypeOfWidth(std::int64_t width) {
  switch (width) {
  case 8: return Signed{common::BitSize{8}, IntegerKind::IntegerSChar, std::nullopt};
  case 16: return Signed{common::BitSize{16}, IntegerKind::IntegerShort, std::nullopt};
  case 32: return Signed{common::BitSize{32}, IntegerKind::IntegerLong, std::nullopt};
  case 0: return std::nullopt;
  default: return std::unexpected(fmt::format("memory: no index type of width {}", width));
  }
}

} // namespace vornale::translator::compiler
