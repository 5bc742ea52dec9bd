// Finding and choosing the definitions of a needed name: the definition
// table, root-symbol checks, candidate classification, archive member
// loading, semi-hosted stubs and the choice among weak definitions, each
// message exact.

#include "linker/shake/definition_choice.hpp"
#include "linker/shake/definitions.hpp"
#include "linker/shake/member_loading.hpp"
#include "linker/shake/test_objects.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace {

using common::options::Target;
using file::dwarf::DW_Tag;
using file::elf::ELFObject;
using file::elf::ELFSectionType;
using file::elf::SectionIndexNumber;
using file::elf::SectionIndexPlus;
using file::elf::TUIndex;
using testing::objectBytes;

RTAttr attr(const std::string& name, const std::string& value) { return rtAttrByName(name, value); }

// A decoded object with definitions in its section 2 and, when given, one
// runtime-attribute entry.
ELFObject object(std::int64_t tu, const std::string& path,
                 const std::vector<std::pair<std::string, SymbolBinding>>& definitions,
                 std::optional<std::vector<RTAttr>> attributes = std::nullopt) {
  ELFObject o{};
  o.eo_tuIndex = TUIndex{tu};
  o.eo_filepath = path;
  // The definitions all point at section 2 under the object's own number, but no section header is
  // added for it. A test that needs a real section fills eo_shMap itself, as the one on shared
  // weak data does.
  for (const auto& [name, binding] : definitions)
    o.eo_defs[name] = {
        name, 0, 0, binding, std::nullopt, SectionIndexPlus{TUIndex{tu}, SectionIndexNumber{2}},
        path};
  // Without attributes eo_vendorInfo is left alone. Passing none is how a test makes an object
  // that has a definition but no runtime attributes.
  if (attributes) {
    o.eo_vendorInfo = file::dwarf::VendorInfo{};
    (*o.eo_vendorInfo)[DW_Tag::DW_TAG_rt_attributes][1] =
        file::dwarf::DIE_RTAttributes{std::move(attributes)};
  }
  return o;
}

// Marks its object as a provider of semi-hosted stubs; the tests on refusal and on board support
// turn on it.
const RTAttr stubAttr = rtAttrByName("stubs", "semi_hosted");

// A link over the inputs; the objects among them are the link's own.
struct Link {
  explicit Link(std::vector<ObjectFile> list)
      : inputs(std::move(list)), table(definitionTable(inputs)) {
    // Only object inputs count as the link's own, as in the walk's starting state. Members get
    // numbers from the input count upwards, so a test must number its inputs below that count:
    // with three inputs the first loaded member becomes 3.
    std::set<TUIndex> own;
    for (const ObjectFile& input : inputs)
      if (std::holds_alternative<ObjObject>(input))
        own.insert(objectFileIndex(input));
    state = initialWorkSet(static_cast<std::int64_t>(inputs.size()), own);
  }
  std::vector<Candidate> candidates(const common::Bytes& name) {
    // The lookup expects a name not yet handled and records it in state. A test that asks for the
    // same name twice clears handledNames in between, unless the name is an unknown root, which
    // stays unhandled.
    return candidatesFor({inputs, table, testing::nutTarget()}, settings, state, name);
  }
  // The paths of the objects that resolve the name.
  std::vector<std::string> resolve(const common::Bytes& name) {
    std::vector<std::string> paths;
    // The candidate list is a temporary, but the pointers that come back lead to objects held by
    // inputs or state, so they can still be read in the loop.
    for (const ELFObject* o : resolvingObjects(name, candidates(name), settings, active, state))
      paths.push_back(o->eo_filepath);
    return paths;
  }

  // Must stay declared before table: members are initialised in declaration order, and the
  // constructor builds the table from this member after the argument has been moved into it.
  std::vector<ObjectFile> inputs;
  DefinitionTable table;
  WorkSet state;
  DefinitionSettings settings;
  // Starts with no attributes from the command line. A test that needs others assigns active, or
  // its defaults, before it resolves a name.
  ActiveRuntimeAttributes active =
      activeRuntimeAttributes({}, false, Target::TargetEmbedded, clang::Arch::ArchNut);
};

