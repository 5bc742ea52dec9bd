#include "debugger/kernel/inferior.hpp"

#include <gtest/gtest.h>

namespace vornale::debugger::kernel {
namespace {

TEST(InferiorName, ProcessThenThreadGroupThenNull) {
  const std::vector<std::pair<Inferior, std::string>> cases = {
      {Inferior{InferiorId{1}, ThreadGroupId{3}, ProcessId{7}, nullptr}, "process 7"},
      {Inferior{InferiorId{1}, ThreadGroupId{3}, std::nullopt, nullptr}, "thread group 3"},
      {Inferior{InferiorId{1}, std::nullopt, std::nullopt, nullptr}, "<null>"},
      {Inferior{InferiorId{1}, std::nullopt, ProcessId{-4}, nullptr}, "process -4"},
  };
  for (const auto& [inferior, name] : cases)
    EXPECT_EQ(inferiorName(inferior), name);
}

} // namespace
} // namespace vornale::debugger::kernel
