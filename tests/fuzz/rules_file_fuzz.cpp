// Fuzz target of the rules-file layer: any text runs in the sandbox to a
// value or to error texts, ends within its limits, and leaves no file in the
// directory it runs in and no child process behind.

#include "common/temporary_directory_test_support.hpp"
#include "fuzz_check.hpp"
#include "platform/scheme/scheme.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/time.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

// Guile keeps a few small blocks of its own for good on each run; what the
// leak checker looks for is ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libguile-3.0.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty directory of the target's own, removed at exit; each input
  // runs with it as the working directory.
  static const vornale::common::testing::TemporaryDirectory scratch("rules-file-fuzz-");
  using namespace vornale::platform::scheme;
  // The sandbox's time limit takes the real-time timer for the run; the
  // fuzzer's own timeout timer is set again after it.
  itimerval fuzzerTimer{};
  ::getitimer(ITIMER_REAL, &fuzzerTimer);
  const fs::path saved = fs::current_path();
  fs::current_path(scratch.path());
  const auto start = std::chrono::steady_clock::now();
  const auto result =
      runProgram({std::string(reinterpret_cast<const char*>(data), size), "fuzz.scm", "memories"});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  fs::current_path(saved);
  ::setitimer(ITIMER_REAL, &fuzzerTimer, nullptr);
  check(result || !result.error().empty());
  check(elapsed < std::chrono::seconds(3 * timeLimitSeconds));
  check(fs::is_empty(scratch.path()));
  check(::waitpid(-1, nullptr, WNOHANG) == -1);
  return 0;
}
