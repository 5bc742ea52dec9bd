// The checks on a decoded object before tree shaking: definitions with a
// binding that no definition has, and vendor entries of the wrong kind,
// are input errors that name the object.

#include "linker/inputs/link_inputs.hpp"
#include "linker/inputs/object_checks.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace object_checks_test {
namespace {

using file::dwarf::DW_Tag;
using file::elf::ELFObject;

ELFObject objectWith(SymbolBinding binding) {
  ELFObject o{};
  o.eo_filepath = "a.o";
  o.eo_defs["x\x01"] = {"x\x01", 0, 0, binding, std::nullopt, {}, "a.o"};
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
    EXPECT_EQ(malformedObject(c.object), c.message);
}

TEST(ObjectChecks, AMalformedObjectIsRefusedLikeOneThatCannotBeDecoded) {
  EXPECT_EQ(checkedObject(objectWith(Extern{})).error(),
            "a.o: malformed object: symbol \"x\\SOH\" is defined with binding Extern");
  EXPECT_EQ(checkedObject(std::unexpected(std::string("a.o: bad"))).error(), "a.o: bad");
  EXPECT_TRUE(checkedObject(objectWith(Public{})).has_value());
}

} // namespace
} // namespace object_checks_test
} // namespace vornale::translator::linker
