// The reachability walk on objects written by the object writer: what the
// roots reach and which members they take in, the messages and their
// order, overrides, shared weak data, semi-hosted stubs and library
// variants, the data-initialisation root and the formatter entry points
// resolved last, the root fragments of own objects, members and RPN
// objects, and both prunes of the result.

#include "linker/shake/reachability_walk.hpp"
#include "linker/shake/root_sections.hpp"
#include "linker/shake/walk_test_units.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace reachability_walk_test {
namespace {

using assembler::FragmentAttribute;
using common::options::Target;
using testing::archiveInput;
using testing::objectInput;
using testing::Unit;

// The three bindings a test can give a definition. They have static duration and the tests only
// copy them into units.
const SymbolBinding pub = Public{};
const SymbolBinding weak = Weak{};
const SymbolBinding local = Local{};
// Passing this empty list differs from leaving the attributes out: a fragment written as just
// {"root"} is a root by default, while one given this list carries neither mark and stays only if
// something reaches it or tree shaking is off.
const std::vector<FragmentAttribute> noAttribute{};
const std::vector<FragmentAttribute> noRoot{FragmentAttribute::NoRoot};

RTAttr attr(const std::string& name, const std::string& value) { return rtAttrByName(name, value); }

// Returns a fresh value on each call, so a test can change its copy without affecting another test
// or another round of its own loop.
WalkSettings settings() {
  WalkSettings s;
  // With no attribute chosen by hand the built-in defaults apply, such as "reduced" for printf and
  // "stdexit" for exit, which the variant test below relies on.
  s.active = activeRuntimeAttributes({}, false, Target::TargetEmbedded, clang::Arch::ArchNut);
  s.programRoot = "__program_root_section";
  return s;
}

// A unit with one root code fragment that defines the names.
Unit defining(const std::vector<std::pair<std::string, SymbolBinding>>& names,
              std::vector<std::string> calls = {}, std::vector<RTAttr> attributes = {}) {
  // The fragment's attributes are left at their default, which makes it a root: once the object is
  // in the link, "code" stays and its calls are followed even if nothing refers to the names it
  // defines.
  Unit unit{{{"code", std::move(calls)}}};
  for (const auto& [name, binding] : names)
    unit.definitions.push_back({name, binding, 0});
  // Only units with attributes show up in attributeChoices, so the tests that expect that map to
  // be empty depend on this list being empty or on the unit not being chosen.
  unit.attributes = std::move(attributes);
  return unit;
}

// A flat, comparable view of one kept object. The section names are those left after pruning, so
// one equality check covers which objects were taken, how they were numbered and what was cut from
// them.
struct Kept {
  std::string path;
  std::int64_t number;
  std::vector<std::string> sections;
  bool operator==(const Kept&) const = default;
};

// Lets the test library print a readable value when a comparison fails. It must stay in the
// namespace of Kept, where argument-dependent lookup finds it. The first object of the first test
// prints as main.o#0{entry,helper_code,}.
std::ostream& operator<<(std::ostream& out, const Kept& k) {
  out << k.path << "#" << k.number << "{";
  for (const auto& s : k.sections)
    out << s << ",";
  return out << "}";
}

// Objects stay in the order of the selection and are not sorted, so comparing the result also
// checks the output order. Within an object the program sections come before the zero-initialised
// ones.
std::vector<Kept> kept(const TreeShakeSelection& selection) {
  std::vector<Kept> units;
  for (const auto& object : selection.objects) {
    Kept unit{object.eo_filepath, object.eo_tuIndex.unTUIndex, {}};
    for (const ObjectSection* section : progbitsAndNobitsSections(object.eo_shMap))
      unit.sections.push_back(section->second.sh_name);
    units.push_back(std::move(unit));
  }
  return units;
}

// The kept units' paths with their numbers.
std::vector<std::pair<std::string, std::int64_t>> numbered(const TreeShakeSelection& selection) {
  std::vector<std::pair<std::string, std::int64_t>> units;
  for (const Kept& unit : kept(selection))
    units.emplace_back(unit.path, unit.number);
  return units;
}

// The chain is entry to libf in f.o, then f_code to g in g.o. Nothing names h, so h.o stays out,
// and "unused" is dropped from main.o because it is neither a root nor reached. "helper" is local
// and is found in main.o itself.
TEST(ReachabilityWalk, KeepsWhatTheRootsReachAndTakesInTheMembersTheyName) {
  const Unit main{{{"entry", {"helper", "libf"}},
                   {"helper_code", {}, noAttribute},
                   {"unused", {}, noAttribute}},
                  {{"helper", local, 1}}};
  const std::vector<ObjectFile> inputs{
      objectInput(0, "main.o", main),
      archiveInput(1, "lib.a",
                   {{"f.o", Unit{{{"f_code", {"g"}, noAttribute}}, {{"libf", pub, 0}}}},
                    {"g.o", defining({{"g", pub}})},
                    {"h.o", defining({{"h", pub}})}})};
  const auto selection = reachabilityWalk(inputs, testing::nutTarget(), settings());
  ASSERT_TRUE(selection) << selection.error().front();
  // A member's definition keeps its section although it is no root.
  EXPECT_EQ(kept(*selection), (std::vector<Kept>{{"main.o", 0, {"entry", "helper_code"}},
                                                 {"f.o", 2, {"f_code"}},
                                                 {"g.o", 3, {"code"}}}));
  // The two inputs hold 0 and 1 and the two loaded members 2 and 3. The archive takes a number of
  // its own although it is not an object in the result, and h.o uses none, so 4 is the first free
  // one.
  EXPECT_EQ(selection->firstFreeNumber, file::elf::TUIndex{4});
  EXPECT_TRUE(selection->attributeChoices.empty());
}

// The stub "x" is the second root, yet its refusal is the last message, and "loc", "b" and the
// non-ASCII name after it are still examined. The others appear in reverse of the order in which
// the roots are given.
TEST(ReachabilityWalk, RootMessagesComeNewestFirstAndARefusalLastWithoutEndingTheWalk) {
  const std::vector<ObjectFile> inputs{
      objectInput(0, "a.o", defining({{"loc", local}})),
      archiveInput(1, "stubs.a",
                   {{"s.o", defining({{"x", weak}}, {}, {attr("stubs", "semi_hosted")})}})};
  WalkSettings s = settings();
  // "a" and "b" are defined nowhere, "loc" is only local, and "x" exists only as a semi-hosted
  // stub. The last name holds the bytes 0xc3 and 0xa9, which the message prints in decimal as
  // \195\169.
  s.extraRoots = {"a", "x", "loc", "b", "caf\xc3\xa9"};
  // The names are needed in both places: extraRoots gives the walk its ordered starting points,
  // while this collection tells the definition lookup which names came from the user.
  s.definitions.rootSymbols = {s.extraRoots.begin(), s.extraRoots.end()};
  const auto selection = reachabilityWalk(inputs, testing::nutTarget(), s);
  ASSERT_FALSE(selection);
  EXPECT_EQ(selection.error(),
            (std::vector<std::string>{
                "unknown root symbol \"caf\\195\\169\"", "unknown root symbol \"b\"",
                "root symbol \"loc\" is not public", "unknown root symbol \"a\"",
                "missing stub routine 'x' needs to be provided for your hardware/board-support "
                "(also see --semi-hosted which can be used with the debugger)"}));
}

TEST(ReachabilityWalk, AMemberThatCannotBeReadIsReportedInFront) {
  auto library = archiveInput(1, "lib.a", {{"g.o", defining({{"g", pub}})}});
  // A reference into the variant, so the edits below change "library" itself before it is copied
  // into the input list.
  auto& archive = std::get<ObjArchive>(library).archive;
  // emplace does nothing if the key is taken, so key 2 has to be free: the archive is built with a
  // single member. The content is plain text that no object reader accepts.
  archive.arMembers.emplace(2, std::pair{std::string("bad.o"), std::string("not an object")});
  // The symbol index is what leads the walk to the broken member. It is read because "f" is looked
  // up, not because it lies in the archive.
  archive.arSymbols["f"] = {2};
  WalkSettings s = settings();
  // "g" comes after the broken member and resolves normally. That it adds no message is part of
  // the check, as exactly two are expected.
  s.extraRoots = {"a", "f", "g"};
  s.definitions.rootSymbols = {"a"};
  const auto failed = reachabilityWalk(
      {objectInput(0, "main.o", defining({{"main", pub}})), library}, testing::nutTarget(), s);
  ASSERT_FALSE(failed);
  // Stops the test here on a wrong count, since the lines below index the first two messages.
  ASSERT_EQ(failed.error().size(), 2u);
  EXPECT_TRUE(failed.error()[0].starts_with("bad.o: ")) << failed.error()[0];
  EXPECT_EQ(failed.error()[1], "unknown root symbol \"a\"");
}

// The same call to "x" under three settings. Without semi-hosting the stub is refused, and the
// debug setting only changes the wording of the refusal; with semi-hosting the member is taken.
TEST(ReachabilityWalk, AStubIsTakenOnlyWithSemiHosting) {
  const struct {
    bool semiHosting;
    bool debug;
    std::vector<std::string> errors;
  } cases[] = {
      {false,
       false,
       {"missing stub routine 'x' needs to be provided for your hardware/board-support (also "
        "see --semi-hosted which can be used with the debugger)"}},
      {false,
       true,
       {"semi-hosted stub exists for 'x' but not enabled, you can enable it with --semi-hosted\n"
        "  NOTE: this only works from the debugger, the correct solution may be to provide a "
        "board support routine instead"}},
      {true, false, {}},
  };
  for (const auto& c : cases) {
    const std::vector<ObjectFile> inputs{
        objectInput(0, "a.o", defining({{"main", pub}}, {"x"})),
        archiveInput(1, "stubs.a",
                     {{"s.o", defining({{"x", weak}}, {}, {attr("stubs", "semi_hosted")})}})};
    WalkSettings s = settings();
    s.definitions.semiHosting = c.semiHosting;
    s.definitions.debug = c.debug;
    const auto selection = reachabilityWalk(inputs, testing::nutTarget(), s);
    // The cases that expect messages end here; what follows reads the selection, which exists only
    // on success.
    if (!c.errors.empty()) {
      EXPECT_EQ(selection.error(), c.errors);
      continue;
    }
    ASSERT_TRUE(selection);
    EXPECT_EQ(numbered(*selection),
              (std::vector<std::pair<std::string, std::int64_t>>{{"a.o", 0}, {"s.o", 2}}));
    // The stub is member number 2, after inputs 0 and 1. Its recorded reason is semi-hosting
    // itself, not a default or a command line choice.
    EXPECT_EQ(selection->attributeChoices.at(file::elf::TUIndex{2}),
              (ActiveList{{attr("stubs", "semi_hosted"), RTsemiHosted{}}}));
  }
}

// Two members define "print" and differ only in their printf attribute, so the active attributes
// must decide between them. "quit" has a single variant, which matches the default in both cases.
TEST(ReachabilityWalk, LibraryVariantsAreChosenByTheirAttributes) {
  const auto variants = [] {
    return archiveInput(
        1, "libc.a",
        {{"reduced.o", defining({{"print", weak}}, {}, {attr("printf", "reduced")})},
         {"float.o", defining({{"print", weak}}, {}, {attr("printf", "float")})},
         {"exit.o", defining({{"quit", weak}}, {}, {attr("exit", "stdexit")})}});
  };
  const struct {
    std::vector<std::pair<std::string, std::string>> rtattrs;
    std::string print;
    ActiveAttr printChoice;
  } cases[] = {
      // The format inspection finds no formats: "reduced" is the default.
      {{}, "reduced.o", {attr("printf", "reduced"), RTbuiltInDefault{}}},
      {{{"printf", "float"}}, "float.o", {attr("printf", "float"), RTfromCommandLine{}}},
  };
  for (const auto& c : cases) {
    const std::vector<ObjectFile> inputs{
        objectInput(0, "a.o", defining({{"main", pub}}, {"print", "quit"})), variants()};
    WalkSettings s = settings();
    // Replaces the attributes that settings() filled in. For the first case, with its empty list,
    // the result is the same as before.
    s.active =
        activeRuntimeAttributes(c.rtattrs, false, Target::TargetEmbedded, clang::Arch::ArchNut);
    const auto selection = reachabilityWalk(inputs, testing::nutTarget(), s);
    ASSERT_TRUE(selection);
    const auto units = numbered(*selection);
    // Three units means a.o, one "print" variant and exit.o: the variant that was not chosen must
    // not remain in the link. The check also guards the indexing below.
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[1].first, c.print);
    EXPECT_EQ(units[2].first, "exit.o");
    // An attributed variant that is no stub provider is accepted.
    EXPECT_EQ(selection->attributeChoices.at(file::elf::TUIndex{units[2].second}),
              (ActiveList{{attr("exit", "stdexit"), RTbuiltInDefault{}}}));
    // The key is the number found in the selection rather than a literal, so the test does not fix
    // which number a chosen variant receives. The recorded reason must tell a default from a
    // command line choice.
    EXPECT_EQ(selection->attributeChoices.at(file::elf::TUIndex{units[1].second}),
              ActiveList{c.printChoice});
  }
}

