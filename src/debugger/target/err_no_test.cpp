/*
 * Pins the numbers behind the target's error names and the two ways out of tryHostIO. Expected
 * numbers are literals instead of the host's own errno macros, so the checks do not move with the
 * platform the test is built on.
 */
#include "debugger/target/err_no.hpp"

#include "common/enum.hpp"
#include "common/io_failure.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace vornale::debugger::target {
namespace {

TEST(ErrNo, NegatedErrNoGivesTheTargetNumberNegated) {
  const std::pair<ErrNo, std::int64_t> cases[] = {
      {ErrNo::EPERM_, -1},      {ErrNo::ENOENT_, -2},  {ErrNo::EIO_, -5},
      {ErrNo::EFAULT_, -14},    {ErrNo::ESPIPE_, -29}, {ErrNo::EIDRM_, -36},
      {ErrNo::ENOSTR_, -60},    {ErrNo::ENOSYS_, -88}, {ErrNo::ENOBUFS_, -105},
      {ErrNo::EOVERFLOW_, -139}};
  for (const auto& [error, value] : cases)
    EXPECT_EQ(negatedErrNo(error), value) << common::enumName(error);
}

// Up to index 35 the number is the index plus one; after that there are gaps (36 gives 60, 40
// gives 88), so a number cannot be computed from its index.
TEST(ErrNo, TheTableNumbersAll47NamesAndIndex47IsNoName) {
  const std::map<std::int64_t, std::int64_t> expected = {
      {0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 5},    {5, 6},    {6, 7},   {7, 8},
      {8, 9},   {9, 10},  {10, 11}, {11, 12}, {12, 13},  {13, 14},  {14, 15}, {15, 16},
      {16, 17}, {17, 18}, {18, 19}, {19, 20}, {20, 21},  {21, 22},  {22, 23}, {23, 24},
      {24, 25}, {25, 26}, {26, 27}, {27, 28}, {28, 29},  {29, 30},  {30, 31}, {31, 32},
      {32, 33}, {33, 34}, {34, 35}, {35, 36}, {36, 60},  {37, 61},  {38, 62}, {39, 63},
      {40, 88}, {41, 90}, {42, 91}, {43, 92}, {44, 104}, {45, 105}, {46, 139}};
  EXPECT_EQ(errNoErrors(), expected);
  // The shown name lacks the trailing underscore of the enumerator EOVERFLOW_.
  EXPECT_EQ(common::enumName(common::toEnum<ErrNo>(46)), "EOVERFLOW");
  EXPECT_EQ(common::enumName(common::toEnum<ErrNo>(40)), "ENOSYS");
  EXPECT_THROW(common::toEnum<ErrNo>(47), common::ProgramError);
}

TEST(TryHostIO, GivesTheResultOrTheTextOfAHostIOFailureOnly) {
  EXPECT_EQ(tryHostIO([] { return 7; }), 7);
  // The return type is spelled out because a lambda that only throws would deduce void.
  const auto failed = tryHostIO([]() -> int { throw common::IOFailure("f", "read", EIO); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "f: read: hardware fault (Input/output error)");
  // An exception of another type passes through unchanged.
  EXPECT_THROW(tryHostIO([]() -> int { throw std::runtime_error("other"); }), std::runtime_error);
}

} // namespace
} // namespace vornale::debugger::target
