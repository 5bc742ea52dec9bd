#include "linker/output/commodore_output.hpp"

#include "common/exception.hpp"
#include "linker/output/raw_output.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace vornale::translator::linker {
namespace commodore_output_test {
namespace {

using namespace std::string_literals;

struct LoadCase {
  std::optional<std::uint64_t> option;
  std::optional<std::uint64_t> board;
  bool withBoard;
  std::optional<std::uint64_t> root;
  std::string begins;
};

TEST(CommodoreProgram, TakesTheFirstLoadAddressThatIsGiven) {
  const std::vector<LoadCase> table = {
      {std::nullopt, 0xC000, true, 0x1000, "\x00\xC0"s},
      {std::nullopt, std::nullopt, false, 0x4000, "\x00\x40"s},
      {std::nullopt, std::nullopt, true, 0x4000, "\x00\x40"s},
      {0x0801, 0xC000, true, 0x4000, "\x01\x08"},
  };
  for (const LoadCase& c : table) {
    std::optional<BoardSupport> board;
    if (c.withBoard)
      board = BoardSupport{"b", {}, {}, std::nullopt, c.board};
    const auto file = commodoreProgram(commodoreLoadAddress(c.option, board, c.root), "xy");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, std::string(c.begins.data(), 2) + "xy");
  }
}

TEST(CommodoreProgram, IsTheLoadAddressThenTheContents) {
  EXPECT_EQ(commodoreProgram(2049, "\x01\x02\x03"), "\x01\x08\x01\x02\x03");
  EXPECT_EQ(commodoreProgram(0xFFFF, ""), "\xFF\xFF"s);
  EXPECT_EQ(commodoreProgram(0, ""), std::string(2, '\0'));
}

TEST(CommodoreProgram, RefusesALoadAddressAbove16Bits) {
  const auto file = commodoreProgram(0x12345, "x");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "load address 0x12345 does not fit prg output");
}

TEST(CommodoreProgram, WithoutLoadAddressIsFatal) {
  try {
    (void)commodoreProgram(commodoreLoadAddress(std::nullopt, std::nullopt, std::nullopt), "x");
    FAIL() << "no fatal error";
  } catch (const common::MyException& error) {
    const auto* fatal = std::get_if<common::FatalError>(&error.alternative());
    ASSERT_NE(fatal, nullptr);
    EXPECT_EQ(fatal->message, "Cannot write PRG output, no entry point");
    EXPECT_EQ(fatal->position, std::nullopt);
  }
}

TEST(RawProgram, IsTheContentsOfItsOneMemory) {
  testing::Mem m = testing::memoryOf("M");
  m.m_contents = std::string("\x00\x11\x22\x33", 4);
  EXPECT_EQ(dumpRawProgram(std::vector{m}), m.m_contents);
  m.m_contents.clear();
  EXPECT_EQ(dumpRawProgram(std::vector{m}), "");
}

TEST(RawProgram, TakesExactlyOneMemory) {
  const testing::Mem m = testing::memoryOf("M");
  EXPECT_THROW((void)dumpRawProgram(std::vector{m, m}), common::MyException);
  EXPECT_THROW((void)dumpRawProgram(std::vector<testing::Mem>{}), common::MyException);
}

} // namespace
} // namespace commodore_output_test
} // namespace vornale::translator::linker
