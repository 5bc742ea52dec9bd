// Fuzz target of one semihosting request as a stopped program makes it:
// the input fills the action code, the argument block and a buffer of the
// semihosted test program on a Nut core, and the handler serves it with a
// scratch directory as the root of the program's host files.
//
// Input: 4 bytes of the action code, 16 bytes of the argument block (one
// unit a byte, as the program lays out its members), then the buffer's
// units (at most 255: a path, a text to write), ended by a 0 unit.
//
// Every request ends in an action for run control or a text, with no other
// exception and no hang; nothing is created outside the root, and the files
// a request opened are closed before the next.

#include "common/temporary_directory_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/target/semihosting.hpp"
#include "debugger/target/semihosting_handler.hpp"
#include "debugger/target/semihosting_test_support.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace target = vornale::debugger::target;
namespace fixture = target::semihosting_fixture;

constexpr std::size_t actionUnits = 4;
constexpr std::size_t blockUnits = 16;
constexpr std::size_t longestBuffer = 255;

// The scratch directory, removed at exit: the session that serves requests
// in it is kept to the end of the process and never destroyed.
const fs::path& scratchDirectory() {
  static const vornale::common::testing::TemporaryDirectory directory("vornale-semifuzz-");
  return directory.path();
}

struct Session {
  Session() {
    fs::create_directory(root());
    driver.targetView = target::nut::targetViewNut;
    auto built =
        target::newSemiHosting(root().string(), target::nut::testing::plainDebuggerConfig(), driver,
                               *fixture::semiHostedProgram(), fixture::semiHostedStop(), cell);
    check(built.has_value());
    handler = *built;
  }

  fs::path root() const { return scratch / "root"; }

  // The scratch directory holds the root and nothing else.
  bool onlyTheRoot() const {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(scratch))
      if (++count > 1 || entry.path() != root())
        return false;
    return count == 1;
  }

  fs::path scratch = scratchDirectory();
  target::Driver driver;
  std::shared_ptr<vornale::debugger::LockedCell<target::SemiHostingState>> cell =
      std::make_shared<vornale::debugger::LockedCell<target::SemiHostingState>>(
          target::newSemiHostingState(
              nullptr, [](const std::string&) {},
              std::make_shared<vornale::platform::ReadInterrupt>()));
  target::SemiHosting handler;
  target::Core core = fixture::semiHostedCore();
};

Session& session() {
  static Session* const shared = new Session;
  return *shared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Session& s = session();
  std::vector<std::uint64_t> action(actionUnits, 0);
  std::vector<std::uint64_t> block(blockUnits, 0);
  for (std::size_t i = 0; i < size && i < actionUnits; ++i)
    action[i] = data[i];
  for (std::size_t i = actionUnits; i < size && i < actionUnits + blockUnits; ++i)
    block[i - actionUnits] = data[i];
  std::vector<std::uint64_t> buffer;
  if (size > actionUnits + blockUnits) {
    const std::size_t rest = size - actionUnits - blockUnits;
    const std::uint8_t* start = data + actionUnits + blockUnits;
    buffer.assign(start, start + (rest < longestBuffer ? rest : longestBuffer));
  }
  buffer.push_back(0);
  fixture::setDataUnits(s.core, fixture::semiActionAddress, action);
  fixture::setDataUnits(s.core, fixture::semiArgAddress, {0, fixture::semiBlockAddress});
  fixture::setDataUnits(s.core, fixture::semiBlockAddress, block);
  fixture::setDataUnits(s.core, fixture::semiBufferAddress, buffer);

  // A failure is a text; any exception ends the run as a finding.
  (void)s.handler.serve(s.core);

  s.cell->modify(target::closeAllOpenHostedFiles);
  check(s.cell->with(
      [](const target::SemiHostingState& state) { return state._fileDescriptors.size() == 2; }));
  check(s.onlyTheRoot());
  for (const auto& entry : fs::directory_iterator(s.root()))
    fs::remove_all(entry.path());
  return 0;
}