const SymbolBinding pub = Public{};
const SymbolBinding weak = Weak{};
const SymbolBinding local = Local{};

TEST(DefinitionTable, ListsEveryDefiningInputEarlierInputsFirst) {
  // The index lists "f" and "z" for member 1 although the archive holds no members at all. The
  // table is built from the index alone, so nothing has to be decoded for input 1 to appear under
  // both names.
  file::Archive archive{{{"f", {1}}, {"z", {1}}}, {}, "libq.a"};
  const std::vector<ObjectFile> inputs{ObjObject{object(0, "a.o", {{"f", pub}, {"l", local}})},
                                       ObjArchive{TUIndex{1}, archive},
                                       ObjObject{object(2, "b.o", {{"f", weak}})}};
  const DefinitionTable table = definitionTable(inputs);
  EXPECT_EQ(table, (DefinitionTable{{"f", {0, 1, 2}}, {"l", {0}}, {"z", {1}}}));
}

TEST(RootSymbols, UnknownAndNonPublicRootsAreReported) {
  Link link({ObjObject{object(0, "a.o", {{"loc", local}, {"both", local}, {"_O\x03x", pub}})},
             ObjObject{object(1, "b.o", {{"loc", local}, {"both", pub}})}});
  link.settings.rootSymbols = {"nowhere", "loc", "both", "_O\x03x", "caf\xc3\xa9", "bad\xff"};
  EXPECT_TRUE(link.candidates("nowhere").empty());
  EXPECT_TRUE(link.candidates("caf\xc3\xa9").empty());
  EXPECT_TRUE(link.candidates("bad\xff").empty());
  EXPECT_TRUE(link.candidates("loc").empty());
  // A public definition beside the local one resolves the root.
  EXPECT_EQ(link.resolve("both"), std::vector<std::string>{"b.o"});
  // a.o defines this name publicly, yet no candidate comes back, because the prefix ends the
  // lookup before any definition is considered.
  EXPECT_TRUE(link.candidates("_O\x03x").empty());
  // Each message goes to the front, so the list runs against the order of the calls: "loc", asked
  // for last, comes first, and twice because both objects define it locally. Bytes outside ASCII
  // appear as decimal escapes, so \xff reads \255 and \xc3\xa9 reads \195\169.
  EXPECT_EQ(link.state.errors, (std::vector<std::string>{"root symbol \"loc\" is not public",
                                                         "root symbol \"loc\" is not public",
                                                         "unknown root symbol \"bad\\255\"",
                                                         "unknown root symbol \"caf\\195\\169\"",
                                                         "unknown root symbol \"nowhere\""}));
  EXPECT_EQ(link.state.handledNames, (NameSet{"_O\x03x", "both", "loc"}));
  // An unknown root is not handled: meeting it again reports it again.
  link.candidates("nowhere");
  EXPECT_EQ(link.state.errors.front(), "unknown root symbol \"nowhere\"");
  // Two messages for "loc", three for the unknown roots and one more for the repeated "nowhere"
  // make six.
  EXPECT_EQ(link.state.errors.size(), 6u);
}

TEST(RootSymbols, NamesThatAreNoRootsGiveNoMessage) {
  Link link({ObjObject{object(0, "a.o", {{"loc", local}})}});
  EXPECT_TRUE(link.candidates("undefined").empty());
  EXPECT_TRUE(link.candidates("loc").empty());
  EXPECT_TRUE(link.state.errors.empty());
  // An undefined name that is no root does become handled, unlike an unknown root, so a walk that
  // meets it again skips it.
  EXPECT_EQ(link.state.handledNames, (NameSet{"loc", "undefined"}));
}

