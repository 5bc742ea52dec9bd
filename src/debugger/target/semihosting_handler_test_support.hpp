#pragma once
// The test set-up of the semihosting handler's tests: a handler over the
// fixture program, a fresh state whose output goes to a list, and a scratch
// directory as the root of the program's host files.

#include "debugger/target/semihosting.hpp"
#include "debugger/target/semihosting_test_support.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::target::semihosting_fixture {

// A handler over the fixture program with a fresh state, the faulty view and
// a scratch root; the process's current directory is set elsewhere.
class HandlerTest : public ::testing::Test {
protected:
  using Outcome = std::expected<SemiAction, std::string>;

  void SetUp() override;
  void TearDown() override;

  // The handler over the root (absent: the root given).
  SemiHosting handler(const SemiHostedProgramShape& shape = {});
  SemiHosting handlerUnder(const std::string& root, const SemiHostedProgramShape& shape = {});
  Outcome request(const SemiHosting& semi, std::int64_t action,
                  const std::vector<std::int64_t>& members);
  // Opens the name with the flags; the descriptor stored.
  std::int64_t open(const SemiHosting& semi, const std::string& path, std::int64_t flags);
  // A new state with the terminal, as the kernel makes one.
  void useTerminal(HostHandle terminal);
  std::filesystem::path root() const { return scratch_ / "root"; }
  std::string contents(const std::filesystem::path& path) const;
  std::size_t entries();

  std::filesystem::path scratch_;
  std::filesystem::path previous_;
  Driver driver_;
  std::shared_ptr<MemoryFaults> faults_ = std::make_shared<MemoryFaults>();
  std::vector<std::string> output_;
  std::shared_ptr<platform::ReadInterrupt> interrupt_ = std::make_shared<platform::ReadInterrupt>();
  std::shared_ptr<LockedCell<SemiHostingState>> cell_;
  Core core_ = semiHostedCore();
};

} // namespace vornale::debugger::target::semihosting_fixture