TEST(ReachabilityWalk, AnOverrideLeavesTheLibraryDefinitionOut) {
  for (const bool overridden : {false, true}) {
    const std::vector<ObjectFile> inputs{
        objectInput(0, "a.o", defining({{"bar", pub}})),
        archiveInput(1, "lib.a", {{"m.o", defining({{"bar", pub}})}})};
    WalkSettings s = settings();
    s.extraRoots = {"bar"};
    s.definitions.rootSymbols = {"bar"};
    if (overridden)
      s.definitions.overrides = {"bar"};
    const auto selection = reachabilityWalk(inputs, testing::nutTarget(), s);
    ASSERT_TRUE(selection);
    using Units = std::vector<std::pair<std::string, std::int64_t>>;
    // a.o is expected both times because it is an own object whose code is a root. m.o would be
    // number 2, after the inputs 0 and 1.
    const Units expected = overridden ? Units{{"a.o", 0}} : Units{{"a.o", 0}, {"m.o", 2}};
    EXPECT_EQ(numbered(*selection), expected);
  }
}

// Both definitions of "shared" are weak, and the library's carries an attribute that is active by
// default, so it would be an acceptable choice. The one in a.o must win all the same.
TEST(ReachabilityWalk, SharedWeakDataInTheLinkComesBeforeAnyLibraryVariant) {
  // shared_data has an empty attribute list and is therefore no root. It is kept only because the
  // call from "entry" resolves to it, which is what the test observes.
  const Unit own{{{"entry", {"shared"}}, {"shared_data", {}, {}, common::SectionType::DATA}},
                 {{"shared", weak, 1}}};
  const std::vector<ObjectFile> inputs{
      objectInput(0, "a.o", own),
      archiveInput(1, "lib.a",
                   {{"m.o", defining({{"shared", weak}}, {}, {attr("exit", "stdexit")})}})};
  WalkSettings s = settings();
  // A kept DATA section would otherwise make the walk look for the data-initialisation code, which
  // no input here defines.
  s.noDataInitTable = true;
  const auto selection = reachabilityWalk(inputs, testing::nutTarget(), s);
  ASSERT_TRUE(selection);
  EXPECT_EQ(kept(*selection), (std::vector<Kept>{{"a.o", 0, {"entry", "shared_data"}}}));
  EXPECT_TRUE(selection->attributeChoices.empty());
}

