/*
 * Checks the coverage report, from the wording for a single branch up to the command handler that
 * posts the lines. The coverage states are built by hand, without driver or core, since the report
 * reads just the branch records, the line table and the configuration. loopLines supplies a small
 * line table, so that both forms of a line appear: file with line number, and bare address where
 * no position is known. Errors are covered too, from a command given arguments to a writer that
 * throws.
 */
#include "debugger/plugins/branch_coverage/internal.hpp"

#include "debugger/internal_error_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::plugin::branch_coverage {
namespace report_test {
namespace {

namespace tn = translator::target::nut;
using kernel::BPNo;

const Styles none{};
const Styles taken{Style::Taken};
const Styles notTaken{Style::NotTaken};
const Styles both{Style::Taken, Style::NotTaken};

// The report does not read the instruction or the breakpoint number, so a NOP and the number 1
// will do for each case.
BranchLocation branch(FullAddress address, Styles expected, Styles occurred) {
  return BranchLocation{address, target::Instruction{tn::NOP{}}, std::move(expected), BPNo{1},
                        std::move(occurred)};
}

TEST(CoverageReport, EachUncoveredBranchGetsTheTextOfWhatItLacks) {
  // The last row is the one that comparing sizes would miss: one outcome expected and one seen,
  // but the wrong one.
  const struct {
    Styles expected;
    Styles occurred;
    bool listed;
    std::string text;
  } rows[] = {
      {both, none, true, "not executed at all"},
      {both, taken, true, "fall through not covered"},
      {both, notTaken, true, "conditional not taken"},
      {both, both, false, ""},
      {taken, none, true, "not executed at all"},
      {taken, taken, false, ""},
      {taken, both, true, "meant to be unconditional, but did fall through"},
      {taken, notTaken, true, "meant to be unconditional, but did fall through"},
  };
  for (const auto& row : rows) {
    const BranchLocation shown = branch({}, row.expected, row.occurred);
    EXPECT_EQ(uncovered(shown), row.listed) << row.text;
    // For a covered branch kind raises an internal error, so the text of those rows is not
    // compared.
    if (row.listed) {
      EXPECT_EQ(kind(row.expected, row.occurred), row.text);
    }
  }
}

TEST(CoverageReport, ACoveredBranchHasNoKind) {
  for (const Styles& expected : {both, taken}) {
    // The same set on both sides means that nothing is missing, once for a conditional branch and
    // once for an unconditional one.
    const auto message = internalErrorOf([&] { (void)kind(expected, expected); });
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("branch coverage kind"), std::string::npos) << *message;
  }
}

// Without line information every line names the address in the console
// form; the walk goes by address number, then memory kind.
TEST(CoverageReport, LinesComeInAddressOrderAndLeaveTheStateAsItIs) {
  const FullAddress code10{Address{0x10}, MemoryKind::Code, {}};
  const FullAddress code08{Address{0x08}, MemoryKind::Code, {}};
  // Has the same number as code08, so the order of these two can only come from the memory kind.
  const FullAddress data08{Address{0x08}, MemoryKind::Data, {}};
  const FullAddress code20{Address{0x20}, MemoryKind::Code, {}};
  BranchCoverage coverage;
  // Inserted out of order, so that the expected list shows the order of the map. code20 has seen
  // both outcomes and must be left out; data08 has seen one and is still listed.
  for (const auto& [address, occurred] : std::vector<std::pair<FullAddress, Styles>>{
           {code10, none}, {data08, taken}, {code08, none}, {code20, both}})
    coverage._bcInstrumented.emplace(address, branch(address, both, occurred));
  CoverageCell cell{coverage};
  const target::DebuggerConfig config = target::nut::testing::plainDebuggerConfig();
  const auto report = [&] {
    std::vector<std::string> lines;
    showUncovered(cell, config, info::SourceLineInfo{},
                  [&](const std::string& line) { lines.push_back(line); });
    return lines;
  };
  const auto unknown = [&](const FullAddress& address) {
    return "## unable to find source location for address: " +
           config.showFullAddress(kernel::interaction::Interpreter::Console, address) + "\n";
  };
  const std::vector<std::string> expected{unknown(code08), unknown(data08), unknown(code10)};
  EXPECT_EQ(report(), expected);
  // The second run must give the same list, which shows that a report takes nothing out of the
  // state.
  EXPECT_EQ(report(), expected);
  // Fixes the exact text once, because the expected lines above are built with the same
  // showFullAddress that the report uses.
  EXPECT_EQ(unknown(code08), "## unable to find source location for address: 0x0008\n");
}

// One range from 0x08 to 0x1F of loop.s: lines 7 from 0x08, 0 from 0x10,
// -2 from 0x18.
info::SourceLineInfo loopLines() {
  // Each position has column 9, so a report that printed the column would fail the comparisons.
  const auto run = [](std::uint64_t first, std::int64_t line) {
    return info::MatrixRun{
        Address{first},
        info::SourceLineCol{common::Pos<info::SourceFileInfo>{{"loop.s", {}, false, ""}, line, 9},
                            translator::IAttr::IA_Cond}};
  };
  info::SubRange range;
  // 0x20 lies just past this range and serves as the address without a source position.
  range._addressRange =
      FullAddressRange{FullAddress{Address{0x08}, MemoryKind::Code, {}}, Address{0x1F}};
  range._matrix = {run(0x08, 7), run(0x10, 0), run(0x18, -2)};
  return info::SourceLineInfo{{range}};
}

TEST(CoverageReport, APositionShowsFileAndSignedLineWithoutColumn) {
  BranchCoverage coverage;
  for (const auto& [number, occurred] : std::vector<std::pair<std::uint64_t, Styles>>{
           {0x08, none}, {0x10, taken}, {0x18, notTaken}, {0x20, none}}) {
    const FullAddress address{Address{number}, MemoryKind::Code, {}};
    coverage._bcInstrumented.emplace(address, branch(address, both, occurred));
  }
  CoverageCell cell{coverage};
  std::vector<std::string> lines;
  showUncovered(cell, target::nut::testing::plainDebuggerConfig(), loopLines(),
                [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "loop.s:7: not executed at all\n",
                       "loop.s:0: fall through not covered\n",
                       "loop.s:-2: conditional not taken\n",
                       "## unable to find source location for address: 0x0020\n",
                   }));
}