TEST(Candidates, APublicDefinitionIsTakenWithoutAChoice) {
  // The attribute on weak.o is one that the built-in defaults accept, so a choice among weak
  // definitions would leave a record. The empty selectedAttributes at the end therefore shows that
  // no choice took place.
  Link link({ObjObject{object(0, "weak.o", {{"f", weak}}, std::vector{attr("exit", "stdexit")})},
             ObjObject{object(1, "public.o", {{"f", pub}})},
             ObjObject{object(2, "other.o", {{"f", pub}})}});
  const auto candidates = link.candidates("f");
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_FALSE(candidates[0].strong);
  EXPECT_TRUE(candidates[1].strong && candidates[2].strong);
  // The direct lookup above has already handled "f"; resolve looks it up afresh and needs it
  // unhandled.
  link.state.handledNames.clear();
  // Both strong definitions are returned in input order. Having two of them is not an error at
  // this stage.
  EXPECT_EQ(link.resolve("f"), (std::vector<std::string>{"public.o", "other.o"}));
  EXPECT_TRUE(link.state.selectedAttributes.empty());
}

TEST(Candidates, AnOverrideMakesAPublicMemberDefinitionWeak) {
  const file::Archive archive{
      {{"f", {1}}}, {{1, {"m.o", objectBytes("m.o", {{"f", pub}})}}}, "libm.a"};
  for (const bool overridden : {false, true}) {
    // A new link for each pass, since the loaded member, the handled names and the settings would
    // otherwise carry over.
    Link link({ObjObject{object(0, "own.o", {{"g", pub}})}, ObjArchive{TUIndex{1}, archive}});
    if (overridden)
      link.settings.overrides = {"f", "g"};
    const auto member = link.candidates("f");
    ASSERT_EQ(member.size(), 1u);
    EXPECT_EQ(member[0].strong, !overridden);
    EXPECT_EQ(member[0].object->eo_filepath, "m.o");
    const auto own = link.candidates("g");
    ASSERT_EQ(own.size(), 1u);
    // "g" is overridden in the second pass too, but it is defined in an object input and not in an
    // archive member, so it stays strong.
    EXPECT_TRUE(own[0].strong);
  }
}

TEST(Candidates, AMemberThatTheArchiveIndexNamesWronglyIsAnErrorNotACrash) {
  const file::Archive archive{
      {{"f", {1}}}, {{1, {"m.o", objectBytes("m.o", {{"other", pub}})}}}, "libm.a"};
  Link link({ObjObject{object(0, "own.o", {{"g", pub}})}, ObjArchive{TUIndex{1}, archive}});
  // Loading succeeds here: the member decodes, and definingObjects returns it without checking
  // that it defines "f". The mismatch only shows when candidatesFor classifies the definition.
  EXPECT_TRUE(link.candidates("f").empty());
  EXPECT_EQ(link.state.errors,
            (std::vector<std::string>{
                "libm.a: the archive index names member m.o for \"f\", which it does not define"}));
}

TEST(SemiHostedStubs, AStubProviderIsRefusedUnlessSemiHostingIsOn) {
  const std::string missing = "missing stub routine 'write' needs to be provided for your "
                              "hardware/board-support (also see --semi-hosted which can be used "
                              "with the debugger)";
  const std::string disabled =
      "semi-hosted stub exists for 'write' but not enabled, you can enable it with "
      "--semi-hosted\n  NOTE: this only works from the debugger, the correct solution may be to "
      "provide a board support routine instead";
  // semiHosting decides whether the stub resolves the name. While it is off, debug picks the text:
  // the plain "missing" message without debug information, the hint about enabling the stub with
  // it.
  const struct {
    bool semiHosting;
    bool debug;
    std::vector<std::string> resolved;
    std::vector<std::string> errors;
    ActiveList recorded;
  } cases[] = {
      {false, false, {}, {missing}, {}},
      {false, true, {}, {disabled}, {}},
      {true, false, {"stub.o"}, {}, {{stubAttr, RTsemiHosted{}}}},
  };
  for (const auto& c : cases) {
    Link link({ObjObject{object(0, "stub.o", {{"write", weak}}, std::vector{stubAttr})}});
    link.settings.semiHosting = c.semiHosting;
    link.settings.debug = c.debug;
    EXPECT_EQ(link.resolve("write"), c.resolved);
    EXPECT_EQ(link.state.errors, c.errors);
    // An empty list stands for no entry at all; at() would throw for an object that was never
    // recorded.
    if (c.recorded.empty())
      EXPECT_TRUE(link.state.selectedAttributes.empty());
    else
      EXPECT_EQ(link.state.selectedAttributes.at(TUIndex{0}), c.recorded);
  }
}

