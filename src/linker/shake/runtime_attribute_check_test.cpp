// The runtime attributes that the objects of a link declare, and the
// disagreements that start the placement errors.

#include "linker/shake/runtime_attribute_check.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace runtime_attribute_check_test {
namespace {

using clang::Arch;
using file::dwarf::DW_Tag;
using file::elf::ELFObject;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

RTAttr attr(const std::string& name, const std::string& value) { return rtAttrByName(name, value); }

// An object whose vendor information holds one runtime-attribute entry per
// list, keyed 10, 11, ...
ELFObject declaringEntries(const std::string& path, std::vector<std::vector<RTAttr>> entries) {
  ELFObject o{};
  o.eo_filepath = path;
  o.eo_vendorInfo = file::dwarf::VendorInfo{};
  // Keys rise with the list position, so the first list becomes the first entry. The tests use key
  // 1 to place an entry before these and key 99 to place one after them. With no lists the vendor
  // information exists but has no runtime-attribute tag.
  std::int64_t key = 10;
  for (auto& list : entries)
    (*o.eo_vendorInfo)[DW_Tag::DW_TAG_rt_attributes][key++] =
        file::dwarf::DIE_RTAttributes{std::move(list)};
  return o;
}

ELFObject declaring(const std::string& path, std::vector<RTAttr> attributes) {
  return declaringEntries(path, {std::move(attributes)});
}

RuntimeAttributeTable tableOf(const std::vector<ELFObject>& objects) {
  auto table = collectRuntimeAttributes(objects);
  // The check does not end the helper, so the line after it must cope with an error and falls back
  // to an empty table.
  EXPECT_TRUE(table) << table.error();
  return table.value_or(RuntimeAttributeTable{});
}

TEST(RuntimeAttributeTable, ListsTheDeclaringObjectsOfEachValueInLinkOrder) {
  // The paths a.o and c.o must end up in one list, in link order, although b.o with another value
  // stands between them.
  const auto table = tableOf({declaring("a.o", {attr("printf", "float")}),
                              declaring("b.o", {attr("printf", "nofloat")}),
                              declaring("c.o", {attr("printf", "float")})});
  EXPECT_THAT(table, ElementsAre(Pair(common::intern("printf"),
                                      ElementsAre(Pair("float", ElementsAre("a.o", "c.o")),
                                                  Pair("nofloat", ElementsAre("b.o"))))));
}

TEST(RuntimeAttributeTable, NamesComeInInterningOrderNotAlphabetically) {
  // The names are unusual on purpose of the check: a name that had been interned before would
  // already have its place in the order.
  const std::string first = "zz-runtime-attribute-interned-first";
  const std::string second = "aa-runtime-attribute-interned-second";
  // The order of these two lines is what the test rests on: "zz..." is interned before "aa...".
  // The object then lists them the other way round, so neither the alphabet nor the list order can
  // produce the expected result.
  const RTAttr late = attr(first, "1");
  const RTAttr early = attr(second, "1");
  const auto table = tableOf({declaring("a.o", {early, late})});
  EXPECT_THAT(table, ElementsAre(Pair(common::intern(first), ::testing::_),
                                 Pair(common::intern(second), ::testing::_)));
}

TEST(RuntimeAttributeTable, Declarations) {
  const common::Symbol exit = common::intern("exit");
  const common::Symbol core = common::intern("core");
  struct Case {
    std::string what;
    std::vector<ELFObject> objects;
    RuntimeAttributeTable expected;
  };
  // Three ways to declare nothing follow: no vendor information, vendor information without the
  // attribute tag, and an entry that holds no list. Together they must give an empty table and no
  // error.
  ELFObject bare{};
  bare.eo_filepath = "bare.o";
  ELFObject noAttributeTag = bare;
  noAttributeTag.eo_vendorInfo = file::dwarf::VendorInfo{};
  ELFObject absentList = declaringEntries("n.o", {});
  (*absentList.eo_vendorInfo)[DW_Tag::DW_TAG_rt_attributes][1] = file::dwarf::DIE_RTAttributes{};
  // The entry of another kind has key 99, after the valid one at key 10. Since only the first
  // entry is read, it must not cause an error.
  ELFObject malformedSecond = declaring("m.o", {attr("exit", "normal")});
  (*malformedSecond.eo_vendorInfo)[DW_Tag::DW_TAG_rt_attributes][99] = file::dwarf::DIE_NoDIE{};
  // Only the exact text "*" is a wildcard, so "**" and " *" are kept as values; the space sorts
  // before the asterisk, which gives their expected order. Values are compared with case, and two
  // values from one object are recorded just like values from two objects.
  const std::vector<Case> cases = {
      {"no objects", {}, {}},
      {"nothing recorded", {bare, noAttributeTag, absentList}, {}},
      {"wildcard", {declaring("w.o", {attr("exit", "*")})}, {}},
      {"not wild",
       {declaring("w.o", {attr("exit", "**"), attr("exit", " *")})},
       {{exit, {{" *", {"w.o"}}, {"**", {"w.o"}}}}}},
      {"twice by one object",
       {declaring("e.o", {attr("exit", "normal"), attr("exit", "normal")})},
       {{exit, {{"normal", {"e.o", "e.o"}}}}}},
      {"two values of one object",
       {declaring("c.o", {attr("core", "x"), attr("core", "y")})},
       {{core, {{"x", {"c.o"}}, {"y", {"c.o"}}}}}},
      {"case counts",
       {declaring("a.o", {attr("exit", "Normal")}), declaring("b.o", {attr("exit", "normal")})},
       {{exit, {{"Normal", {"a.o"}}, {"normal", {"b.o"}}}}}},
      {"only the first entry",
       {declaringEntries("f.o", {{attr("exit", "first")}, {attr("exit", "later")}}),
        malformedSecond},
       {{exit, {{"first", {"f.o"}}, {"normal", {"m.o"}}}}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tableOf(c.objects), c.expected) << c.what;
}

TEST(RuntimeAttributeTable, AFirstEntryOfAnotherKindIsAnErrorNamingTheObject) {
  ELFObject corrupt{};
  // The literal is split because a hexadecimal escape takes in as many hex digits as follow it.
  // Written in one piece, the letters of "bad" would become part of the escape.
  corrupt.eo_filepath = "lib/\x1b"
                        "bad.o";
  // The bad entry has the lower key and so comes first; the valid entry at key 2 must not make up
  // for it.
  corrupt.eo_vendorInfo = file::dwarf::VendorInfo{};
  (*corrupt.eo_vendorInfo)[DW_Tag::DW_TAG_rt_attributes][1] = file::dwarf::DIE_NoDIE{};
  (*corrupt.eo_vendorInfo)[DW_Tag::DW_TAG_rt_attributes][2] =
      file::dwarf::DIE_RTAttributes{std::vector{attr("exit", "normal")}};
  // The object before the corrupt one is readable, yet the result is an error and not a partial
  // table.
  const auto table =
      collectRuntimeAttributes({declaring("good.o", {attr("exit", "normal")}), corrupt});
  ASSERT_FALSE(table);
  // The control character of the path appears in the message as the four visible characters \x1b.
  EXPECT_EQ(table.error(), "lib/\\x1bbad.o: corrupt runtime attribute definition");
  // The check reports the same text as the only error of an otherwise empty state.
  EXPECT_EQ(attributeCheckState({corrupt}, Arch::ArchNut),
            (PlacementState{{}, {"lib/\\x1bbad.o: corrupt runtime attribute definition"}}));
}

TEST(AttributeNeedsCheck, StubsAndCoreMatrix) {
  struct Case {
    Arch arch;
    std::string name;
    std::vector<std::string> values;
    bool conflict;
  };
  // "semi_hosted" does not count for "stubs" on either architecture tried. On the 680x0 the cores
  // "68000" and "68010" are one family and "68020" to "68060" another, with "cf" apart from
  // "68000"; elsewhere two differing cores conflict. The last case shows that "Core" is not "core"
  // and gets no family rule.
  const std::vector<Case> cases = {
      {Arch::ArchNut, "stubs", {"semi_hosted", "minimal"}, false},
      {Arch::ArchM68K, "stubs", {"semi_hosted", "minimal"}, false},
      {Arch::ArchNut, "stubs", {"full", "minimal"}, true},
      {Arch::ArchNut, "stubs", {"full", "minimal", "semi_hosted"}, true},
      {Arch::ArchM68K, "core", {"68000", "68010"}, false},
      {Arch::ArchM68K, "core", {"68020", "68030", "68040", "68060"}, false},
      {Arch::ArchM68K, "core", {"68000", "68020"}, true},
      {Arch::ArchM68K, "core", {"68010", "68030"}, true},
      {Arch::ArchM68K, "core", {"68000", "cf"}, true},
      {Arch::ArchNut, "core", {"68000", "68010"}, true},
      {Arch::Arch6502, "core", {"68030", "68060"}, true},
      {Arch::ArchNut, "printf", {"float", "nofloat"}, true},
      {Arch::ArchM68K, "Core", {"68000", "68010"}, true},
  };
  for (const Case& c : cases) {
    AttributeValueOrigins values;
    // The origin is the same for each value, since the decision depends on the values and not on
    // who declares them.
    for (const std::string& value : c.values)
      values[value] = {"x.o"};
    EXPECT_EQ(attributeNeedsCheck(c.arch, common::intern(c.name), values), c.conflict)
        << c.name << " " << ::testing::PrintToString(c.values) << " on "
        << static_cast<int>(c.arch);
  }
}

TEST(AttributeCheckState, OneErrorPerConflictingAttributeInInterningOrder) {
  // The objects agree on "exit", and "stubs" differs only by "semi_hosted", so neither may be
  // reported. "printf" and "cstartup" conflict on both architectures, "core" on only one of them.
  const std::vector<ELFObject> objects = {
      declaring("a.o", {attr("printf", "float"), attr("stubs", "semi_hosted"),
                        attr("core", "68000"), attr("exit", "normal")}),
      declaring("b.o", {attr("printf", "nofloat"), attr("stubs", "minimal"), attr("core", "68010"),
                        attr("exit", "normal")}),
      declaring("c.o", {attr("printf", "float"), attr("cstartup", "amiga")}),
      declaring("d.o", {attr("cstartup", "normal")}),
  };
  const std::string printf =
      R"(runtime model attribute "printf" mismatch: value "float" (in a.o and c.o) and value )"
      R"("nofloat" (in b.o))";
  const std::string cstartup =
      "multiple C-startup modules picked, the one you try to use is probably out of date and "
      "needs to be updated (does not provide required symbols by the runtime), attribute "
      R"("cstartup": value "amiga" (in c.o) and value "normal" (in d.o))";
  const std::string core =
      R"(runtime model attribute "core" mismatch: value "68000" (in a.o) and value "68010" )"
      R"((in b.o))";
  // The messages of the named attributes, in the order of their names.
  const auto errorsOf = [&](std::map<common::Symbol, std::string> messages) {
    std::vector<std::string> errors;
    for (auto& [name, text] : messages)
      errors.push_back(std::move(text));
    return PlacementState{{}, errors};
  };
  const common::Symbol printfName = common::intern("printf");
  const common::Symbol coreName = common::intern("core");
  const common::Symbol cstartupName = common::intern("cstartup");
  EXPECT_EQ(attributeCheckState(objects, Arch::ArchNut),
            errorsOf({{printfName, printf}, {coreName, core}, {cstartupName, cstartup}}));
  // On the 680x0 the "core" message is gone, because "68000" and "68010" belong to one family.
  EXPECT_EQ(attributeCheckState(objects, Arch::ArchM68K),
            errorsOf({{printfName, printf}, {cstartupName, cstartup}}));
  EXPECT_THAT(attributeCheckState({}, Arch::ArchNut).ps_errors, IsEmpty());
}

} // namespace
} // namespace runtime_attribute_check_test
} // namespace vornale::translator::linker
