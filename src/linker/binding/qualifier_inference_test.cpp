/*
 * Checks the inference from end to end by comparing either the resulting table or the text of the
 * fatal error. Most cases go through infer, which derives the name lookup from the same section
 * list that it passes on, so a case needs only its recorded qualifiers and its sections. The last
 * test calls qualifiersByName directly to see the sets before anything is inferred from them.
 */
#include "linker/binding/qualifier_inference.hpp"

#include "common/exception.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vornale::translator::linker {
namespace qualifier_inference_test {
namespace {

using namespace testing;
using enum Qualifier;

// The result of the inference, or the text of the failure that ends the
// link.
using Outcome = std::variant<SectionQualifiers, std::string>;

// Turns the exception into a value, so that success and failure can stand in one table of rows and
// be compared with one EXPECT_EQ. Exceptions of other types pass through and fail the test.
Outcome infer(const SectionQualifiers& recorded, const std::vector<Section>& sections) {
  try {
    return fragmentQualifierTable(recorded, sectionNameByIndex(sections), sections);
  } catch (const common::MyException& e) {
    return std::string(e.what());
  }
}

struct Row {
  std::string what;
  SectionQualifiers recorded;
  std::vector<Section> sections;
  Outcome expected;
};

TEST(QualifierInference, UnrecordedFragmentsTakeTheOneQualifierOfTheirName) {
  const Section data1 = fragment(".data", 1, 1);
  const Section data2 = fragment(".data", 2, 1);
  const Section data3 = fragment(".data", 3, 1);
  const Section data4 = fragment(".data", 4, 1);
  const Section text = fragment(".text", 1, 2);
  // A bare string literal converts to the failure text of Outcome, while an expected table has to
  // be spelled as SectionQualifiers for the variant to pick that alternative. In the row with
  // fragmentKey(9, 1), Far belongs to no listed section, so the set of .data stays {Near}; the
  // recorded entry still appears in the result.
  const std::vector<Row> rows{
      {"every fragment recorded: the table as it stands, disagreement or not",
       {{data1.s_index, Near}, {data2.s_index, Far}},
       {data1, data2},
       SectionQualifiers{{data1.s_index, Near}, {data2.s_index, Far}}},
      {"two recorded Near, the third takes Near",
       {{data1.s_index, Near}, {data2.s_index, Near}},
       {data1, data2, data3},
       SectionQualifiers{{data1.s_index, Near}, {data2.s_index, Near}, {data3.s_index, Near}}},
      {"two unrecorded and one ZPage: both take ZPage",
       {{data2.s_index, ZPage}},
       {data1, data2, data3},
       SectionQualifiers{{data1.s_index, ZPage}, {data2.s_index, ZPage}, {data3.s_index, ZPage}}},
      {"no recorded fragment of the name: no entry",
       {{data1.s_index, Near}},
       {data1, text},
       SectionQualifiers{{data1.s_index, Near}}},
      {"a recorded fragment outside the link takes no part",
       {{data1.s_index, Near}, {fragmentKey(9, 1), Far}},
       {data1, data2},
       SectionQualifiers{{data1.s_index, Near}, {data2.s_index, Near}, {fragmentKey(9, 1), Far}}},
      {"Near and Far with one unrecorded: the link stops",
       {{data1.s_index, Near}, {data2.s_index, Far}},
       {data1, data2, data3},
       "fatal error: inconsistent qualifiers for section .data: Near and Far"},
      {"the order of the fragments does not change the order of the qualifiers",
       {{data1.s_index, Far}, {data2.s_index, Near}},
       {data3, data2, data1},
       "fatal error: inconsistent qualifiers for section .data: Near and Far"},
      {"three qualifiers",
       {{data1.s_index, ZPage}, {data2.s_index, Far}, {data3.s_index, Near}},
       {data1, data2, data3, data4},
       "fatal error: inconsistent qualifiers for section .data: Near, Far and ZPage"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(infer(row.recorded, row.sections), row.expected) << row.what;
}

TEST(QualifierInference, TheFirstConflictingSectionOfTheLinkNamesTheError) {
  const Section a1 = fragment(".a", 1, 1);
  const Section a2 = fragment(".a", 2, 1);
  const Section b1 = fragment(".b", 1, 2);
  const Section b2 = fragment(".b", 2, 2);
  const SectionQualifiers recorded{
      {a1.s_index, Near}, {a2.s_index, Far}, {b1.s_index, Near}, {b2.s_index, Huge}};
  // The four recorded sections are skipped, so the first one to be checked is the third .b
  // fragment, whose set is {Near, Huge}. The conflict in .a is never reached, although .a comes
  // first both by name and in the list.
  EXPECT_EQ(infer(recorded, {a1, a2, b1, b2, fragment(".b", 3, 1), fragment(".a", 3, 2)}),
            Outcome{"fatal error: inconsistent qualifiers for section .b: Near and Huge"});
}

TEST(QualifierInference, ControlBytesOfTheNameAreEscapedInTheError) {
  const Section near = fragment("bad\nname", 1, 1);
  const Section far = fragment("bad\nname", 2, 1);
  // The newline in the name shows up in the message as the four characters \x0a, which keeps the
  // error on one line.
  EXPECT_EQ(
      infer({{near.s_index, Near}, {far.s_index, Far}}, {near, far, fragment("bad\nname", 3, 1)}),
      Outcome{"fatal error: inconsistent qualifiers for section bad\\x0aname: Near and Far"});
}

TEST(QualifierInference, QualifiersByNameGatherEachNamesSet) {
  const Section data1 = fragment(".data", 1, 1);
  const Section data2 = fragment(".data", 2, 1);
  const Section text = fragment(".text", 1, 2);
  const SectionQualifiers recorded{
      {data1.s_index, Far}, {data2.s_index, Far}, {text.s_index, Near}, {fragmentKey(5, 5), Huge}};
  // Two Far entries collapse into one element of the set, and Huge vanishes because no section has
  // the key (5, 5).
  EXPECT_EQ(qualifiersByName(recorded, sectionNameByIndex({data1, data2, text})),
            (QualifiersByName{{".data", {Far}}, {".text", {Near}}}));
}

} // namespace
} // namespace qualifier_inference_test
} // namespace vornale::translator::linker
