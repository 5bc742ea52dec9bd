/*
 * Drives shadow resolution with small made-up objects and compares the outcome as text, such as
 * "C[B[A@1]@2]" for a chain. The first test hands `resolveShadows` a ready table and relations, so
 * it covers attachment alone. The others start from an object's shadow relocations, through
 * `shadowPartnerOf` or `setUpShadowRelations`, and so also cover the lookup key, the order of the
 * result and the error texts. Each test builds its own sections; no state is shared.
 */
#include "linker/intake/shadow_relations.hpp"

#include "linker/intake/intake_test_objects.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vornale::translator::linker {
namespace shadow_relations_test {
namespace {

using namespace testing;

// Everything not set here stays value-initialized, so two sections differ by name and index only.
// The expected error texts begin with this fixed path.
Section section(const std::string& name, std::uint16_t index) {
  Section s{};
  s.s_header.sh_name = name;
  s.s_index = numbered(index);
  s.s_filepath = "obj/a.o";
  return s;
}

// A section with its shadows, nested: "B[A@16 Z@0]".
std::string describe(const Section& s) {
  // Recurses into each shadow and keeps the list order, so one string comparison checks nesting,
  // offsets and which shadow stands in front.
  std::string text = s.s_header.sh_name;
  if (s.s_shadows.empty())
    return text;
  text += '[';
  for (std::size_t i = 0; i < s.s_shadows.size(); ++i)
    text += (i ? " " : "") + describe(s.s_shadows[i].first) + "@" +
            std::to_string(s.s_shadows[i].second);
  return text + ']';
}

// The map iterates by ascending index, so the expected strings name the remaining sections in that
// order. A section that was attached shows up only inside the brackets of another.
std::string describe(const SectionTable& table) {
  std::string text;
  for (const auto& [index, s] : table)
    text += (text.empty() ? "" : " ") + describe(s);
  return text;
}

// Keeps the order of the relations, so comparing the result checks the order of the leftovers as
// well as their number.
std::vector<std::uint16_t> shadowIndexes(const std::vector<ShadowRelation>& relations) {
  std::vector<std::uint16_t> indexes;
  for (const ShadowRelation& r : relations)
    indexes.push_back(file::elf::unSectionIndex(r.shadow.s_index.sip_index));
  return indexes;
}

// A relation in short form: both sections by number, and the value the anchor symbol gets. {1, 2,
// 16} puts section 1 at offset 16 of section 2.
struct Shadowing {
  std::uint16_t shadow;
  std::uint16_t shadowed;
  std::uint64_t offset;
};

// Two rules fix the order of the shadows: within a pass the relations go by ascending index, and
// each one goes in front. A1 is attached to B first and A2 then lands before it. With X on C, Y on
// Z and Z on C, the first pass attaches X and Y, while Z has to wait for Y; the second puts Z
// before X, giving "C[Z[Y@0]@0 X@0]".
TEST(ShadowResolution, AttachesChainsFromTheFarEndAndLeavesCycles) {
  struct Case {
    const char* what;
    std::map<std::uint16_t, std::string> sections;
    std::vector<Shadowing> relations;
    std::string table;
    std::vector<std::uint16_t> leftover;
    std::vector<std::uint16_t> outside;
  };
  const std::vector<Case> cases = {
      {"no relation", {{1, "A"}, {2, "B"}}, {}, "A B", {}, {}},
      {"A shadows B", {{1, "A"}, {2, "B"}}, {{1, 2, 16}}, "B[A@16 Z@0]", {}, {}},
      {"chain A->B->C",
       {{1, "A"}, {2, "B"}, {3, "C"}},
       {{1, 2, 1}, {2, 3, 2}},
       "C[B[A@1]@2]",
       {},
       {}},
      {"A1 and A2 in one pass, the greater index first",
       {{1, "A1"}, {2, "A2"}, {3, "B"}},
       {{1, 3, 1}, {2, 3, 2}},
       "B[A2@2 A1@1]",
       {},
       {}},
      {"a later pass goes in front",
       {{1, "X"}, {2, "Y"}, {3, "C"}, {4, "Z"}},
       {{1, 3, 0}, {2, 4, 0}, {4, 3, 0}},
       "C[Z[Y@0]@0 X@0]",
       {},
       {}},
      {"cycle", {{1, "A"}, {2, "B"}}, {{1, 2, 0}, {2, 1, 0}}, "A B", {1, 2}, {}},
      {"independent relation next to a cycle",
       {{1, "A"}, {2, "B"}, {3, "X"}, {4, "Y"}},
       {{1, 2, 0}, {2, 1, 0}, {3, 4, 0}},
       "A B Y[X@0]",
       {1, 2},
       {}},
      {"D leads into a cycle",
       {{1, "A"}, {2, "B"}, {4, "D"}},
       {{1, 2, 0}, {2, 1, 0}, {4, 1, 0}},
       "A[D@0] B",
       {1, 2},
       {}},
      {"anchor in the section itself", {{1, "A"}}, {{1, 1, 0}}, "A", {1}, {}},
      {"anchor outside the object's sections, shadows of it still attach",
       {{1, "A"}, {5, "E"}},
       {{1, 9, 0}, {5, 1, 0}},
       "A[E@0]",
       {1},
       {1}},
  };
  for (const Case& c : cases) {
    std::vector<Section> sections;
    for (const auto& [index, name] : c.sections)
      sections.push_back(section(name, index));
    // Only this case starts with a shadow already in place: Z on B, to show that A goes in front
    // of it. The case is picked by its text, so rewording that text would drop Z and fail the
    // expectation.
    if (std::string(c.what) == "A shadows B")
      sections[1].s_shadows.push_back({section("Z", 7), 0});
    const SectionTable table = sectionsByIndex(sections);
    PendingShadows pending;
    // Each relation gets a copy of its shadow from before any attachment. In the chain case B's
    // copy therefore has no shadows, yet C must end up with "B[A@1]": attachment has to take B
    // from the table, not from the relation.
    for (const Shadowing& r : c.relations)
      pending.emplace(numbered(r.shadow), ShadowRelation{symbolAt("anchor", r.shadowed, r.offset),
                                                         table.at(numbered(r.shadow))});
    const ShadowResolution resolution = resolveShadows(table, pending);
    EXPECT_EQ(describe(resolution.table), c.table) << c.what;
    EXPECT_EQ(shadowIndexes(resolution.leftover), c.leftover) << c.what;
    EXPECT_EQ(shadowIndexes(resolution.anchorOutside), c.outside) << c.what;
  }
}

// The entries cover one anchor (2), an empty list (3), the initializer key (0xFFF3) and two
// anchors (5); section 1 has no entry.
TEST(ShadowPartner, LooksTheSectionUpUnderItsNumberOrTheInitializerKey) {
  file::elf::ObjectRelocations shadows;
  shadows[2] = {{0, symbolAt("b", 4, 8), RelID{1}, 0}};
  shadows[3] = {};
  shadows[0xFFF3] = {{0, symbolAt("i", 4, 0), RelID{1}, 0}};
  shadows[5] = {{0, symbolAt("x", 4, 0), RelID{1}, 0}, {0, symbolAt("y", 6, 0), RelID{1}, 0}};

  // A missing entry and an empty list both mean "no relation", not an error; `value()` would throw
  // if the result held one.
  EXPECT_EQ(shadowPartnerOf(shadows, section("none", 1)).value(), std::nullopt);
  EXPECT_EQ(shadowPartnerOf(shadows, section("empty", 3)).value(), std::nullopt);
  const auto found = shadowPartnerOf(shadows, section("b", 2)).value();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->anchor, symbolAt("b", 4, 8));
  EXPECT_EQ(found->shadow.s_header.sh_name, "b");

