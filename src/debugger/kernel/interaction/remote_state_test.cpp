/*
 * Checks the shown text of each remote state through the common show helper, including an empty
 * log line that must stay empty.
 */
#include "debugger/kernel/interaction/remote_state.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::driver::gdb_server {
namespace {

TEST(RemoteStateText, AsTheFrontEndsShowIt) {
  const std::vector<std::pair<RemoteState, std::string>> cases = {
      {RemoteConnecting{}, "connecting to target"},
      {RemoteLog{""}, ""},
      {RemoteLog{"sent 'g'"}, "sent 'g'"},
      {RemoteOpened{"abc"}, "opened connection to target on 'abc'"},
      {RemoteSynced{"abc"}, "synchronized with target on 'abc'"},
  };
  // Precedence 11 must still give the bare text, without parentheses, though most of these texts
  // contain spaces.
  for (const auto& [state, text] : cases)
    EXPECT_EQ(common::showPrec(11, state), text);
}

} // namespace
} // namespace vornale::debugger::driver::gdb_server
