#include "debugger/expression/encoding.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace {

TEST(Encoding, TableHoldsUtf8AndUtf32UnderTheirUpperCaseNames) {
  const std::map<std::string, Encoding> expected{{"UTF-8", Encoding{"UTF-8"}},
                                                 {"UTF-32", Encoding{"UTF-32"}}};
  EXPECT_EQ(encodings(), expected);
}

TEST(Encoding, LookupMapsEveryCharacterToUpperCaseAndComparesExactly) {
  struct Case {
    std::string name;
    std::optional<Encoding> found;
  };
  const std::vector<Case> cases{
      {"utf-8", Encoding{"UTF-8"}},
      {"Utf-8", Encoding{"UTF-8"}},
      {"UTF-8", Encoding{"UTF-8"}},
      {"uTf-32", Encoding{"UTF-32"}},
      {"utf-32", Encoding{"UTF-32"}},
      {"UTF8", std::nullopt},
      {"UTF-16", std::nullopt},
      {"utf-8 ", std::nullopt},
      {" utf-8", std::nullopt},
      {"", std::nullopt},
      // Fullwidth letters upper-case to fullwidth capitals, not to ASCII.
      {"\xef\xbd\x95tf-8", std::nullopt},
      // A name that is not UTF-8 finds nothing.
      {"utf-8\xff", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lookupEncoding(c.name), c.found) << c.name;
}

TEST(Encoding, NamedConstantsAreTheTableEntries) {
  EXPECT_EQ(encodingUTF8, Encoding{"UTF-8"});
  EXPECT_EQ(encodingUTF32, Encoding{"UTF-32"});
  EXPECT_EQ(encodingUTF32.encodingName, "UTF-32");
}

TEST(Encoding, TextFormIsTheRecordAndParenthesisedAsAnArgument) {
  EXPECT_EQ(common::show(encodingUTF8), "Encoding {encodingName = \"UTF-8\"}");
  EXPECT_EQ(common::show(encodingUTF32), "Encoding {encodingName = \"UTF-32\"}");
  EXPECT_EQ(common::showPrec(common::appPrec, encodingUTF8),
            "(Encoding {encodingName = \"UTF-8\"})");
}

} // namespace
} // namespace vornale::debugger::expression
