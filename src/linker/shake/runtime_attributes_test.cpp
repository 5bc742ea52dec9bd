// The active runtime attributes of a link, the format inspection and what
// objects record about their attributes and build settings.

#include "linker/shake/runtime_attributes.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace runtime_attributes_test {
namespace {

using common::options::CodeModel;
using common::options::DataModel;
using common::options::Target;
using file::dwarf::DW_Tag;
using file::elf::ELFObject;
using F = Formatter;

RTAttr attr(const std::string& name, const std::string& value) { return rtAttrByName(name, value); }

// Each inner list becomes one runtime-attributes entry, with ids counting up from 10 in argument
// order: {{s, p}, {wild}, {p}} gives entries 10, 11 and 12. Tests that expect a result "entry
// after entry" rely on this numbering.
ELFObject withAttributes(std::vector<std::vector<RTAttr>> entries) {
  ELFObject o{};
  // The optional has to be engaged before the loop dereferences it. With no lists the object still
  // holds vendor information, only without entries.
  o.eo_vendorInfo = file::dwarf::VendorInfo{};
  std::int64_t id = 10;
  for (auto& list : entries)
    (*o.eo_vendorInfo)[DW_Tag::DW_TAG_rt_attributes][id++] =
        file::dwarf::DIE_RTAttributes{std::move(list)};
  return o;
}

TEST(RuntimeAttributes, DefaultsDependOnTheTargetAndTheArchitecture) {
  const ActiveAttr exit{attr("exit", "stdexit"), RTbuiltInDefault{}};
  const ActiveAttr initialize{attr("initialize", "normal"), RTbuiltInDefault{}};
  const ActiveAttr normal{attr("cstartup", "normal"), RTbuiltInDefault{}};
  // Builds an expected default whose reason is the selected target, in contrast to the three
  // built-in defaults above.
  const auto slot = [](const std::string& key, const std::string& value, Target t) {
    return ActiveAttr{attr(key, value), RTselectedTarget{t}};
  };
  // The lists are compared whole, so the order counts too: exit, initialize, cstartup, then the
  // slots. On the Amiga the third place is taken by the "amiga" start-up instead of "normal". The
  // F256 rows show that the slots need both target and architecture: with Arch6502 it gets
  // codeSlot 5 and dataSlot 4, with ArchNut neither.
  const struct {
    Target target;
    clang::Arch arch;
    ActiveList defaults;
  } cases[] = {
      {Target::TargetEmbedded, clang::Arch::ArchNut, {exit, initialize, normal}},
      {Target::TargetAmiga,
       clang::Arch::ArchNut,
       {exit, initialize, slot("cstartup", "amiga", Target::TargetAmiga)}},
      {Target::TargetMega65,
       clang::Arch::Arch6502,
       {exit, initialize, normal, slot("codeSlot", "5", Target::TargetMega65)}},
      {Target::TargetF256,
       clang::Arch::Arch6502,
       {exit, initialize, normal, slot("codeSlot", "5", Target::TargetF256),
        slot("dataSlot", "4", Target::TargetF256)}},
      {Target::TargetF256, clang::Arch::ArchNut, {exit, initialize, normal}},
  };
  for (const auto& c : cases) {
    const auto lists = activeRuntimeAttributes({}, false, c.target, c.arch);
    EXPECT_TRUE(lists.commandLine.empty());
    // The message shows the target as a number. F256 stands in two rows, so for that target the
    // compared lists must tell which row failed.
    EXPECT_EQ(lists.defaults, c.defaults) << static_cast<int>(c.target);
  }
}

TEST(RuntimeAttributes, ABoardSupportGivesTheStartUpExceptOnTheAmiga) {
  const BoardSupport board{"a2560", {}, {}, "board", std::nullopt};
  // A copy that differs from `board` in the start-up alone, so the last row shows that a board
  // support without one falls back to the built-in "normal".
  BoardSupport withoutStartup = board;
  withoutStartup.startup.reset();
  const ActiveAttr boardStartup{attr("cstartup", "board"), RTboardSupport{"a2560"}};
  const ActiveAttr normalStartup{attr("cstartup", "normal"), RTbuiltInDefault{}};
  const ActiveAttr amiga{attr("cstartup", "amiga"), RTselectedTarget{Target::TargetAmiga}};
  const struct {
    Target target;
    BoardSupport board;
    ActiveAttr startup;
  } cases[] = {{Target::TargetEmbedded, board, boardStartup},
               {Target::TargetAmiga, board, amiga},
               {Target::TargetEmbedded, withoutStartup, normalStartup}};
  // Index 2 is the place of the cstartup default, after exit and initialize. A change in the order
  // of the defaults would make this test compare the wrong attribute.
  for (const auto& c : cases)
    EXPECT_EQ(
        activeRuntimeAttributes({}, false, c.target, clang::Arch::ArchNut, c.board).defaults[2],
        c.startup);
}

TEST(RuntimeAttributes, CommandLinePairsComeBeforeTheLargeDataPair) {
  // The `true` asks for initialization of large data. The pair with the empty value checks that
  // such a pair is kept as an attribute with an empty value rather than dropped.
  const auto lists = activeRuntimeAttributes({{"printf", "float"}, {"x", ""}}, true,
                                             Target::TargetEmbedded, clang::Arch::ArchNut);
  EXPECT_EQ(lists.commandLine,
            (ActiveList{{attr("printf", "float"), RTfromCommandLine{}},
                        {attr("x", ""), RTfromCommandLine{}},
                        {attr("initialize", "large"), RTfromCommandLineLargeData{}}}));
  // The large-data pair does not displace the built-in default: "initialize" appears as "large" in
  // the command-line list and still as "normal" among the defaults.
  EXPECT_EQ(lists.defaults[1], (ActiveAttr{attr("initialize", "normal"), RTbuiltInDefault{}}));
}

TEST(RuntimeAttributes, FormatInspectionTakesTheMostCapableClassOfEachGroup) {
  // The print and the read classes are judged separately, each with its own reason. A set of
  // ReadMedium, PrintFloat and ReadFloat gives PrintFloat and ReadFloat, both by inspection. A set
  // holding just PrintReduced gives the same class as the default, but its reason changes from
  // built-in to inspection.
  const struct {
    std::set<Formatter> used;
    FormatInspection inspection;
  } cases[] = {
      {{}, {F::PrintReduced, RTbuiltInDefault{}, F::ReadNoFloat, RTbuiltInDefault{}}},
      {{F::PrintMedium, F::PrintNoFloat},
       {F::PrintNoFloat, RTformatInspection{}, F::ReadNoFloat, RTbuiltInDefault{}}},
      {{F::PrintReduced},
       {F::PrintReduced, RTformatInspection{}, F::ReadNoFloat, RTbuiltInDefault{}}},
      {{F::ReadMedium, F::PrintFloat, F::ReadFloat},
       {F::PrintFloat, RTformatInspection{}, F::ReadFloat, RTformatInspection{}}},
      {{F::ReadMedium}, {F::PrintReduced, RTbuiltInDefault{}, F::ReadMedium, RTformatInspection{}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatInspection(c.used), c.inspection);
  // With a map, the classes of all names are pooled before the choice: PrintMedium from "f" loses
  // to PrintNoFloat from "g", which gives printf "nofloat", while the single ReadMedium gives
  // scanf "medium".
  EXPECT_EQ(formatActive(formatInspection(NameMap<std::vector<Formatter>>{
                {"f", {F::PrintMedium}}, {"g", {F::ReadMedium, F::PrintNoFloat}}})),
            (ActiveList{{attr("printf", "nofloat"), RTformatInspection{}},
                        {attr("scanf", "medium"), RTformatInspection{}}}));
  // Even with no class in use, both attributes are active, at their built-in values.
  EXPECT_EQ(formatActive(formatInspection(std::set<Formatter>{})),
            (ActiveList{{attr("printf", "reduced"), RTbuiltInDefault{}},
                        {attr("scanf", "nofloat"), RTbuiltInDefault{}}}));
}

TEST(RuntimeAttributes, ActiveAttrGivesTheObjectsAttributesThatAreActive) {
  const RTAttr stub = attr("stubs", "semi_hosted");
  const ELFObject stubOnly = withAttributes({{stub}});
  EXPECT_EQ(semiHosted(stubOnly.eo_vendorInfo), std::vector{stub});
  // The object does not declare "exit", so nothing matches. The result is then nullopt and not an
  // empty list.
  EXPECT_EQ(activeAttr({{attr("exit", "stdexit"), RTbuiltInDefault{}}}, stubOnly), std::nullopt);
  EXPECT_EQ(activeAttr({{stub, RTsemiHosted{}}}, stubOnly), (ActiveList{{stub, RTsemiHosted{}}}));

  // Entry after entry, each in attribute order (names by their first
  // interning, here "p" before "s"); the later reason of an attribute
  // listed twice counts; "*" is a value like any other.
  const RTAttr p = attr("active-test-p", "float");
  const RTAttr s = attr("active-test-s", "float");
  const RTAttr wild = attr("active-test-w", "*");
  // Traced against `active`: entry 10 gives p and s although it lists s first, entry 11 gives
  // nothing because no "active-test-w" is active, and entry 12 gives p once more. The same
  // attribute may therefore occur twice in the result.
  const ELFObject o = withAttributes({{s, p}, {wild}, {p}});
  const ActiveList active{{p, RTbuiltInDefault{}},
                          {attr("exit", "stdexit"), RTbuiltInDefault{}},
                          {p, RTfromCommandLine{}},
                          {s, RTformatInspection{}}};
  EXPECT_EQ(
      activeAttr(active, o),
      (ActiveList{{p, RTfromCommandLine{}}, {s, RTformatInspection{}}, {p, RTfromCommandLine{}}}));
  // The object's "*" does not match an active "x"; the next check shows that it matches an active
  // "*".
  EXPECT_EQ(activeAttr({{attr("active-test-w", "x"), RTbuiltInDefault{}}}, o), std::nullopt);
  EXPECT_EQ(activeAttr({{wild, RTbuiltInDefault{}}}, o), (ActiveList{{wild, RTbuiltInDefault{}}}));
  // An object that has attributes but no stubs gives the same answer as one without vendor
  // information.
  EXPECT_EQ(semiHosted(o.eo_vendorInfo), std::nullopt);
  EXPECT_EQ(semiHosted(std::nullopt), std::nullopt);
}

TEST(RuntimeAttributes, LibAttrsNeedAttributesAndOptionSettings) {
  // "doubleSize" is declared three times over two entries, and the expected result below is "64",
  // the first of them. "longDoubleSize" stands only in the last entry, so the search has to go on
  // past the entry that settled the double size.
  ELFObject o = withAttributes({{attr("x", "1")},
                                {attr("doubleSize", "64"), attr("doubleSize", "32")},
                                {attr("doubleSize", "16"), attr("longDoubleSize", "80")}});
  EXPECT_EQ(libattrs(o), std::nullopt);
  // Vendor configuration that is present but has no option settings is still not enough.
  o.eo_vendorConfigInfo = file::dwarf::VendorInfo{};
  EXPECT_EQ(libattrs(o), std::nullopt);
  (*o.eo_vendorConfigInfo)[DW_Tag::DW_TAG_option_settings][5] = file::dwarf::DIE_OptionSettings{
      DataModel::DataModelSmall, CodeModel::CodeModelFar, "nut", std::nullopt, std::nullopt};
  (*o.eo_vendorInfo)[DW_Tag::DW_TAG_vendor_info_root][1] =
      file::dwarf::DIE_InfoRoot{file::dwarf::DW_LANG(file::dwarf::DW_LANG::DW_LANG_ASSEMBLY)};
  // The order here differs from that of the option settings above: the code model comes first and
  // the data model third. The two sizes come from the runtime attributes and the language from the
  // root entry.
  const LibAttrs expected{CodeModel::CodeModelFar,
                          "nut",
                          DataModel::DataModelSmall,
                          "64",
                          "80",
                          file::dwarf::DW_LANG(file::dwarf::DW_LANG::DW_LANG_ASSEMBLY)};
  EXPECT_EQ(libattrs(o), expected);
  // The object without attributes and the empty archive come first and contribute nothing, so the
  // settings are those of the third input.
  EXPECT_EQ(programSettings({ObjObject{ELFObject{}}, ObjArchive{}, ObjObject{o}}),
            (ProgramSettings{CodeModel::CodeModelFar, "nut", "64", DataModel::DataModelSmall}));

  // Entry 5 still holds proper option settings, but the record of another kind under the same tag
  // at id 1 makes the whole result nullopt. The change is made on a copy so that `o` stays intact.
  ELFObject otherKind = o;
  (*otherKind.eo_vendorConfigInfo)[DW_Tag::DW_TAG_option_settings][1] = file::dwarf::DIE_Requires{};
  EXPECT_EQ(libattrs(otherKind), std::nullopt);
  // An archive is a wrong argument and throws, whereas missing information in an object just gives
  // nullopt.
  EXPECT_THROW(libattrs(ObjectFile{ObjArchive{}}), common::MyException);
}

TEST(RuntimeAttributes, MergeKeepsTheFirstOccurrenceOfEachPair) {
  // Both lists name the same attribute and differ in the reason alone. The reason is part of the
  // pair, so merging them keeps both, the first list's in front, while merging a list with itself
  // adds nothing.
  const ActiveList builtIn{{attr("exit", "stdexit"), RTbuiltInDefault{}}};
  const ActiveList command{{attr("exit", "stdexit"), RTfromCommandLine{}}};
  EXPECT_EQ(mergeActive(builtIn, builtIn), builtIn);
  EXPECT_EQ(mergeActive(builtIn, command), (ActiveList{builtIn.front(), command.front()}));
}

TEST(RuntimeAttributes, FormatterClassesSelectTheirAttributeValues) {
  // Print and read classes share value texts, such as "medium" for both PrintMedium and
  // ReadMedium. The value alone does not identify the class; the attribute name, printf or scanf,
  // is needed as well.
  const std::pair<Formatter, std::string_view> cases[] = {
      {F::PrintReduced, "reduced"}, {F::PrintMedium, "medium"}, {F::PrintNoFloat, "nofloat"},
      {F::PrintFloat, "float"},     {F::ReadMedium, "medium"},  {F::ReadNoFloat, "nofloat"},
      {F::ReadFloat, "float"}};
  for (const auto& [f, value] : cases)
    EXPECT_EQ(formatterRT(f), value);
}

} // namespace
} // namespace runtime_attributes_test
} // namespace vornale::translator::linker
