/*
 * Pins the wording from the reason phrases up to the whole line. Each result is rendered with
 * `showPretty` and compared as a complete string, so blanks, brackets and back-quotes count as
 * much as the words.
 */
#include "linker/list/attribute_choice_texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace attribute_choice_texts_test {
namespace {

using common::options::Target;
using common::pretty::showPretty;

TEST(ReasonText, GivesEachReasonItsPhrase) {
  // A target appears under its shown name, not its enumerator: `TargetEmbedded` reads
  // "embedded/ROM". A board name is inserted as given, blanks included.
  const std::vector<std::pair<RTReason, std::string>> cases{
      {RTfromCommandLine{}, "specified on the command line"},
      {RTfromCommandLineLargeData{}, "due to --initialize-large-data on the command line"},
      {RTformatInspection{}, "format string requirement determined by compiler"},
      {RTselectedTarget{Target::TargetEmbedded}, "due to selecting --target embedded/ROM"},
      {RTselectedTarget{Target::TargetSpectrumNext}, "due to selecting --target SpectrumNext"},
      {RTbuiltInDefault{}, "built-in default"},
      {RTsemiHosted{}, "due to configured to use semi-hosting"},
      {RTboardSupport{"Foenix F256 Jr"}, "default for Foenix F256 Jr board support"},
  };
  for (const auto& [reason, text] : cases)
    EXPECT_EQ(showPretty(reasonText(reason)), text);
}

// Value and reason are taken by value so that they can be moved into the record.
ActiveAttr choice(std::string_view name, std::string value, RTReason reason) {
  return {rtAttrByName(name, std::move(value)), std::move(reason)};
}

// The hyphen makes `instruction-set` a name that needs back-quotes, while `printf` stands plain.
// An empty value leaves the "=" in place, directly followed by the blank and the reason.
TEST(AttributeChoiceText, JoinsNameValueAndReason) {
  EXPECT_EQ(showPretty(attributeChoiceText(choice("printf", "nofloat", RTformatInspection{}))),
            "printf=nofloat (format string requirement determined by compiler)");
  EXPECT_EQ(
      showPretty(attributeChoiceText(choice("instruction-set", "large", RTfromCommandLine{}))),
      "`instruction-set`=large (specified on the command line)");
  EXPECT_EQ(showPretty(attributeChoiceText(choice("cstartup", "", RTbuiltInDefault{}))),
            "cstartup= (built-in default)");
}

// The prefix ends in a blank, which stays even when no choice follows it, so the empty list gives
// a line with a trailing blank.
TEST(AttributeChoicesLine, SeparatesChoicesByOneBlankAfterThePrefix) {
  const ActiveList two{choice("core", "41", RTbuiltInDefault{}),
                       choice("cstartup", "board", RTboardSupport{"x"})};
  EXPECT_EQ(showPretty(attributeChoicesLine(two)),
            "          # picked based on core=41 (built-in default) "
            "cstartup=board (default for x board support)");
  EXPECT_EQ(showPretty(attributeChoicesLine({})), "          # picked based on ");
}

} // namespace
} // namespace attribute_choice_texts_test
} // namespace vornale::translator::linker
