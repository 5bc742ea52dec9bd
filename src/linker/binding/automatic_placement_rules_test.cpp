/*
 * Tests how the automatic placement rules complete a memory description and what remains when they
 * are switched off. Most tests pass a small rules file and an inventory of sections through
 * boundDescription, with hooks that record their calls in HookCalls, and compare the whole
 * resulting description. One calls postBindInternalSections directly to pin its order, and the
 * last reads a real rules file from disk.
 */
#include "linker/binding/automatic_placement_rules.hpp"

#include "linker/description/description.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vornale::translator::linker {
namespace automatic_placement_rules_test {
namespace {

using namespace testing;
using enum SectionType;
using enum Qualifier;

// Options needs a core type, but boundDescription reads only the placement switch, so an empty one
// will do.
struct NoCore {};
using Options = common::options::Options<NoCore>;

Options automatic(bool on) {
  Options options{};
  // The option is a negative one, hence the inversion.
  options._optNoAutomaticPlacementRules = !on;
  return options;
}

using KeyedNames = std::map<PlacementKey, std::vector<Bytes>>;

// Reduces a table handed to a hook to section names per key, in table order, so that expectations
// stay readable. The cast demands exactly this table type and throws std::bad_any_cast for
// another.
KeyedNames keyedNames(const HookInput& table) {
  KeyedNames out;
  for (const auto& [k, sections] : std::any_cast<const PlacementKeyTable<Section>&>(table))
    for (const Section& s : sections)
      out[k].push_back(s.s_header.sh_name);
  return out;
}

// What the test hooks saw.
struct HookCalls {
  int bindSectionsToMemories = 0;
  int internalSectionBindTable = 0;
  std::vector<Bytes> postBound;
  SectionQualifiers qualifiers;
  KeyedNames listed;
  KeyedNames unlisted;
};

// A target that names the qualifier of ".far", adds a memory for far data,
// binds the linker's stack block and ".far" by name, accepts far sections
// in memories without qualifier and puts every section still unlisted into
// the code memory.
MetaRules<NoReloc> testRules(HookCalls& calls) {
  // The hooks below hold `calls` by reference, so it must outlive the returned rules.
  MetaRules<NoReloc> rules = noMetaRules<NoReloc>();
  rules.qualifierForSpecificSection = [](const Bytes& name) {
    return name == ".far" ? std::optional{Far} : std::nullopt;
  };
  rules.bindSectionsToMemories = [&calls](const HookInput& target, const HookInput& qualifiers,
                                          const Desc& d, const HookInput& first,
                                          const HookInput& config, const HookInput& listed,
                                          const HookInput& unlisted) {
    ++calls.bindSectionsToMemories;
    EXPECT_EQ(std::any_cast<std::string>(target), "target record");
    EXPECT_EQ(std::any_cast<int>(first), 1);
    EXPECT_EQ(std::any_cast<int>(config), 2);
    calls.qualifiers = std::any_cast<SectionQualifiers>(qualifiers);
    calls.listed = keyedNames(listed);
    calls.unlisted = keyedNames(unlisted);
    Desc bound = d;
    // Appended last, so ROM stays at index 0, where the last hook puts its sections. FAR must
    // exist by the time ".far" is bound by name.
    bound.memories.push_back(memory("FAR", farData));
    return bound;
  };
  rules.internalSectionBindTable = [&calls](const HookInput& first, const HookInput& config) {
    ++calls.internalSectionBindTable;
    EXPECT_EQ(std::any_cast<int>(first), 1);
    EXPECT_EQ(std::any_cast<int>(config), 2);
    return PlacementKeyBindings{{"stack", {{Near, {BSS}}}}, {".far", {farData}}};
  };
  rules.postBindInternalSection = [&calls](const Section& section, const HookInput&,
                                           const HookInput&, const Desc& d) {
    calls.postBound.push_back(section.s_header.sh_name);
    Desc bound = d;
    // One entry per call, added at the end, so the order of entries shows the order of calls.
    bound.memories[0].m_sectionNames.push_back(entry({section.s_header.sh_name}));
    return bound;
  };
  rules.unspecifiedMemoryAccepts = {Far};
  return rules;
}

// ROM lists "code" itself and in its group, beside "consts"; RAM takes near
// data and BSS and lists "data".
Desc rulesFile() {
  // "code" stands both in ROM's own entry and in its group, which gives the pruning something to
  // remove. RAM accepts BSS beside data, so the BSS adjustment has something to split.
  return description(
      {memory("ROM", {std::nullopt, {TEXT}}, {entry({"code"})},
              {group("tables", {std::nullopt, {RODATA}}, {entry({"code", "consts"})})}),
       memory("RAM", {Near, {DATA, BSS}}, {entry({"data"})})},
      {Block{"heap", 16, Alignment{1}}});
}

const Section code = fragment("code", 1, 1);
const Section consts =
    fragment("consts", 1, 2, ELFSectionType::SHT_PROGBITS, {SectionAttributeFlags::SHF_ALLOC});
const Section nearData1 = dataFragment("data", 1, 3);
// Shares its name with nearData1 but not its index, so a qualifier recorded for one can be seen to
// spread to the other.
const Section data2 = dataFragment("data", 2, 1);
const Section farSection = dataFragment(".far", 1, 4);
const Section orphan = fragment("orphan", 1, 5);
const Section initTable = dataFragment("data_init_table", -1, 0);
const Section stack = bssFragment("stack", -1, 1);

AutomaticRuleInputs inputs(const SectionQualifiers& recorded) {
  AutomaticRuleInputs in;
  // Stored as std::string because the hook casts to that type; a bare literal would be held as
  // const char* and the cast would throw.
  in.targetRecord = std::string("target record");
  in.objectFragmentTable = recorded;
  in.inventory =
      sectionInventory(std::vector{SectionGroup{{code, consts, nearData1}, std::nullopt},
                                   SectionGroup{{data2, farSection, orphan}, std::nullopt},
                                   SectionGroup{{initTable}, std::nullopt}},
                       {stack}, rulesFile());
  in.initializerBindings = {{"data_init_table", {nearData}}};
  in.firstObjectSetting = 1;
  in.objectConfigSetting = 2;
  // Differs from the blocks of rulesFile() by "stack", which makes it visible whether the
  // description's blocks were replaced.
  in.blockList = {Block{"heap", 16, Alignment{1}}, Block{"stack", 32, Alignment{1}}};
  return in;
}

TEST(AutomaticPlacementRules, TheTargetsHooksAndTheBindingsByNameCompleteTheDescription) {
  HookCalls calls;
  // Only nearData1 has a recorded qualifier; that of data2 has to be inferred.
  const Desc bound = boundDescription(automatic(true), testRules(calls), rulesFile(),
                                      inputs({{nearData1.s_index, Near}}));

  EXPECT_EQ(calls.bindSectionsToMemories, 1);
  EXPECT_EQ(calls.internalSectionBindTable, 1);
  // data2 becomes Near through the shared name "data". ".far" has no entry here, as its qualifier
  // comes from the hook and shows only in its placement key.
  EXPECT_EQ(calls.qualifiers,
            (SectionQualifiers{{nearData1.s_index, Near}, {data2.s_index, Near}}));
  EXPECT_EQ(calls.listed,
            (KeyedNames{{{std::nullopt, {TEXT}}, {"code"}}, {nearData, {"data", "data"}}}));
  // "consts" counts as unlisted although a group names it: only the memories' own entries make a
  // section listed.
  EXPECT_EQ(calls.unlisted, (KeyedNames{{{std::nullopt, {TEXT}}, {"orphan"}},
                                        {{std::nullopt, {BSS}}, {"stack"}},
                                        {{std::nullopt, {RODATA}}, {"consts"}},
                                        {nearData, {"data_init_table"}},
                                        {farData, {".far"}}}));
  // "consts" is named by a group and ".far" was bound by name: only
  // "orphan" reaches the last hook.
  EXPECT_EQ(calls.postBound, std::vector<Bytes>{"orphan"});

  // ROM loses its own "code" to the group and gains "orphan" from the last hook. RAM keeps only
  // data, its BSS having moved to the group "RAM-NoBits", which receives "stack". The entry bound
  // by name, "data_init_table", precedes the "data" of the rules file.
  const Desc expected{
      "rules.scm",
      {memory("ROM", {std::nullopt, {TEXT}}, {entry({"orphan"})},
              {group("tables", {std::nullopt, {RODATA}}, {entry({"code", "consts"})})}),
       memory("RAM", nearData, {entry({"data_init_table"}), entry({"data"})},
              {group("RAM-NoBits", {Near, {BSS}}, {entry({"stack"})})}),
       memory("FAR", farData, {entry({".far"})})},
      {Block{"heap", 16, Alignment{1}}, Block{"stack", 32, Alignment{1}}},
      {}};
  EXPECT_EQ(bound, expected);
}

TEST(AutomaticPlacementRules, WithoutAutomaticRulesOnlyTheGroupedNamesAreRemoved) {
  HookCalls calls;
  // Conflicting qualifiers end the link only where the automatic rules run.
  const SectionQualifiers conflicting{
      {nearData1.s_index, Near}, {data2.s_index, Far}, {fragmentKey(3, 1), Huge}};
  // The two "data" sections now disagree, Near against Far. The Huge entry is keyed by 3 and 1,
  // numbers no section here is built with, and the expected message does not mention it.
  AutomaticRuleInputs in = inputs(conflicting);
  in.inventory.allSections.push_back(dataFragment("data", 4, 1));
  // Rebuilt because the added section has to appear in both; fragmentQualifierTable reads the name
  // index together with the section list.
  in.inventory.sectionNameByIndex = sectionNameByIndex(in.inventory.allSections);

  const Desc bound = boundDescription(automatic(false), testRules(calls), rulesFile(), in);
  EXPECT_EQ(calls.bindSectionsToMemories, 0);
  EXPECT_EQ(calls.internalSectionBindTable, 0);
  EXPECT_TRUE(calls.postBound.empty());
  // The group takes "code", the only name of ROM's own entry, so the entry disappears altogether.
  // RAM still accepts BSS and the blocks lack "stack", since neither the adjustment nor the block
  // list was applied.
  const Desc expected =
      description({memory("ROM", {std::nullopt, {TEXT}}, {},
                          {group("tables", {std::nullopt, {RODATA}}, {entry({"code", "consts"})})}),
                   memory("RAM", {Near, {DATA, BSS}}, {entry({"data"})})},
                  {Block{"heap", 16, Alignment{1}}});
  EXPECT_EQ(bound, expected);

  HookCalls automaticCalls;
  try {
    boundDescription(automatic(true), testRules(automaticCalls), rulesFile(), in);
    // Reached only if the call above returns without throwing.
    ADD_FAILURE() << "no failure";
  } catch (const common::MyException& e) {
    EXPECT_STREQ(e.what(), "fatal error: inconsistent qualifiers for section data: Near and Far");
  }
}

TEST(AutomaticPlacementRules, WithoutTargetRulesTheBlockListAndThePruningApply) {
  AutomaticRuleInputs in = inputs({});
  // With the binding left in, "data_init_table" would be bound to RAM by name, as in the first
  // test.
  in.initializerBindings.clear();
  const Desc bound = boundDescription(automatic(true), noMetaRules<NoReloc>(), rulesFile(), in);
  Desc expected = rulesFile();
  // Adjusting comes before pruning, as in the code under test, so groups made by the adjustment
  // take part in the pruning.
  expected.memories = prunedMemories(adjustedMemories(expected.memories));
  expected.blocks = in.blockList;
  EXPECT_EQ(bound, expected);
  // Checks the pruning without relying on the helpers that built the expected value.
  EXPECT_EQ(bound.memories[0].m_sectionNames, std::vector<SectionDesc>{});
}

TEST(AutomaticPlacementRules, PostBindingTakesTheSectionsFromTheLastAndCountsOnlyTheGivenNames) {
  HookCalls calls;
  const Desc start = description({memory("ROM", {std::nullopt, {TEXT}}, {entry({"listed"})})});
  NamedSections sections;
  for (const Bytes name : {"a", "listed", "b", "a"})
    sections.emplace_back(name, fragment(name, 1, 1));
  const Desc bound = postBindInternalSections(testRules(calls), {}, {}, start, sections);
  // From the back the names are "a", "b", "listed", "a". "listed" is skipped because the start
  // description names it; the second "a" is not, although the first call already added that name
  // to the result.
  EXPECT_EQ(calls.postBound, (std::vector<Bytes>{"a", "b", "a"}));
  EXPECT_EQ(bound.memories[0].m_sectionNames,
            (std::vector{entry({"listed"}), entry({"a"}), entry({"b"}), entry({"a"})}));
  EXPECT_EQ(postBindInternalSections(testRules(calls), {}, {}, start, {}), start);
}

// The one-page module's rules file lists every section of its link: with
// the linker's own rules its entries stay as the file gives them.
TEST(AutomaticPlacementRules, TheOnePageModuleKeepsItsEntries) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("vornale-binding-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "demo.scm").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(path) << "(define memories '((memory DEMO (address (#x0 . #xFFF))"
                         " (position independent) (section (HEADER FAT FATEND #x0) Code RPN"
                         " (TAIL #xFF4)) (checksum #xFFF hp41) (fill 0))))\n";
  const auto read = readDescriptionAt("memories", path);
  // Removed before the assertion, which would leave the test at once and the directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(read) << read.error().front();
  const Description& rules = *read;

  AutomaticRuleInputs in;
  // "Code" comes twice, yet one entry in the rules file covers both sections.
  in.inventory =
      sectionInventory(std::vector{SectionGroup{{fragment("HEADER", 0, 1)}, std::nullopt},
                                   SectionGroup{{fragment("FAT", 0, 2)}, std::nullopt},
                                   SectionGroup{{fragment("FATEND", 0, 3)}, std::nullopt},
                                   SectionGroup{{fragment("Code", 1, 1)}, std::nullopt},
                                   SectionGroup{{fragment("Code", 2, 1)}, std::nullopt},
                                   SectionGroup{{fragment("RPN", 3, 1)}, std::nullopt},
                                   SectionGroup{{fragment("TAIL", 4, 1)}, std::nullopt}},
                       {}, rules);
  // With nothing unlisted, neither the binding by name nor the last hook has a section to add.
  EXPECT_TRUE(in.inventory.unlistedSectionNames.empty());

  // Names in one parenthesised list form a single entry with its start value, while each bare name
  // becomes an entry without one.
  const std::vector<SectionDesc> expected{entry({"HEADER", "FAT", "FATEND"}, StartVal{0}),
                                          entry({"Code"}), entry({"RPN"}),
                                          entry({"TAIL"}, StartVal{0xFF4})};
  for (bool on : {true, false}) {
    const Description bound =
        boundDescription(automatic(on), noMetaRules<DescribedKind>(), rules, in);
    ASSERT_EQ(bound.memories.size(), 1u);
    EXPECT_EQ(bound.memories[0].m_sectionNames, expected) << on;
    EXPECT_TRUE(bound.memories[0].m_placementGroups.empty()) << on;
    // Holds with the rules on as well: the memory has no groups to prune for, and the empty block
    // list matches a file that defines no blocks.
    EXPECT_TRUE(bound == rules) << on;
  }
}

} // namespace
} // namespace automatic_placement_rules_test
} // namespace vornale::translator::linker
