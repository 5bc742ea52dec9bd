// The end of a debugger session on `Terminate`: the process ends with the
// session's status mapped for its parent, its log file closed with every
// pending text.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace vornale::e2e {
namespace {

TEST(Terminate, EndsWithTheMappedStatusAndAFlushedLog) {
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() / ("terminate_" + std::to_string(::getpid()) + ".log");
  const std::vector<std::pair<std::string, int>> rows = {{"0", 0}, {"3", 3}, {"256", 1}};
  for (const auto& [status, expected] : rows) {
    const Outcome outcome = run("terminate_program", {status, log.string()});
    expectOutcome(outcome, "pending", "", expected);
    std::ifstream in(log);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "pending") << status;
  }
  std::filesystem::remove(log);
}

} // namespace
} // namespace vornale::e2e