TEST(SemiHostedStubs, BoardSupportWinsAndAPublicStubNeedsNoAcceptance) {
  Link link(
      {ObjObject{object(0, "stub.o", {{"write", weak}, {"read", pub}}, std::vector{stubAttr})},
       ObjObject{object(1, "board.o", {{"write", weak}})}});
  // stub.o comes first and is refused because semi-hosting is off, but its refusal is not reported
  // once another candidate is accepted, as the empty error list below confirms.
  EXPECT_EQ(link.resolve("write"), std::vector<std::string>{"board.o"});
  // A public definition is strong and skips the choice, so the stub attribute does not count
  // against it even with semi-hosting off.
  EXPECT_EQ(link.resolve("read"), std::vector<std::string>{"stub.o"});
  EXPECT_TRUE(link.state.errors.empty());
  // Names in stub messages are UTF-8 text.
  const auto refusal =
      candidateRefusal({}, "\xc3\xa9\xff", std::get<ObjObject>(link.inputs[0]).object);
  ASSERT_TRUE(refusal);
  // The valid pair \xc3\xa9 stays as it is, and the stray \xff becomes the three bytes of the
  // replacement character U+FFFD. Root symbol messages differ: they escape such bytes in decimal.
  EXPECT_TRUE(refusal->starts_with("missing stub routine '\xc3\xa9\xef\xbf\xbd' needs"));
}

// --- Archive members ----------------------------------------------------------

class MemberLoading : public ::testing::Test {
protected:
  // Members 1 and 2 both define "twice" (the symbol table lists member 1
  // first); member 1 also defines "one" and "uno"; member 3 cannot be
  // decoded and would define "bad" and "worse"; member 4 defines "four".
  file::Archive archive{
      {{"bad", {3}}, {"four", {4}}, {"one", {1}}, {"twice", {2, 1}}, {"uno", {1}}, {"worse", {3}}},
      {{1, {"m1.o", objectBytes("m1.o", {{"one", pub}, {"uno", pub}, {"twice", pub}})}},
       {2, {"m2.o", objectBytes("m2.o", {{"twice", pub}})}},
       {3, {"bad.o", "not an object"}},
       {4, {"m4.o", objectBytes("m4.o", {{"four", pub}})}}},
      "lib/libx.a"};
  // Needs archive to be declared above it. With inputs 0, 1 and 2 the first member to load gets
  // number 3, and neither a.o nor b.o defines anything that could interfere.
  Link link{{ObjObject{object(0, "a.o", {})}, ObjArchive{TUIndex{1}, archive},
             ObjObject{object(2, "b.o", {})}}};

  std::vector<std::pair<std::string, std::int64_t>> defining(const std::string& name) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const ELFObject* o :
         definingObjects(testing::nutTarget(), name, link.inputs[1], link.state))
      out.emplace_back(o->eo_filepath, o->eo_tuIndex.unTUIndex);
    return out;
  }
};

TEST_F(MemberLoading, MembersAreNumberedFromTheInputCountInLoadingOrder) {
  // The index list for "twice" is {2, 1} and loading starts at its end, so m1.o gets 3 and m2.o
  // gets 4. The result still follows the list, which puts m2.o first.
  EXPECT_EQ(defining("twice"),
            (std::vector<std::pair<std::string, std::int64_t>>{{"m2.o", 4}, {"m1.o", 3}}));
  EXPECT_EQ(defining("one"), (std::vector<std::pair<std::string, std::int64_t>>{{"m1.o", 3}}));
  EXPECT_EQ(defining("four"), (std::vector<std::pair<std::string, std::int64_t>>{{"m4.o", 5}}));
  EXPECT_EQ(link.state.loadedMemberNumbers, (std::set{TUIndex{3}, TUIndex{4}, TUIndex{5}}));
  EXPECT_EQ(link.state.nextNumber, TUIndex{6});
  // The outer key is the archive's input number, the inner one the member's number within the
  // archive; both happen to be 1.
  const ELFObject& m1 = link.state.loadedMembers.at(TUIndex{1}).at(1);
  EXPECT_EQ(m1.eo_archive, "libx.a");
  // The definition carries the member's new link number, not the archive's, which keeps section
  // keys of different members apart.
  EXPECT_EQ(m1.eo_defs.at("one").st_shndx.sip_tuIndex, TUIndex{3});
  EXPECT_TRUE(link.state.errors.empty());
}

