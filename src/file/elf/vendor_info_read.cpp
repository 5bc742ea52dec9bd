/*
 * Decodes a vendor section into a tree of entries and an index of them by tag. The table offset in
 * the header serves twice: a second reader takes the whole abbreviation table from there, and the
 * first reader is confined to the bytes before it while it decodes the entries. The table has to
 * be read first although it lies last, since an entry can be decoded only through its
 * abbreviation. Failures on the way end up as the error string of the result.
 */
#include "file/elf/vendor_info_read.hpp"

#include "common/byte_reader.hpp"
#include "common/integer.hpp"
#include "file/dwarf/die_decode.hpp"
#include "file/dwarf/die_table.hpp"
#include "file/dwarf/die_tree.hpp"
#include "file/dwarf/leb128.hpp"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vornale::file::elf {

namespace {

using common::ByteReader;
using dwarf::DW_Tag;
using Entry = dwarf::XDIE<std::uint64_t>;

constexpr std::uint64_t headerSize = 10;

// Fails through the reader, so that these messages reach the caller the same way as a read past
// the end.
[[noreturn]] void failVendorInfo(const std::string& message) { ByteReader::fail(message); }

bool indexedTag(const DW_Tag& tag) {
  using T = DW_Tag;
  // Entries with a tag outside this set, such as DW_TAG_fragments, still become nodes of the
  // graph.
  static const std::set<std::int64_t> codes = {
      DW_Tag(T::DW_TAG_vendor_info_root).code(),      DW_Tag(T::DW_TAG_fragment).code(),
      DW_Tag(T::DW_TAG_fragment_line_program).code(), DW_Tag(T::DW_TAG_rt_attributes).code(),
      DW_Tag(T::DW_TAG_require_symbols).code(),       DW_Tag(T::DW_TAG_option_settings).code(),
      DW_Tag(T::DW_TAG_formatters_used).code()};
  return codes.contains(tag.code());
}

// An abbreviation or entry code; one beyond 64 bits gives the largest
// value, which no table declares.
std::int64_t smallCode(const common::Integer& code) {
  return common::toInt64(code).value_or(INT64_MAX);
}

// The abbreviation table up to its 0 code; a code declared twice keeps its
// later declaration.
std::map<std::int64_t, dwarf::Abbrev> abbreviations(ByteReader& in) {
  std::map<std::int64_t, dwarf::Abbrev> out;
  for (auto& [code, abbrev] : dwarf::abbrevsList(in))
    out.insert_or_assign(smallCode(code), std::move(abbrev));
  return out;
}

// The entry of the abbreviation: its attributes stored through the tag's
// attribute table.
Entry entry(const dwarf::FormContext& context, const dwarf::Abbrev& a, ByteReader& in) {
  if (!dwarf::die_detail::allTables<std::uint64_t>().contains(a._tag))
    failVendorInfo("no DIE support for DWARF tag: " + common::show(a._tag));
  return dwarf::decodeDIE(context, a._tag, a._attrForms, in);
}

// The entries of the body, read in pre-order with an explicit stack of
// open parents so that deep nesting cannot exhaust the call stack.
VendorInfoContents body(const dwarf::FormContext& context,
                        const std::map<std::int64_t, dwarf::Abbrev>& abbrevs, ByteReader& in) {
  VendorInfoContents out;
  std::vector<std::int64_t> parents;
  // Running out of bytes ends the loop only when no parent is open; otherwise the next read fails,
  // so an unclosed list is an error.
  while (!(parents.empty() && in.isEmpty())) {
    // Taken before the code is read, because an entry is known by the offset of its first byte,
    // counted from the start of the section.
    const auto offset = static_cast<std::int64_t>(in.bytesRead());
    const std::int64_t c = smallCode(dwarf::decodeULEB128(in));
    if (c == 0) {
      // A 0 outside any parent ends the body early; bytes left over then make isolate fail.
      if (parents.empty())
        break;
      parents.pop_back();
      continue;
    }
    const auto a = abbrevs.find(c);
    if (a == abbrevs.end())
      failVendorInfo("unable to lookup up abbreviation " + std::to_string(c));
    Entry e = entry(context, a->second, in);
    // The index takes a copy, so this has to precede the move into the graph.
    if (indexedTag(a->second._tag))
      out.entries[a->second._tag].insert_or_assign(offset, e);
    out.graph.insertNode(offset, std::move(e));
    if (!parents.empty())
      out.graph.insertEdge(parents.back(), offset, dwarf::EdgeKind::Child);
    // Such an entry needs a closing 0 even when nothing is below it.
    if (a->second._hasChildren)
      parents.push_back(offset);
  }
  return out;
}

VendorInfoContents vendorInfo(const dwarf::FormContext& context, std::string_view bytes,
                              ByteReader& in) {
  const dwarf::Decoders& d = context.decoders;
  // Read to step past the unit length; the extent of the entries comes from the table offset.
  d.getWord32(in);
  const std::uint64_t version = d.getWord16(in);
  // Checked before the table offset is read, so a header cut off after a wrong version still
  // reports the version.
  if (version != 1)
    failVendorInfo("cannot handle vendor version " + std::to_string(version));
  const std::uint64_t abbrevOffset = d.getWord32(in);
  // substr would throw for an offset beyond the end; the empty view makes the table's first read
  // fail as an ordinary decoding error instead.
  ByteReader table(abbrevOffset <= bytes.size() ? bytes.substr(abbrevOffset) : std::string_view{});
  const auto abbrevs = abbreviations(table);
  // Signed, so that an offset inside the header is caught: offset 6 gives 6 - 10 = -4, which
  // isolate rejects, while offset 22 leaves 12 bytes of entries.
  const auto length =
      static_cast<std::int64_t>(abbrevOffset) - static_cast<std::int64_t>(in.bytesRead());
  return in.isolate(length, [&](ByteReader& entries) { return body(context, abbrevs, entries); });
}

} // namespace

std::expected<VendorInfoContents, std::string> readVendorInfo(translator::clang::Endian endian,
                                                              std::string_view bytes) {
  const dwarf::FormContext context{endian, common::BitSize{32}, dwarf::newDecoders(endian)};
  return common::runByteReader(bytes,
                               [&](ByteReader& in) { return vendorInfo(context, bytes, in); });
}

} // namespace vornale::file::elf
