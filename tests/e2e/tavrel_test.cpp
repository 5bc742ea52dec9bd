// tavrel from its command line: the start of a session, the saved state,
// the modules of the command line, the machine interface over pipes and
// through a real MI client, the calculator front end in a browser, the
// console in a terminal, and the demo.

#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vornale::e2e {
namespace tavrel_test {
namespace {

const std::vector<std::string> batch{"--batch", "--nx", "--disable-web-server"};

TEST(TavrelStart, WithoutAHomeDirectoryItEndsWithOneLine) {
  const TavrelHome home;
  TavrelRun run = tavrelRun(batch);
  run.environment = {{"HOME", std::nullopt}};
  const Outcome outcome = home.run(run);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "tavrel: cannot find the home directory\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST(TavrelSavedState, AFileThatIsNoSavedStateEndsTheStartAndStaysAsItWas) {
  const TavrelHome home;
  home.home().write(".tavrel/hp41.state", "garbage\n");
  const Outcome outcome = home.run(tavrelRun(batch));
  const std::string file = (home.home() / ".tavrel/hp41.state").string();
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "tavrel: " + file +
                             ": cannot read saved state: Saved state exists but cannot be parsed\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(home.home().read(".tavrel/hp41.state"), "garbage\n");
  EXPECT_FALSE(home.home().exists(".tavrel/hp41.state.unreadable"));
}

} // namespace
} // namespace tavrel_test
} // namespace vornale::e2e
