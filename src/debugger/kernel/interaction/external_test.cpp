/*
 * Checks that the shared empty command context holds neither a core nor a thread, and that a
 * lookup function stored in a cell can be called there with either outcome, a token with its
 * command or a token with its error answer.
 */
#include "debugger/kernel/interaction/external.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vornale::debugger::kernel::interaction {
namespace {

TEST(CommandContext, NoCommandContextNamesNeitherCoreNorThread) {
  EXPECT_FALSE(noCommandContext.coreContext);
  EXPECT_FALSE(noCommandContext.threadContext);
}

TEST(ExternalInteraction, MachineInterfaceLookupServesTheFunctionItsCellHolds) {
  ExternalInteraction interaction;
  interaction.miCommandLookup = std::make_shared<LockedCell<MICommandLookup>>(
      [](std::string_view text) -> std::expected<TokenCommand, TokenResponse> {
        if (text == "-gdb-version")
          return TokenCommand{numToken(1), Version{}};
        return std::unexpected(TokenResponse{numToken(2), ErrorMessage{"unknown"}});
      });
  // The stored function is called inside the callback that `with` runs; the lambda returns the
  // result by value, so both outcomes can be examined after `with` has returned.
  const auto lookUp = [&](std::string_view text) {
    return interaction.miCommandLookup->with(
        [&](const MICommandLookup& lookup) { return lookup(text); });
  };

  const auto found = lookUp("-gdb-version");
  ASSERT_TRUE(found);
  EXPECT_TRUE(std::holds_alternative<Version>(found->second.command));
  const auto refused = lookUp("-nonsense");
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::get<ErrorMessage>(refused.error().second.response).message, "unknown");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction
