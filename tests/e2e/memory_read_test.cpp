// The memory reads of the machine interface and of the scripts, run by
// the session's own executor on the simulated HP-41: units written through
// the core's view are read back at addresses given as expressions, with
// offsets, in rows and columns, and with counts from outside bounded.

#include "command_executor_session.hpp"

#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vornale::e2e {
namespace memory_read_test {
namespace {

namespace expression = debugger::expression;
using namespace debugger::kernel::interaction;
using debugger::Address;
using debugger::FullAddress;
using debugger::MemoryKind;
using expression::test::parsedText;
using translator::target::nut::Reg;
using Units = std::vector<std::uint64_t>;

FullAddress data(std::uint64_t address) { return {Address{address}, MemoryKind::Data, {}}; }
FullAddress code(std::uint64_t address) { return {Address{address}, MemoryKind::Code, {}}; }

std::string errorOf(const Response& answer) {
  const auto* error = std::get_if<ErrorMessage>(&answer.response);
  return error ? error->message : "answer " + std::to_string(answer.index());
}

class MemoryReads : public CommandExecutor {
protected:
  void SetUp() override {
    start(true, false);
    addProgram({onCore()});
    write(data(0x11f), {0x111f, 0x1120, 0x1121, 0x1122});
    write(data(0x130), {0x1130, 0x1131});
  }

  void write(const FullAddress& at, const Units& units) {
    const auto written = kernel_->driver.targetView(core_).writeMemory(at, units);
    ASSERT_TRUE(written) << written.error();
  }

  Units read(const FullAddress& at, std::int64_t count) {
    const auto units = kernel_->driver.targetView(core_).readMemory(at, count);
    EXPECT_TRUE(units) << units.error();
    return units.value_or(Units{});
  }

  // The one block of "data-read-memory-bytes", or nothing with the answer
  // seen as a failure.
  std::optional<std::tuple<FullAddress, std::uint64_t, Units>>
  bytes(std::string_view address, std::int64_t count, std::optional<std::int64_t> offset = {}) {
    const Response answer = answerOf(DataReadMemoryBytes{offset, parsedText(address), count});
    const auto* blocks = std::get_if<RespDataReadMemoryBytes>(&answer.response);
    EXPECT_NE(blocks, nullptr) << errorOf(answer);
    if (!blocks)
      return std::nullopt;
    EXPECT_EQ(blocks->blocks.size(), 1u);
    return blocks->blocks.front();
  }

  Response words(std::string_view address, std::int64_t wordSize, std::int64_t rows,
                 std::int64_t columns, std::optional<std::int64_t> offset = {}) {
    return answerOf(DataReadMemory{offset, parsedText(address), *formatf(Interpreter::MI, "x"),
                                   wordSize, rows, columns, U'.'});
  }

