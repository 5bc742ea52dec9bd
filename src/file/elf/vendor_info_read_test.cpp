// The vendor information reader on hand-made sections.

#include "file/elf/vendor_info_read.hpp"

#include <gtest/gtest.h>

namespace vornale::file::elf {
namespace {

using dwarf::DW_AT;
using dwarf::DW_FORM;
using dwarf::DW_LANG;
using dwarf::DW_Tag;
using translator::clang::Endian;

// Hexadecimal digit pairs; blanks only group them.
std::string unhex(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c != ' ')
      digits += c;
  std::string out;
  // Stops before an odd last digit, which is dropped.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

// Low seven bits first, with 0x80 on each byte but the last: 300 gives AC 02. The loop body runs
// at least once, so 0 still gives one 00 byte.
std::string uleb(std::uint64_t v) {
  std::string out;
  do {
    const auto low = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
    // v is already shifted here, so it tells whether another byte follows.
    out.push_back(static_cast<char>(v ? low | 0x80 : low));
  } while (v);
  return out;
}

// The braces build the string from a list of four characters, so zero bytes count: le32(0) is four
// bytes long.
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// Header (unit length 0, version 1, little endian), body, abbreviations.
std::string section(const std::string& body, const std::string& abbrevs) {
  // The explicit length 2 keeps the 00 of the version, at which a plain literal would end. The
  // table follows the body directly, hence its offset of 10 plus the body's size.
  return le32(0) + std::string("\x01\x00", 2) + le32(static_cast<std::uint32_t>(10 + body.size())) +
         body + abbrevs;
}

// One declaration: code, tag, children flag, the attribute and form pairs, and the pair 0 0 that
// ends them.
std::string abbrev(std::uint64_t code, DW_Tag::Name tag, bool children,
                   std::vector<std::pair<DW_AT::Name, DW_FORM::Name>> attrs) {
  std::string out = uleb(code) + uleb(DW_Tag(tag).code()) + static_cast<char>(children ? 1 : 0);
  for (const auto& [at, form] : attrs)
    out += uleb(DW_AT(at).code()) + uleb(DW_FORM(form).code());
  return out + std::string(2, '\0');
}

// A section that decodes gives "(read)", which matches no expected message, so an unexpected
// success shows up as a mismatch.
std::string errorOf(const std::string& bytes, Endian endian = Endian::LittleEndian) {
  const auto r = readVendorInfo(endian, bytes);
  return r ? "(read)" : r.error();
}

TEST(ReadVendorInfo, HeaderWithEmptyTablesIsAnEmptyTree) {
  // Table offset 10 equals the header size, so the entries have 0 bytes and the last 00 is the end
  // of an empty table.
  const auto r = readVendorInfo(Endian::LittleEndian, unhex("00000000 0100 0A000000 00"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->entries.empty());
  EXPECT_TRUE(r->graph.isEmpty());
}

TEST(ReadVendorInfo, FramingFaultsAreTheirMessages) {
  // Several rows pin the order of the checks. Six bytes with version 2 report the version, not the
  // missing table offset. With table offset 6 the table is read before the length is computed:
  // four bytes from there hold code, tag, children flag and half of the closing pair, so that row
  // runs out of bytes, while two more zeros complete the table and expose the negative size.
  // Offset 0C leaves two entry bytes, of which the first 0 ends the body.
  const struct {
    std::string bytes;
    Endian endian;
    std::string error;
  } cases[] = {
      {unhex("00000000 0200"), Endian::LittleEndian, "cannot handle vendor version 2"},
      {unhex("00000000 0200 0A000000 00"), Endian::LittleEndian, "cannot handle vendor version 2"},
      {unhex("00000000 0100 0A000000 00"), Endian::BigEndian, "cannot handle vendor version 256"},
      {unhex("00000000 0100"), Endian::LittleEndian, "not enough bytes"},
      {unhex("00000000 01"), Endian::LittleEndian, "not enough bytes"},
      {unhex("FFFFFFFF 0100 0A000000"), Endian::LittleEndian, "not enough bytes"},
      // The table at offset 6 reads (code 6, tag 0, no attributes).
      {unhex("00000000 0100 06000000 00 00"), Endian::LittleEndian, "isolate: negative size"},
      {unhex("00000000 0100 06000000"), Endian::LittleEndian, "not enough bytes"},
      {unhex("00000000 0100 0C000000 0000 00"), Endian::LittleEndian,
       "isolate: the decoder consumed 1 bytes which is less than the expected 2 bytes"},
      {unhex("00000000 0100 0B000000 05 00"), Endian::LittleEndian,
       "unable to lookup up abbreviation 5"},
  };
  // The expected message also labels the row when it fails.
  for (const auto& c : cases)
    EXPECT_EQ(errorOf(c.bytes, c.endian), c.error) << c.error;
}

TEST(ReadVendorInfo, IndexesVendorTagsByOffsetAndKeepsTheTree) {
  using A = DW_AT;
  using F = DW_FORM;
  using T = DW_Tag;
  // The single 0 ends the table, so the text behind it must not be read as a declaration.
  const std::string abbrevs =
      abbrev(1, T::DW_TAG_vendor_info_root, true, {{A::DW_AT_language, F::DW_FORM_udata}}) +
      abbrev(2, T::DW_TAG_fragments, true, {}) +
      abbrev(3, T::DW_TAG_fragment, false, {{A::DW_AT_align, F::DW_FORM_data1}}) +
      // Declared twice: the later declaration counts.
      abbrev(4, T::DW_TAG_fragment, false, {}) +
      abbrev(4, T::DW_TAG_fragment, false, {{A::DW_AT_align, F::DW_FORM_udata}}) +
      std::string(1, '\0') + "ignored";
  const std::string lang = uleb(DW_LANG(DW_LANG::DW_LANG_ASSEMBLY).code());
  // The root with its language, the fragments entry, a fragment of code 3 with align 4 and one of
  // code 4 with align 8. The two zeros close the list of the fragments entry, then that of the
  // root.
  const std::string body = "\x01" + lang + "\x02" + "\x03\x04" + "\x04\x08" + std::string(2, '\0');
  const auto r = readVendorInfo(Endian::LittleEndian, section(body, abbrevs));
  ASSERT_TRUE(r) << r.error();
  const std::int64_t root = 10;
  // One byte of code and the language precede this entry. Its own code takes one byte and the
  // first fragment two, so the fragments lie at +1 and +3.
  const std::int64_t fragments = root + 1 + static_cast<std::int64_t>(lang.size());
  dwarf::DIE_InfoRoot expectedRoot{DW_LANG(DW_LANG::DW_LANG_ASSEMBLY)};
  dwarf::DIE_Fragment four{};
  four._fs_align = 4;
  dwarf::DIE_Fragment eight{};
  eight._fs_align = 8;
  // The fragments entry is missing here on purpose of the index, yet it counts among the four
  // graph nodes below.
  const dwarf::VendorInfo expected{
      {T(T::DW_TAG_vendor_info_root), {{root, expectedRoot}}},
      {T(T::DW_TAG_fragment), {{fragments + 1, four}, {fragments + 3, eight}}}};
  EXPECT_EQ(r->entries, expected);
  EXPECT_EQ(r->graph.labNodes().size(), 4u);
  // Guards the dereference in the next line.
  ASSERT_TRUE(r->graph.context(fragments));
  // Two successors here and one at the root show that each fragment hangs from its direct parent.
  EXPECT_EQ(r->graph.context(fragments)->successors.size(), 2u);
  EXPECT_EQ(r->graph.context(root)->successors.size(), 1u);
}

} // namespace
} // namespace vornale::file::elf
