/*
 * Gives each test a scratch directory and a state cell, builds handlers over them and sends
 * requests through the core's memory. A request is first placed in core_, then served from there,
 * so the results are read back from the same core. The handlers are built with the current cell_,
 * so a terminal has to be chosen before the handler is made.
 */
#include "debugger/target/semihosting_handler_test_support.hpp"

#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/target/semihosting_handler.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

namespace vornale::debugger::target::semihosting_fixture {

namespace fs = std::filesystem;

void HandlerTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "vornale-semihandler-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so scratch_ can be taken from pattern only
  // after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  scratch_ = pattern;
  fs::create_directory(scratch_ / "root");
  fs::create_directory(scratch_ / "elsewhere");
  previous_ = fs::current_path();
  // With the current directory beside the root, a name wrongly resolved against it misses the
  // files under root.
  fs::current_path(scratch_ / "elsewhere");
  driver_.targetView = faultyView(faults_);
  useTerminal(nullptr);
}

void HandlerTest::TearDown() {
  // Leaves the scratch tree before it is removed, as the current directory lies inside it.
  fs::current_path(previous_);
  fs::remove_all(scratch_);
}

void HandlerTest::useTerminal(HostHandle terminal) {
  cell_ = std::make_shared<LockedCell<SemiHostingState>>(newSemiHostingState(
      std::move(terminal), [this](const std::string& text) { output_.push_back(text); },
      interrupt_));
}

SemiHosting HandlerTest::handler(const SemiHostedProgramShape& shape) {
  return handlerUnder(root().string(), shape);
}

SemiHosting HandlerTest::handlerUnder(const std::string& root,
                                      const SemiHostedProgramShape& shape) {
  auto built = newSemiHosting(root, nut::testing::plainDebuggerConfig(), driver_,
                              *semiHostedProgram(shape), semiHostedStop(), cell_);
  EXPECT_TRUE(built) << (built ? "" : built.error());
  return built ? *built : SemiHosting{};
}

HandlerTest::Outcome HandlerTest::request(const SemiHosting& semi, std::int64_t action,
                                          const std::vector<std::int64_t>& members) {
  placeRequest(core_, action, members);
  return semi.serve(core_);
}

std::int64_t HandlerTest::open(const SemiHosting& semi, const std::string& path,
                               std::int64_t flags) {
  placeString(core_, semiBufferAddress, path);
  // A refused open can still pass the check below: the service stores a negative error number as
  // the result.
  const Outcome outcome = request(semi, 3, {semiBufferAddress, flags, 0, 0});
  EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error());
  return blockInt(core_, 10);
}

std::string HandlerTest::contents(const fs::path& path) const {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t HandlerTest::entries() {
  // Standard streams in the table count too, unlike in the limit on host files.
  return cell_->with([](const SemiHostingState& s) { return s._fileDescriptors.size(); });
}

} // namespace vornale::debugger::target::semihosting_fixture