  // The history is still empty: no read recorded a value.
  void expectNothingRecorded() {
    EXPECT_EQ(errorOf(answerOf(Print{{}, nullptr})), "history is empty");
  }
};

TEST_F(MemoryReads, OneBlockAtAnIntegerAddressWithAndWithoutOffset) {
  using Block = std::tuple<FullAddress, std::uint64_t, Units>;
  EXPECT_EQ(bytes("0x120", 3), (Block{data(0x120), 0, {0x1120, 0x1121, 0x1122}}));
  EXPECT_EQ(bytes("0x120", 2, 16), (Block{data(0x130), 0, {0x1130, 0x1131}}));
  // -1 as offset is 2^64 - 1: the sum wraps around to the unit before.
  EXPECT_EQ(bytes("0x120", 2, -1), (Block{data(0x11f), 0, {0x111f, 0x1120}}));
  EXPECT_EQ(bytes("0x120", 0), (Block{data(0x120), 0, {}}));
  expectNothingRecorded();
}

// An address is taken whole, never cut to the 12 bits of a register
// address: past the RAM's last register, 0x1FF, nothing is read, also where
// the low bits would name a register; nor at a register that the
// calculator lacks without extended memory (0x010 to 0x0BF). The refusal
// names the first address that the RAM does not hold.
TEST_F(MemoryReads, AddressesPastTheRamAreRefusedNotCut) {
  const auto refusal = [&](std::string_view address, std::int64_t count) {
    return errorOf(answerOf(DataReadMemoryBytes{std::nullopt, parsedText(address), count}));
  };
  const std::vector<std::tuple<std::string, std::int64_t, std::string>> rows = {
      {"0x200", 1, "0x0200"},
      {"0x1ff", 2, "0x0200"},
      {"0x00f", 2, "0x0010"},
      {"0x030", 1, "0x0030"},
      {"0x0bf", 2, "0x00bf"},
      {"0x1020", 1, "0x1020"},
      {"0xffffffffffffffff", 1, "0xffffffffffffffff"},
  };
  for (const auto& [address, count, first] : rows)
    EXPECT_EQ(refusal(address, count), "cannot access memory at address " + first) << address;
  EXPECT_EQ(errorOf(words("0x1020", 1, 1, 1)), "cannot access memory at address 0x1020");
  EXPECT_EQ(read(data(0x1ff), 1).size(), 1u);
  EXPECT_EQ(read(data(0x120), 1), Units{0x1120});
  expectNothingRecorded();
}

TEST_F(MemoryReads, AnAddressInCodeMemoryReadsCodeMemory) {
  const auto block = bytes("*code:0x100", 4);
  ASSERT_TRUE(block);
  EXPECT_EQ(std::get<0>(*block), code(0x100));
  EXPECT_EQ(std::get<2>(*block), read(code(0x100), 4));
}

TEST_F(MemoryReads, WhatIsNoAddressIsRefusedBeforeAnythingIsRead) {
  const auto checked =
      expression::buildTree(expression::test::nutTarget(),
                            expression::EvalContext<Reg>{{}, nullptr, expression::globalContext()},
                            *parsedText("nosuchname"));
  ASSERT_FALSE(checked);
  const std::vector<std::pair<std::string, std::string>> cases{
      {"1.5", "expects address expression"},
      {"2.5f", "expects address expression"},
      {"nosuchname", checked.error()},
  };
  for (const auto& [address, text] : cases) {
    EXPECT_EQ(errorOf(answerOf(DataReadMemoryBytes{std::nullopt, parsedText(address), 1})), text)
        << address;
    EXPECT_EQ(errorOf(words(address, 1, 1, 1)), text) << address;
  }
  expectNothingRecorded();
}

TEST_F(MemoryReads, RowsAndColumnsOfWordsReadTheirProductOfUnits) {
  write(data(0x140), Units(24, 0x44));
  const Response answer = words("0x140", 2, 3, 4);
  const auto* dump = std::get_if<RespDataReadMemory>(&answer.response);
  ASSERT_NE(dump, nullptr) << errorOf(answer);
  EXPECT_EQ(dump->start, data(0x140));
  EXPECT_EQ(dump->rows, 3);
  EXPECT_EQ(dump->columns, 4);
  EXPECT_EQ(dump->asChar, std::optional<char32_t>(U'.'));
  // Twelve words of two units, each unit's low byte most significant first.
  EXPECT_EQ(dump->wordSize, 2);
  EXPECT_EQ(dump->words, Units(12, 0x4444));
  EXPECT_EQ(dump->wordFormat.format, Format::FormatHexadecimal);
  EXPECT_EQ(dump->wordFormat.render(255), "0xff");

  const Response empty = words("0x140", 2, 0, 4);
  const auto* none = std::get_if<RespDataReadMemory>(&empty.response);
  ASSERT_NE(none, nullptr) << errorOf(empty);
  EXPECT_TRUE(none->words.empty());
  const Response shifted = words("0x120", 1, 1, 2, 16);
  const auto* moved = std::get_if<RespDataReadMemory>(&shifted.response);
  ASSERT_NE(moved, nullptr) << errorOf(shifted);
  EXPECT_EQ(moved->start, data(0x130));
  EXPECT_EQ(moved->words, (Units{0x30, 0x31}));
}

TEST_F(MemoryReads, CountsFromOutsideAreBoundedBeforeAnythingIsRead) {
  const std::int64_t big = std::int64_t{1} << 31;
  EXPECT_EQ(errorOf(answerOf(DataReadMemoryBytes{std::nullopt, parsedText("0x120"), -1})),
            "bad memory unit count: -1");
  EXPECT_EQ(errorOf(answerOf(DataReadMemoryBytes{std::nullopt, parsedText("0x120"), 1 << 21})),
            "bad memory unit count: 2097152");
  EXPECT_EQ(errorOf(words("0x120", big, big, 4)), "bad memory unit count: 2147483648*2147483648*4");
  EXPECT_EQ(errorOf(words("0x120", -1, 1, 1)), "bad memory unit count: -1");
  EXPECT_EQ(errorOf(words("0x120", 1024, 1024, 2)), "bad memory unit count: 2097152");
  EXPECT_EQ(errorOf(answerOf(ReadMemoryUnits{std::uint64_t{0x120}, -5})),
            "bad memory unit count: -5");
  // Within the bound, the view's own limit speaks.
  EXPECT_EQ(errorOf(answerOf(DataReadMemoryBytes{std::nullopt, parsedText("0x120"), 70000})),
            "cannot read 70000 words, at most 65536");
  EXPECT_EQ(errorOf(words("0x120", 7, 100, 100)), "cannot read 70000 words, at most 65536");
  expectNothingRecorded();
}

TEST_F(MemoryReads, APlantedBreakpointReadsAsTheProgramsWord) {
  const FullAddress at = code(0x100);
  const Units program = read(at, 2);
  const std::uint64_t opcode = kernel_->config.softBreakpointOpcode;
  ASSERT_NE(program.front(), opcode);
  // Planted as a free run plants it: the program's word kept for restoring.
  const debugger::target::AddressWords kept = kernel_->driver.setBreakpoints(core_, {{at, opcode}});
  debugger::atomically([&](debugger::Transaction& tx) {
    kernel_->driver.rendezvous->restoreOpcodesList.write(tx, kept);
  });
  ASSERT_EQ(read(at, 1), Units{opcode});
  const auto block = bytes("*code:0x100", 2);
  ASSERT_TRUE(block);
  EXPECT_EQ(std::get<2>(*block), program);
}

TEST_F(MemoryReads, ScriptsReadDataMemoryAtANumberOrAnExpression) {
  const auto units = [&](ReadMemoryUnits command) {
    const Response answer = answerOf(std::move(command));
    const auto* read = std::get_if<RespAsValues>(&answer.response);
    EXPECT_NE(read, nullptr) << errorOf(answer);
    return read ? read->units : Units{};
  };
  EXPECT_EQ(units(ReadMemoryUnits{std::uint64_t{0x120}, 2}), (Units{0x1120, 0x1121}));
  EXPECT_EQ(units(ReadMemoryUnits{parsedText("0x130"), 2}), (Units{0x1130, 0x1131}));
  // A code address is read in data memory at the same number.
  EXPECT_EQ(units(ReadMemoryUnits{parsedText("*code:0x121"), 1}), Units{0x1121});
  EXPECT_EQ(errorOf(answerOf(ReadMemoryUnits{std::numeric_limits<std::uint64_t>::max(), 1})),
            "cannot access memory at address 0xffffffffffffffff");
  EXPECT_EQ(units(ReadMemoryUnits{std::uint64_t{0x120}, 0}), Units{});
  expectNothingRecorded();
}

// Without a program on a core: the checks that need none come first.
class MemoryReadsWithoutCore : public CommandExecutor {};

TEST_F(MemoryReadsWithoutCore, ANumberIsRefusedForTheMissingCoreAndAnExpressionIsCheckedFirst) {
  start(true, false);
  for (bool withThread : {false, true}) {
    if (withThread)
      addProgram({ThreadSpec{std::nullopt, std::nullopt}});
    EXPECT_EQ(errorOf(answerOf(ReadMemoryUnits{std::uint64_t{0x120}, 1})), "no core");
    EXPECT_EQ(errorOf(answerOf(ReadMemoryUnits{parsedText("0x120"), 1})), "no core");
    const std::string checked = errorOf(answerOf(ReadMemoryUnits{parsedText("nosuchname"), 1}));
    EXPECT_NE(checked, "no core");
    EXPECT_NE(checked.rfind("answer", 0), 0u);
    EXPECT_EQ(errorOf(answerOf(DataReadMemoryBytes{std::nullopt, parsedText("0x120"), 1})),
              "thread not bound to a core");
  }
}

} // namespace
} // namespace memory_read_test
} // namespace vornale::e2e