// The member numbers serve as a trace of the walk, because a helper is loaded only when its caller
// is followed. In the first case dh.o gets 5, sh.o 6 and ph.o 7: data initialisation first, then
// the scanf entry, which was met last, then the printf entry.
TEST(ReachabilityWalk, FormatterEntriesAreResolvedLastTheLatestFirstAfterTheDataInitialization) {
  // "vars" is a root DATA fragment that nothing refers to. It is there to make the link need data
  // initialisation, so d.o is taken although no code names its symbol.
  const Unit main{{{"entry", {"__lib_vsprintf", "__vscanf"}},
                   {"vars", {}, {FragmentAttribute::Root}, common::SectionType::DATA}}};
  // The helpers lie in the archive in the order ph.o, sh.o, dh.o, the reverse of the expected
  // loading order, so a walk that simply followed the archive would fail.
  const auto library = [] {
    return archiveInput(1, "libc.a",
                        {{"p.o", defining({{"__lib_vsprintf", weak}}, {"p_helper"})},
                         {"s.o", defining({{"__vscanf", weak}}, {"s_helper"})},
                         {"d.o", defining({{"__data_initialization_needed", pub}}, {"d_helper"})},
                         {"ph.o", defining({{"p_helper", pub}})},
                         {"sh.o", defining({{"s_helper", pub}})},
                         {"dh.o", defining({{"d_helper", pub}})}});
  };
  using Units = std::vector<std::pair<std::string, std::int64_t>>;
  const struct {
    bool noDataInitTable;
    Units units;
  } cases[] = {
      // Members are numbered as they are loaded: the entry points' when they
      // are first met, the helpers when their callers are chosen.
      {false,
       {{"main.o", 0}, {"p.o", 2}, {"s.o", 3}, {"d.o", 4}, {"dh.o", 5}, {"sh.o", 6}, {"ph.o", 7}}},
      {true, {{"main.o", 0}, {"p.o", 2}, {"s.o", 3}, {"sh.o", 4}, {"ph.o", 5}}},
  };
  for (const auto& c : cases) {
    WalkSettings s = settings();
    s.noDataInitTable = c.noDataInitTable;
    const auto selection =
        reachabilityWalk({objectInput(0, "main.o", main), library()}, testing::nutTarget(), s);
    ASSERT_TRUE(selection);
    EXPECT_EQ(numbered(*selection), c.units);
  }
}

// The table is enabled here and the library offers its code, but main.o has only a code section.
// The need for initialised data, not the presence of the symbol, is what takes d.o in.
TEST(ReachabilityWalk, NoDataInitializationRootWithoutSectionsThatNeedIt) {
  const std::vector<ObjectFile> inputs{
      objectInput(0, "main.o", defining({{"main", pub}})),
      archiveInput(1, "libc.a", {{"d.o", defining({{"__data_initialization_needed", pub}})}})};
  const auto selection = reachabilityWalk(inputs, testing::nutTarget(), settings());
  ASSERT_TRUE(selection);
  EXPECT_EQ(numbered(*selection),
            (std::vector<std::pair<std::string, std::int64_t>>{{"main.o", 0}}));
}

TEST(ReachabilityWalk, RootFragmentsOfOwnObjectsMembersAndRpnObjects) {
  // One fragment of each kind: a root by default, one with no mark and one marked as no root. "m"
  // lies in the root fragment, so resolving it adds no section that would not be kept anyway.
  const auto unit = [](common::Language language) {
    return Unit{{{"root"}, {"plain", {}, noAttribute}, {"noroot", {}, noRoot}},
                {{"m", pub, 0}},
                {},
                {},
                language};
  };
  using Names = std::vector<std::string>;
  const struct {
    bool member;
    common::Language language;
    bool noTreeShake;
    Names sections;
  } cases[] = {
      {false, common::Language::Assembly, false, {"root"}},
      // Without tree shaking an own assembly object drops only what is
      // marked as no root.
      {false, common::Language::Assembly, true, {"root", "plain"}},
      // A member that the link takes is taken as an own object is.
      {true, common::Language::Assembly, false, {"root"}},
      {true, common::Language::Assembly, true, {"root", "plain"}},
      {true, common::Language::RPN, true, {"root", "plain", "noroot"}},
      {false, common::Language::RPN, false, {"root", "plain", "noroot"}},
      {false, common::Language::RPN, true, {"root", "plain", "noroot"}},
  };
  for (const auto& c : cases) {
    WalkSettings s = settings();
    s.noTreeShake = c.noTreeShake;
    // Nothing calls "m", so without this root the archive member would never be taken and the
    // member cases would have no unit to look at.
    s.extraRoots = {"m"};
    const std::vector<ObjectFile> inputs{c.member
                                             ? archiveInput(0, "lib.a", {{"u.o", unit(c.language)}})
                                             : objectInput(0, "u.o", unit(c.language))};
    const auto selection = reachabilityWalk(inputs, testing::nutTarget(), s);
    ASSERT_TRUE(selection);
    const auto units = kept(*selection);
    // Needed before units[0] is read, and it shows that the archive itself adds no object to the
    // selection.
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].sections, c.sections)
        << c.member << " " << static_cast<int>(c.language) << " " << c.noTreeShake;
  }
}

// Two removals are checked: "unused" goes from a.o because nothing reaches it, and shared_data
// goes from b.o because a.o already supplies the shared weak data. The second happens although the
// fragment in b.o is marked as a root.
TEST(ReachabilityWalk, KeptObjectsArePrunedAndSharedWeakCopiesAfterTheFirstRemoved) {
  const Unit withUnused{{{"entry"},
                         {"shared_data", {}, {FragmentAttribute::Root}, common::SectionType::DATA},
                         {"unused", {}, noAttribute}},
                        {{"shared", weak, 1}}};
  const Unit copy{
      {{"entry"}, {"shared_data", {}, {FragmentAttribute::Root}, common::SectionType::DATA}},
      {{"shared", weak, 1}}};
  WalkSettings s = settings();
  s.noDataInitTable = true;
  // The order of the inputs decides which copy survives: a.o comes first and keeps its copy.
  // "entry" in b.o stays, so the object itself remains in the link.
  const auto selection = reachabilityWalk(
      {objectInput(0, "a.o", withUnused), objectInput(1, "b.o", copy)}, testing::nutTarget(), s);
  ASSERT_TRUE(selection);
  EXPECT_EQ(kept(*selection),
            (std::vector<Kept>{{"a.o", 0, {"entry", "shared_data"}}, {"b.o", 1, {"entry"}}}));
  // The symbol has to go together with its section. If b.o kept the definition, it would name a
  // section that the object no longer has.
  EXPECT_TRUE(selection->objects[0].eo_defs.contains("shared"));
  EXPECT_FALSE(selection->objects[1].eo_defs.contains("shared"));
}

} // namespace
} // namespace reachability_walk_test
} // namespace vornale::translator::linker