TEST_F(MemberLoading, AMemberIsDecodedOnceForEveryNameItDefines) {
  const auto first = definingObjects(testing::nutTarget(), "one", link.inputs[1], link.state);
  const auto second = definingObjects(testing::nutTarget(), "uno", link.inputs[1], link.state);
  ASSERT_EQ(first.size(), 1u);
  // Compares pointers, so equality means the very same decoded object and not an equal copy.
  EXPECT_EQ(first, second);
  EXPECT_EQ(link.state.nextNumber, TUIndex{4});
}

TEST_F(MemberLoading, AMemberThatFailsToDecodeIsReportedOnce) {
  EXPECT_TRUE(defining("bad").empty());
  EXPECT_TRUE(defining("worse").empty());
  ASSERT_EQ(link.state.errors.size(), 1u);
  EXPECT_TRUE(link.state.errors[0].starts_with("bad.o: ")) << link.state.errors[0];
  // The failed member took no number, so 3 is still free and goes to m4.o below.
  EXPECT_EQ(link.state.nextNumber, TUIndex{3});
  EXPECT_EQ(defining("four"), (std::vector<std::pair<std::string, std::int64_t>>{{"m4.o", 3}}));
  // Through the name lookup too: the refused member gives no candidate.
  EXPECT_TRUE(link.candidates("bad").empty());
  EXPECT_EQ(link.state.errors.size(), 1u);
}

TEST_F(MemberLoading, AnObjectInputIsItsOwnDefiningObject) {
  // b.o does not define "x". For an object input the name is not checked, and the caller has to
  // classify the definition.
  const auto objects = definingObjects(testing::nutTarget(), "x", link.inputs[2], link.state);
  EXPECT_EQ(objects, std::vector<const ELFObject*>{&std::get<ObjObject>(link.inputs[2]).object});
  EXPECT_EQ(link.state.nextNumber, TUIndex{3});
  EXPECT_TRUE(link.state.loadedMembers.empty());
}

// --- The choice among weak definitions ----------------------------------------

TEST(DefinitionChoice, VariantsAreChosenByTheirRuntimeAttributes) {
  const struct {
    std::vector<std::pair<std::string, std::string>> rtattrs;
    std::vector<Formatter> used;
    std::string chosen;
    ActiveList recorded;
  } cases[] = {
      {{}, {Formatter::PrintFloat}, "float.o", {{attr("printf", "float"), RTformatInspection{}}}},
      {{{"printf", "reduced"}},
       {Formatter::PrintFloat},
       "reduced.o",
       {{attr("printf", "reduced"), RTfromCommandLine{}}}},
      {{}, {}, "reduced.o", {{attr("printf", "reduced"), RTbuiltInDefault{}}}},
      {{{"printf", "*"}}, {}, "wild.o", {{attr("printf", "*"), RTfromCommandLine{}}}},
  };
  for (const auto& c : cases) {
    // plain.o is listed first and has no attributes, yet no case chooses it: a variant with an
    // accepted attribute goes ahead of it.
    Link link(
        {ObjObject{object(0, "plain.o", {{"printf", weak}})},
         ObjObject{object(1, "wild.o", {{"printf", weak}}, std::vector{attr("printf", "*")})},
         ObjObject{object(2, "float.o", {{"printf", weak}}, std::vector{attr("printf", "float")})},
         ObjObject{
             object(3, "reduced.o", {{"printf", weak}}, std::vector{attr("printf", "reduced")})}});
    link.active =
        activeRuntimeAttributes(c.rtattrs, false, Target::TargetEmbedded, clang::Arch::ArchNut);
    // Takes the place of the walk's collecting of formatter use, and must be set before resolving
    // because the inspection reads it during the choice.
    link.state.formatterUse["main"] = c.used;
    EXPECT_EQ(link.resolve("printf"), std::vector{c.chosen});
    ASSERT_EQ(link.state.selectedAttributes.size(), 1u);
    EXPECT_EQ(link.state.selectedAttributes.begin()->second, c.recorded) << c.chosen;
  }
}

