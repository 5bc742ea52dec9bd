/*
 * Runs the Ravivo options through the real command-line parser and checks the resulting NutOptions
 * or the exact usage message, then checks the board table that supplies the module names. The
 * helpers split the two outcomes: one expects success and returns the options, the other expects a
 * usage error and returns its text.
 */
#include "translator/target/nut/ravivo/options.hpp"

#include "common/cli/run.hpp"
#include "common/options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::target::nut::ravivo {
namespace {

using common::options::Ravivo;
using ::testing::HasSubstr;

// The default options go in twice: first for the help texts, then as the value that the parsed
// options modify.
common::cli::ParseResult<NutOptions> parse(const std::vector<std::string>& args) {
  return common::cli::parse(
      common::optionsParser(loxwenOptions(defaultOptionsNut(), ravivoModules()),
                            defaultOptionsNut()),
      args);
}

NutOptions parsed(const std::vector<std::string>& args) {
  const auto result = parse(args);
  if (const auto* error = std::get_if<common::cli::UsageError>(&result))
    ADD_FAILURE() << error->message;
  // ADD_FAILURE does not stop the test, so a refused command line still needs a value to return;
  // std::get on the wrong alternative would throw.
  return std::holds_alternative<NutOptions>(result) ? std::get<NutOptions>(result)
                                                    : defaultOptionsNut();
}

std::string errorOf(const std::vector<std::string>& args) {
  const auto result = parse(args);
  if (const auto* error = std::get_if<common::cli::UsageError>(&result))
    return error->message;
  // An accepted command line is the failure here, and the empty text lets the caller's comparison
  // run on.
  ADD_FAILURE() << "accepted";
  return {};
}

TEST(RavivoOptions, NoOptions) {
  const NutOptions o = parsed({});
  EXPECT_EQ(o._optRavivoModule, Ravivo::Ravivo41);
  EXPECT_EQ(o._optStartPage, 8);
  EXPECT_TRUE(o._optLockPages.empty());
  // On by default, which is why --vornale-source has to be a reversed switch.
  EXPECT_TRUE(o._optMpasmx);
  EXPECT_EQ(o._optSignature, std::nullopt);
  EXPECT_FALSE(o._optLowercase);
}

TEST(RavivoOptions, BoardNames) {
  EXPECT_EQ(parsed({"--module", "dor-64"})._optRavivoModule, Ravivo::DoR64);
  EXPECT_EQ(parsed({"--module", "RAVIVO-d"})._optRavivoModule, Ravivo::RavivoD);
  // The spelling of the enumerator, without the hyphen, is not a keyword, though case is ignored
  // in the lines above.
  EXPECT_THAT(errorOf({"--module", "Ravivo41"}), HasSubstr("option --module: "));
  // "Ravivo-D" matches and leaves the '2' over, so a keyword must cover the whole argument and not
  // just begin it.
  EXPECT_EQ(errorOf({"--module", "Ravivo-D2"}),
            "option --module: unexpected '2'\nexpecting end of input\n");
}

TEST(RavivoOptions, Pages) {
  EXPECT_EQ(parsed({"--start-page", "a"})._optStartPage, 10);
  EXPECT_EQ(parsed({"--start-page", "A"})._optStartPage, 10);
  EXPECT_EQ(errorOf({"--start-page", "10"}),
            "option --start-page: unexpected '0'\nexpecting end of input\n");
  EXPECT_EQ(errorOf({"--start-page", "g"}),
            "option --start-page: unexpected 'g'\nexpecting hexadecimal digit\n");
  EXPECT_EQ(parsed({"--lock-pages", "0f0"})._optLockPages, (std::vector<std::int64_t>{0, 15, 0}));
  EXPECT_EQ(parsed({"--lock-pages", "8A"})._optLockPages, (std::vector<std::int64_t>{8, 10}));
  // An empty argument is not read as an empty list; leaving the option out is what gives that.
  EXPECT_EQ(errorOf({"--lock-pages", ""}),
            "option --lock-pages: unexpected end of input\nexpecting hexadecimal digit\n");
}

TEST(RavivoOptions, FilesAndSwitches) {
  EXPECT_EQ(parsed({"-o", "x.asm"})._optOutputFile, "x.asm");
  EXPECT_EQ(parsed({"--output-file", "x.asm"})._optOutputFile, "x.asm");
  EXPECT_EQ(parsed({"--signature-file", "s.asm"})._optSignature, "s.asm");
  EXPECT_FALSE(parsed({"--vornale-source"})._optMpasmx);
  EXPECT_TRUE(parsed({"--lowercase-romimg-pages"})._optLowercase);
}

TEST(RavivoBoards, PagesAndAddresses) {
  const auto& boards = ravivoModules();
  ASSERT_EQ(boards.size(), 3u);
  EXPECT_EQ(moduleName(boards[0]), "Ravivo-41");
  EXPECT_EQ(moduleName(boards[1]), "Ravivo-D");
  EXPECT_EQ(moduleName(boards[2]), "DoR-64");
  EXPECT_EQ(boards[0].pageCount, 6);
  EXPECT_EQ(boards[0].upperBitsAddress(5), 0x1C00);
  EXPECT_EQ(boards[0].lowerBitsAddress(5), 0x7000);
  EXPECT_EQ(boards[2].lowerBitsAddress(11), 0xF000);
  // Page 11 ends the 16-bit address space: 0xF000 + 0x1000 is 0x10000, which is cut to 0.
  EXPECT_EQ(boards[2].lowerBitsAddress(12), 0x0000) << "16-bit arithmetic wraps";
  EXPECT_EQ(boards[1].variantCount, 2);
  EXPECT_EQ(boards[1].picPart, "pic18f2620");
}

} // namespace
} // namespace vornale::translator::target::nut::ravivo
