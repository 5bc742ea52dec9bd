/*
 * Checks the starting parser configuration and the functions that derive new ones from it. A
 * derivation takes a configuration and returns another, so the tests chain them and look both at
 * the field that was replaced and at those that must come through unchanged. The base is looked at
 * again at the end, since deriving from it must not alter it.
 */
#include "debugger/expression/syntax/parser_config.hpp"

#include "debugger/expression/syntax/tokenizer_test_support.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vornale::debugger::expression {
namespace {

using namespace test;
using common::options::Qualifier;

TEST(ParserConfig, StartsWithoutHistoryTerminatorOrDisabledOperators) {
  const auto config = nutParserConfig();
  EXPECT_EQ(config.language, common::Language::C);
  EXPECT_FALSE(config.allowHistory);
  EXPECT_EQ(config.tokenTerminator, std::nullopt);
  EXPECT_TRUE(config.disabledOperators.empty());
  EXPECT_EQ(config.addressParser, AddressParser::BankedCodeAddress);
  EXPECT_EQ(config.createAddress(MemoryKind::Data, 7, Bank{2}),
            (FullAddress{Address{7}, MemoryKind::Data, Bank{2}}));
  EXPECT_EQ(config.asConfig, nutAsConfig());
  EXPECT_EQ(config.targetQualifiers,
            (translator::compiler::QualifierSet{Qualifier::Plain, Qualifier::PlainFunction}));
}

TEST(ParserConfig, DerivationsReplaceOneFieldAndCopyTheRest) {
  const auto base = disableOperators(nutParserConfig(), {Op::Comma});

  const auto history = withHistory(base);
  EXPECT_TRUE(history.allowHistory);
  EXPECT_EQ(history.tokenTerminator, std::nullopt);
  EXPECT_EQ(history.disabledOperators, std::vector<Op>{Op::Comma});

  const auto terminated = withTerminator(withHistory(base), "-e");
  EXPECT_EQ(terminated.tokenTerminator, "-e");
  EXPECT_TRUE(terminated.allowHistory);
  // A second terminator takes the place of the first; the two are not joined.
  EXPECT_EQ(withTerminator(terminated, "--").tokenTerminator, "--");

  const auto disabled = disableOperators(terminated, {Op::ShlAsg, Op::GE});
  // Newly disabled operators go in front of those already there: ShlAsg and GE added to a list
  // holding Comma give ShlAsg, GE, Comma.
  EXPECT_EQ(disabled.disabledOperators, (std::vector<Op>{Op::ShlAsg, Op::GE, Op::Comma}));
  EXPECT_EQ(disabled.tokenTerminator, "-e");
  EXPECT_EQ(disabled.asConfig, base.asConfig);
  EXPECT_EQ(disabled.addressParser, base.addressParser);
  EXPECT_EQ(disabled.targetQualifiers, base.targetQualifiers);

  EXPECT_FALSE(base.allowHistory);
  EXPECT_EQ(base.tokenTerminator, std::nullopt);
}

} // namespace
} // namespace vornale::debugger::expression