TEST(DefinitionChoice, ACandidateWithoutAttributesIsTakenPlainly) {
  Link link({ObjObject{object(0, "only.o", {{"f", weak}})}});
  EXPECT_EQ(link.resolve("f"), std::vector<std::string>{"only.o"});
  EXPECT_TRUE(link.state.selectedAttributes.empty());
  EXPECT_TRUE(link.state.errors.empty());
}

TEST(DefinitionChoice, RecordedAttributesMergeWithEarlierOnes) {
  Link link(
      {ObjObject{object(0, "lib.o", {{"f", weak}, {"g", weak}},
                        std::vector{attr("exit", "stdexit"), attr("initialize", "normal")})}});
  link.resolve("f");
  EXPECT_EQ(link.state.selectedAttributes.at(TUIndex{0}).size(), 2u);
  // The new pairs come first, each pair once.
  link.active.defaults = {{attr("initialize", "normal"), RTbuiltInDefault{}}};
  // The second choice puts the "initialize" pair in front. The "exit" pair is left over from the
  // first choice, and "initialize" is not repeated, so the list still has two entries.
  link.resolve("g");
  EXPECT_EQ(link.state.selectedAttributes.at(TUIndex{0}),
            (ActiveList{{attr("initialize", "normal"), RTbuiltInDefault{}},
                        {attr("exit", "stdexit"), RTbuiltInDefault{}}}));
}

TEST(DefinitionChoice, SharedWeakDataInTheLinkBeatsALibraryVariant) {
  ELFObject own = object(0, "own.o", {{"buffer", weak}});
  // Describes section 2, where object() places the definition, as writable, allocated data of two
  // bytes. This is what makes "buffer" count as shared weak data.
  own.eo_shMap[file::elf::elfSectionTypeCode(ELFSectionType::SHT_PROGBITS)] = {
      {2,
       {"buffer",
        ELFSectionType::SHT_PROGBITS,
        {file::elf::SectionAttributeFlags::SHF_WRITE, file::elf::SectionAttributeFlags::SHF_ALLOC},
        0,
        0,
        2,
        0,
        0,
        Alignment{1},
        0,
        std::string(2, '\0')}}};
  const ELFObject variant =
      object(1, "variant.o", {{"buffer", weak}}, std::vector{attr("exit", "stdexit")});
  // The inputs stand in the reverse order of their numbers, and the variant's attribute is one the
  // defaults accept, so own.o does not win by being listed first.
  Link link({ObjObject{variant}, ObjObject{own}});
  EXPECT_EQ(link.resolve("buffer"), std::vector<std::string>{"own.o"});
  EXPECT_TRUE(link.state.selectedAttributes.empty());
  // The same object outside the link's objects offers no shared data.
  Link without({ObjObject{variant}, ObjObject{own}});
  // Object 0 is own.o. Once it is no longer a link object its data is not considered shared, and
  // the variant wins through its attribute.
  without.state.linkObjects.erase(TUIndex{0});
  EXPECT_EQ(without.resolve("buffer"), std::vector<std::string>{"variant.o"});
}

TEST(DefinitionChoice, EveryRefusalTextIsReportedOnce) {
  Link link({ObjObject{object(0, "stub.o", {{"write", weak}},
                              std::vector{stubAttr, attr("exit", "stdexit")})},
             ObjObject{object(1, "stub2.o", {{"write", weak}}, std::vector{stubAttr})}});
  // Refusals from the choice are added after existing errors, whereas root symbol messages go in
  // front of them.
  link.state.errors = {"earlier"};
  EXPECT_TRUE(link.resolve("write").empty());
  // Both stubs are refused with the same text, which is kept once. The accepted "exit" attribute
  // on stub.o does not outweigh its stub attribute.
  ASSERT_EQ(link.state.errors.size(), 2u);
  EXPECT_EQ(link.state.errors[0], "earlier");
  EXPECT_TRUE(link.state.errors[1].starts_with("missing stub routine 'write'"));
}

} // namespace
} // namespace vornale::translator::linker
