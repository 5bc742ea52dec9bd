// The checks on a decoded object before tree shaking: definitions with a
// binding that no definition has or in a section no memory holds (a local
// relocation anchor excepted),
// relocation tables aimed at no section that holds code or data,
// relocations to local symbols outside such sections, relocations whose
// field passes the end of their section, alignments that are no power of
// two and vendor entries of the wrong kind are input errors that name the
// object.

#include "linker/inputs/link_inputs.hpp"
#include "linker/inputs/object_checks.hpp"
#include "object/special_symbol.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace object_checks_test {
namespace {

using file::dwarf::DW_Tag;
using file::elf::ELFObject;

file::elf::SectionIndexPlus inSection(std::uint16_t number) {
  return {file::elf::TUIndex{0}, file::elf::SectionIndexNumber{number}};
}

file::elf::NamedSectionHeader header(const std::string& name, std::uint64_t alignment = 1,
                                     std::uint64_t size = 0x10) {
  file::elf::NamedSectionHeader h{};
  h.sh_name = name;
  h.sh_addralign = Alignment{alignment};
  h.sh_size = size;
  return h;
}

// The relocation kinds of the tests: 1 rewrites two bytes, 14 four.
const std::map<RelID, std::uint64_t> fieldBytes = {{RelID{1}, 2}, {RelID{14}, 4}};

// The object a.o with program section 1 ("Code", which a memory holds, of
// 0x10 bytes) and 4 (".debug_info", which none holds, of 0x35 bytes);
// section 1 defines x\x01 with the binding.
ELFObject objectWith(SymbolBinding binding) {
  ELFObject o{};
  o.eo_filepath = "a.o";
  o.eo_shMap[1] = {{1, header("Code")}, {4, header(".debug_info", 1, 0x35)}};
  o.eo_shMap[1].front().second.sh_flags = {file::elf::SectionAttributeFlags::SHF_ALLOC};
  o.eo_defs["x\x01"] = {"x\x01", 0, 0, binding, std::nullopt, inSection(1), "a.o"};
  return o;
}

// A public symbol defined in section `number`, which is of the type `code`
// and held by a memory or, with no code, not one of those made here.
ELFObject definedIn(std::uint16_t number, std::optional<std::int64_t> code) {
  ELFObject o = objectWith(Public{});
  if (code) {
    o.eo_shMap[*code].push_back({number, header("Odd")});
    o.eo_shMap[*code].back().second.sh_flags = {file::elf::SectionAttributeFlags::SHF_ALLOC};
  }
  o.eo_defs["y"] = {"y", 0, 0, Public{}, std::nullopt, inSection(number), "a.o"};
  return o;
}

// A local symbol of that name defined in section `number`.
ELFObject localIn(std::uint16_t number, const std::string& name) {
  ELFObject o = objectWith(Public{});
  o.eo_defs[name] = {name, 0, 0, Local{}, std::nullopt, inSection(number), "a.o"};
  return o;
}

// Section `from` with a relocation at offset 4 against a symbol of the
// binding in section `number`.
ELFObject relocatedTo(SymbolBinding binding, std::uint16_t number, std::int64_t from = 1) {
  ELFObject o = objectWith(Public{});
  const file::elf::ObjectSymbol target{"t", 0, 0, binding, std::nullopt, inSection(number), "a.o"};
  o.eo_relas[from] = {{4, target, RelID{1}, 0}};
  return o;
}

// Section `section` with a relocation of the kind at the offset, against a
// public symbol.
ELFObject relocationAt(std::int64_t section, std::uint64_t offset, std::uint8_t kind) {
  ELFObject o = objectWith(Public{});
  const file::elf::ObjectSymbol target{"t", 0, 0, Public{}, std::nullopt, inSection(1), "a.o"};
  o.eo_relas[section] = {{0, target, RelID{1}, 0}, {offset, target, RelID{kind}, 0}};
  return o;
}

std::string pastTheEnd(const std::string& what) { return "a.o: malformed object: " + what; }

// The object with the null section 0, a relocation table ".rela" (5) aimed
// at section `target` and a symbol table ".symtab" (6) besides Code (1) and
// .debug_info (4).
ELFObject relocationTableAimedAt(std::uint32_t target) {
  ELFObject o = objectWith(Public{});
  o.eo_shMap[0] = {{0, header("", 1, 0)}};
  o.eo_shMap[4] = {{5, header(".rela", 1, 12)}};
  o.eo_shMap[4].front().second.sh_info = target;
  o.eo_shMap[2] = {{6, header(".symtab", 1, 32)}};
  return o;
}

std::string aimedAt(const std::string& target) {
  return "a.o: malformed object: the relocation table \".rela\" (5) is aimed at " + target;
}

ELFObject alignedTo(std::uint64_t alignment) {
  ELFObject o = objectWith(Public{});
  o.eo_shMap[8] = {{2, header("Data", alignment)}};
  return o;
}

ELFObject objectWithEntry(DW_Tag tag, file::dwarf::XDIE<std::uint64_t> entry) {
  ELFObject o = objectWith(Public{});
  o.eo_vendorInfo = file::dwarf::VendorInfo{};
  (*o.eo_vendorInfo)[tag][7] = std::move(entry);
  return o;
}

TEST(ObjectChecks, NamesTheFirstFault) {
  const struct {
    ELFObject object;
    std::optional<std::string> message;
  } cases[] = {
      {objectWith(Public{}), std::nullopt},
      {objectWith(Weak{}), std::nullopt},
      {objectWith(Local{}), std::nullopt},
      {objectWith(Extern{}),
       "a.o: malformed object: symbol \"x\\SOH\" is defined with binding Extern"},
      {objectWith(HiddenRefReturn{}),
       "a.o: malformed object: symbol \"x\\SOH\" is defined with binding HiddenRefReturn"},
      {definedIn(0xFFF1, std::nullopt), std::nullopt},
      {definedIn(2, 8), std::nullopt},
      {definedIn(4, std::nullopt),
       "a.o: malformed object: symbol \"y\" is defined in section \".debug_info\" (4), which no "
       "memory holds"},
      {definedIn(3, 0),
       "a.o: malformed object: symbol \"y\" is defined in section \"Odd\" (3) of a type the "
       "linker does not know"},
      {definedIn(3, 2),
       "a.o: malformed object: symbol \"y\" is defined in section \"Odd\" (3) of type 0x2, "
       "which no memory holds"},
      {definedIn(5, std::nullopt),
       "a.o: malformed object: symbol \"y\" is defined in section 5, which the object does not "
       "have"},
      {localIn(1, "z"), std::nullopt},
      {localIn(4, std::string(relocSpecialSymbol)), std::nullopt},
      {localIn(4, "ug_frame"),
       "a.o: malformed object: symbol \"ug_frame\" is defined in section \".debug_info\" (4), "
       "which no memory holds"},
      {relocatedTo(Local{}, 1), std::nullopt},
      {relocatedTo(Local{}, 4, 4), std::nullopt},
      {relocatedTo(Local{}, 1, 4), std::nullopt},
      {relocatedTo(Local{}, 4),
       "a.o: malformed object: the relocation at offset 0x4 of section \"Code\" (1) refers to a "
       "local symbol in section \".debug_info\" (4), which no memory holds"},
      {relocatedTo(Public{}, 0), std::nullopt},
      {relocatedTo(Local{}, 0),
       "a.o: malformed object: the relocation at offset 0x4 of section \"Code\" (1) refers to a "
       "local symbol in no section"},
      {relocatedTo(Local{}, 7),
       "a.o: malformed object: the relocation at offset 0x4 of section \"Code\" (1) refers to a "
       "local symbol in section 7, which the object does not have"},
      {relocationAt(4, 0x31, 14), std::nullopt},
      {relocationAt(4, 0x32, 14),
       pastTheEnd("the relocation at offset 0x32 of section \".debug_info\" (4) rewrites 4 "
                  "bytes, which pass the section's size of 0x35 bytes")},
      {relocationAt(4, 0x35, 14),
       pastTheEnd("the relocation at offset 0x35 of section \".debug_info\" (4) rewrites 4 "
                  "bytes, which pass the section's size of 0x35 bytes")},
      {relocationAt(4, 0x400008, 14),
       pastTheEnd("the relocation at offset 0x400008 of section \".debug_info\" (4) rewrites 4 "
                  "bytes, which pass the section's size of 0x35 bytes")},
      {relocationAt(4, 0xFFFFFFFFFFFFFFFE, 14),
       pastTheEnd("the relocation at offset 0xfffffffffffffffe of section \".debug_info\" (4) "
                  "rewrites 4 bytes, which pass the section's size of 0x35 bytes")},
      {relocationAt(1, 0xE, 1), std::nullopt},
      {relocationAt(1, 0xF, 1),
       pastTheEnd("the relocation at offset 0xf of section \"Code\" (1) rewrites 2 bytes, which "
                  "pass the section's size of 0x10 bytes")},
      {relocationAt(4, 0x35, 99), std::nullopt},
      {relocationAt(4, 0x36, 99),
       pastTheEnd("the relocation at offset 0x36 of section \".debug_info\" (4) starts past the "
                  "section's size of 0x35 bytes")},
      {relocationTableAimedAt(4), std::nullopt},
      {relocationTableAimedAt(1), std::nullopt},
      {relocationTableAimedAt(7), aimedAt("section 7, which the object does not have")},
      {relocationTableAimedAt(0xFFFFFFFF),
       aimedAt("section 4294967295, which the object does not have")},
      {relocationTableAimedAt(6), aimedAt("section \".symtab\" (6), which holds no code or data")},
      {relocationTableAimedAt(5), aimedAt("section \".rela\" (5), which holds no code or data")},
      {relocationTableAimedAt(0), aimedAt("section \"\" (0), which holds no code or data")},
      {alignedTo(0), std::nullopt},
      {alignedTo(8), std::nullopt},
      {alignedTo(3), "a.o: malformed object: section \"Data\" (2) has an alignment of 3, which "
                     "is not a power of two"},
      {objectWithEntry(DW_Tag::DW_TAG_fragment, file::dwarf::DIE_Fragment{}), std::nullopt},
      {objectWithEntry(DW_Tag::DW_TAG_fragment, file::dwarf::DIE_Requires{}),
       "a.o: malformed object: an entry of another kind under DW_TAG_fragment at offset 7"},
      {objectWithEntry(DW_Tag::DW_TAG_require_symbols, file::dwarf::DIE_Fragment{}),
       "a.o: malformed object: an entry of another kind under DW_TAG_require_symbols at offset 7"},
      {objectWithEntry(DW_Tag::DW_TAG_formatters_used, file::dwarf::DIE_Requires{}),
       "a.o: malformed object: an entry of another kind under DW_TAG_formatters_used at offset 7"},
      {objectWithEntry(DW_Tag::DW_TAG_rt_attributes, file::dwarf::DIE_Requires{}),
       "a.o: malformed object: an entry of another kind under DW_TAG_rt_attributes at offset 7"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(malformedObject(c.object, fieldBytes), c.message);
}

TEST(ObjectChecks, AnArchiveMemberIsNamedWithItsArchive) {
  ELFObject member = definedIn(5, std::nullopt);
  member.eo_archive = "lib.a";
  EXPECT_EQ(objectInputName(member), "lib.a(a.o)");
  EXPECT_EQ(malformedObject(member, fieldBytes),
            "lib.a(a.o): malformed object: symbol \"y\" is defined in "
            "section 5, which the object does not have");
}

TEST(ObjectChecks, AMalformedObjectIsRefusedLikeOneThatCannotBeDecoded) {
  file::elf::ObjectTarget target{};
  target.relocationFieldBytes = fieldBytes;
  EXPECT_EQ(checkedObject(target, objectWith(Extern{})).error(),
            "a.o: malformed object: symbol \"x\\SOH\" is defined with binding Extern");
  EXPECT_EQ(checkedObject(target, std::unexpected(std::string("a.o: bad"))).error(), "a.o: bad");
  EXPECT_TRUE(checkedObject(target, objectWith(Public{})).has_value());
  // The field sizes are the target's.
  EXPECT_EQ(checkedObject(target, relocationAt(1, 0xF, 1)).error(),
            pastTheEnd("the relocation at offset 0xf of section \"Code\" (1) rewrites 2 bytes, "
                       "which pass the section's size of 0x10 bytes"));
  EXPECT_TRUE(checkedObject(file::elf::ObjectTarget{}, relocationAt(1, 0xF, 1)).has_value());
}

} // namespace
} // namespace object_checks_test
} // namespace vornale::translator::linker
