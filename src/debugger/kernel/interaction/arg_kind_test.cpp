#include "debugger/kernel/interaction/arg_kind.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction {
namespace {

TEST(ToArgKind, AcceptsTheWholeKindWordInAnyCase) {
  struct Row {
    std::string text;
    std::optional<ArgKind> kind;
  };
  const std::vector<Row> rows = {
      {"FileName", ArgKind::ArgKindFilename},
      {"FILENAME", ArgKind::ArgKindFilename},
      {"filename", ArgKind::ArgKindFilename},
      {"Raw", ArgKind::ArgKindRaw},
      {" raw", std::nullopt},
      {"raw ", std::nullopt},
      {"file", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(toArgKind(row.text), row.kind) << '"' << row.text << '"';
}

} // namespace
} // namespace vornale::debugger::kernel::interaction