  // Has the number 3 like the section with the empty list above, but an initializer index. The
  // lookup must go by the kind of index and find `i` under 0xFFF3 instead of nothing under 3.
  Section image = section("i.data", 3);
  image.s_index.sip_index = file::elf::SectionIndexInitializer{3};
  EXPECT_EQ(shadowTableKey(image), 0xFFF3);
  EXPECT_EQ(shadowPartnerOf(shadows, image).value()->anchor.st_name, "i");

  EXPECT_EQ(shadowPartnerOf(shadows, section("two", 5)).error(),
            "obj/a.o: section 'two': shadowing multiple sections is not allowed");
}

// The sections are given in the order 3, 1, 2. One request is enough to switch the result from
// that order to the table's: c moves into a at offset 4, and a and b remain, sorted by index.
TEST(ObjectShadowStep, KeepsTheIntakeOrderWithoutRequestsAndSortsWithThem) {
  const std::vector<Section> sections = {section("c", 3), section("a", 1), section("b", 2)};
  const ObjectShadows none = setUpShadowRelations({}, sections);
  EXPECT_EQ(namesOf(none.sections), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_TRUE(none.unattached.empty());
  EXPECT_TRUE(none.errors.empty());

  file::elf::ObjectRelocations shadows;
  shadows[3] = {{0, symbolAt("anchor", 1, 4), RelID{1}, 0}};
  const ObjectShadows attached = setUpShadowRelations(shadows, sections);
  EXPECT_EQ(namesOf(attached.sections), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(attached.sections[0].s_shadows.at(0).second, 4u);
  EXPECT_TRUE(attached.unattached.empty());
}

// Three requests that cannot be attached: two anchors (4), an anchor in section 9, which does not
// exist (2), and an anchor in the section itself (1). The unattached sections come sorted by
// index, but the errors do not: the one for two anchors on s4 stands before the one for the anchor
// of s2.
TEST(ObjectShadowStep, BadRequestsAreErrorsNamingObjectAndSectionAndStayUnattached) {
  const std::vector<Section> sections = {section("s4", 4), section("s1", 1), section("s2", 2),
                                         section("s3", 3)};
  file::elf::ObjectRelocations shadows;
  shadows[4] = {{0, symbolAt("x", 1, 0), RelID{1}, 0}, {0, symbolAt("y", 2, 0), RelID{1}, 0}};
  shadows[2] = {{0, symbolAt("gone", 9, 0), RelID{1}, 0}};
  // A cycle of length one: s1 stays unattached like the other two, but no error is expected for
  // it.
  shadows[1] = {{0, symbolAt("loop", 1, 0), RelID{1}, 0}};
  const ObjectShadows result = setUpShadowRelations(shadows, sections);
  EXPECT_EQ(namesOf(result.sections), (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
  EXPECT_EQ(namesOf(result.unattached), (std::vector<std::string>{"s1", "s2", "s4"}));
  EXPECT_EQ(result.errors,
            (std::vector<std::string>{
                "obj/a.o: section 's4': shadowing multiple sections is not allowed",
                "obj/a.o: section 's2' shadows 'gone', which lies in no section of the object "
                "taken into the link"}));
}

} // namespace
} // namespace shadow_relations_test
} // namespace vornale::translator::linker
