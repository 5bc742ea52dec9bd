#include "common/lazy.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vornale::common {
namespace {

TEST(Lazy, ComputesOnFirstUseOnlyAndSharesTheValueWithCopies) {
  int calls = 0;
  const Lazy<std::string> value([&] {
    ++calls;
    return std::string("plan");
  });
  EXPECT_EQ(calls, 0);
  const Lazy<std::string> copy = value;
  EXPECT_EQ(copy.get(), "plan");
  EXPECT_EQ(value.get(), "plan");
  EXPECT_EQ(calls, 1);
}

TEST(Lazy, KeepsItsFailureAndRaisesTheSameOneAgain) {
  int calls = 0;
  const Lazy<int> value([&]() -> int {
    ++calls;
    throw std::runtime_error("no plan");
  });
  const std::runtime_error* first = nullptr;
  try {
    value.get();
  } catch (const std::runtime_error& e) {
    first = &e;
  }
  try {
    value.get();
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(&e, first);
    EXPECT_STREQ(e.what(), "no plan");
  }
  EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace vornale::common