// The show-result handler over the two unreached branches of loopLines.
class ShowResultHandler : public ::testing::Test {
protected:
  ShowResultHandler() {
    BranchCoverage coverage;
    // The higher address goes in first, yet the line for 0x08 has to be posted first.
    for (const std::uint64_t number : {0x10, 0x08}) {
      const FullAddress address{Address{number}, MemoryKind::Code, {}};
      coverage._bcInstrumented.emplace(address, branch(address, both, none));
    }
    cell_ = std::make_shared<CoverageCell>(std::move(coverage));
  }

  // Builds a new handler for each call, but over the fixture's cell and channel, so that posted()
  // sees what it wrote. The null Lua state and the empty function are harmless because the handler
  // ignores those parameters.
  kernel::interaction::CallBackResult call(std::vector<lua::CommandArgument> arguments) {
    return showResultHandler(cell_, target::nut::testing::plainDebuggerConfig(),
                             std::make_shared<const info::SourceLineInfo>(loopLines()),
                             channel_)(nullptr, kernel::EnvironmentDirectories{}, arguments, {});
  }

  // The texts posted, each after "noToken" or "token".
  std::vector<std::string> posted() {
    std::vector<std::string> texts;
    const auto all = atomically([&](Transaction& tx) {
      return target::test_support::takeAll(tx, *channel_, kernel::interaction::Notification{});
    });
    for (const auto& [token, notification] : all) {
      // Null for a notification of another kind. Such a one is listed as "other" instead of being
      // passed over, so that an unexpected post makes the comparison fail.
      const auto* text =
          std::get_if<kernel::interaction::StreamOutputOnlyText>(&notification.notification);
      texts.push_back(std::string(token == kernel::interaction::noToken ? "noToken " : "token ") +
                      (text && text->stream == kernel::interaction::Stream::ConsoleStream
                           ? text->text
                           : std::string("other")));
    }
    return texts;
  }

  std::shared_ptr<CoverageCell> cell_;
  std::shared_ptr<target::NotificationChannel> channel_ =
      std::make_shared<target::NotificationChannel>();
};

TEST_F(ShowResultHandler, PostsEachLineAsConsoleOutputAndAnswersDone) {
  const auto answer = call({});
  // Stops the test here if there is no answer, since the next line dereferences it.
  ASSERT_TRUE(answer);
  EXPECT_TRUE(std::holds_alternative<kernel::interaction::RespDone>((*answer)->response));
  EXPECT_EQ(posted(), (std::vector<std::string>{"noToken loop.s:7: not executed at all\n",
                                                "noToken loop.s:0: not executed at all\n"}));
}

TEST_F(ShowResultHandler, ArgumentsAreAnInternalErrorThatWritesNothing) {
  // The handler checks the arguments before it reads the cell, so no line has been posted when the
  // error is raised, although two branches are waiting to be reported.
  const auto message = internalErrorOf([&] { (void)call({lua::ArgString{"x"}}); });
  ASSERT_TRUE(message);
  EXPECT_NE(message->find("showUncovered"), std::string::npos) << *message;
  EXPECT_TRUE(posted().empty());
}

TEST(CoverageReport, AFailingWriterGivesTheCellBack) {
  // One unreached branch is enough: the writer is called for it and throws on that first line.
  CoverageCell cell{BranchCoverage{{}, {{FullAddress{}, branch({}, both, none)}}}};
  const target::DebuggerConfig config = target::nut::testing::plainDebuggerConfig();
  EXPECT_THROW(showUncovered(cell, config, info::SourceLineInfo{},
                             [](const std::string&) { throw std::runtime_error("closed"); }),
               std::runtime_error);
  // Taking from a cell left empty would wait, so the return of this call is itself part of the
  // check; the size shows that the branch is still there.
  EXPECT_EQ(cell.take()->_bcInstrumented.size(), 1u);
}

} // namespace
} // namespace report_test
} // namespace vornale::debugger::plugin::branch_coverage
