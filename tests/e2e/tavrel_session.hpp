#pragma once
// tavrel as its end-to-end tests run it: in a home directory of its own,
// with the lines of its standard input given, a free loopback port for its
// web server and a time limit; and the small programs it debugs, assembled
// by gorvel and linked by morkin.

#include "run_program.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::e2e {

// A port on 127.0.0.1 that nothing listened on a moment ago.
std::uint16_t freeLoopbackPort();

// Holds a port on 127.0.0.1 for as long as it lives.
class HeldPort {
public:
  HeldPort();
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  std::uint16_t port() const { return port_; }

private:
  int socket_ = -1;
  std::uint16_t port_ = 0;
};

struct TavrelRun {
  std::vector<std::string> args;
  // Written to its standard input, which then ends.
  std::string input;
  // Killed after this long (the outcome's status is then 128 + SIGKILL).
  std::chrono::seconds limit{20};
  EnvironmentChanges environment;
};

// A run with these arguments, no input and the other defaults.
TavrelRun tavrelRun(std::vector<std::string> args, std::string input = "");

// A fresh home directory, and tavrel run with HOME set to it.
class TavrelHome {
public:
  TavrelHome() : home_("tavrel-home") {}

  const ScratchDirectory& home() const { return home_; }
  Outcome run(const TavrelRun& run) const;

private:
  ScratchDirectory home_;
};

// Writes `source` as NAME.s into the directory, assembles it with debug
// information, links it with the rules and description of the demo in
// examples/tavrel (one ROM page at page 0, where the calculator starts) into
// NAME.elf, and gives that file's path. Fails the test on a failed run.
std::string linkDemoLayoutProgram(const ScratchDirectory& dir, const std::string& name,
                             const std::string& source);

} // namespace vornale::e2e
