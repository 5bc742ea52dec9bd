#include "file/elf/vendor_info_read.hpp"

#include "common/byte_reader.hpp"
#include "common/integer.hpp"
#include "file/dwarf/die_blocks.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/die_table.hpp"
#include "file/dwarf/leb128.hpp"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vornale::file::elf {

namespace {

using common::ByteReader;
using dwarf::DW_AT;
using dwarf::DW_FORM;
using dwarf::DW_Tag;
using Entry = dwarf::XDIE<std::uint64_t>;
using Value = dwarf::DW_Value<std::uint64_t>;

constexpr std::uint64_t headerSize = 10;

[[noreturn]] void fail(const std::string& message) { ByteReader::fail(message); }

bool indexedTag(const DW_Tag& tag) {
  using T = DW_Tag;
  static const std::set<std::int64_t> codes = {
      DW_Tag(T::DW_TAG_vendor_info_root).code(),      DW_Tag(T::DW_TAG_fragment).code(),
      DW_Tag(T::DW_TAG_fragment_line_program).code(), DW_Tag(T::DW_TAG_rt_attributes).code(),
      DW_Tag(T::DW_TAG_require_symbols).code(),       DW_Tag(T::DW_TAG_option_settings).code(),
      DW_Tag(T::DW_TAG_formatters_used).code()};
  return codes.contains(tag.code());
}

struct Abbrev {
  DW_Tag tag;
  bool hasChildren;
  std::vector<std::pair<DW_AT, DW_FORM>> attrForms;
};

// A number read as unsigned LEB128; one too large for 64 bits gives the
// largest value, which no table holds and no input can supply as a length.
std::uint64_t uleb(ByteReader& in) {
  return common::toUint64(dwarf::decodeULEB128(in)).value_or(~std::uint64_t{0});
}

std::int64_t code(ByteReader& in) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(uleb(in), INT64_MAX));
}

// The abbreviation table up to its 0 code; a code declared twice keeps its
// later declaration.
std::map<std::int64_t, Abbrev> abbreviations(ByteReader& in) {
  std::map<std::int64_t, Abbrev> out;
  while (const std::int64_t c = code(in)) {
    Abbrev a{DW_Tag::fromCode(code(in)), in.getWord8() != 0, {}};
    while (true) {
      const std::int64_t at = code(in);
      const std::int64_t form = code(in);
      if (at == 0 && form == 0)
        break;
      a.attrForms.emplace_back(DW_AT::fromCode(at), DW_FORM::fromCode(form));
    }
    out.insert_or_assign(c, std::move(a));
  }
  return out;
}

// One attribute value in its form. The vendor entries use constants,
// flags, texts, blocks and same-unit references.
Value attributeValue(const dwarf::Decoders& d, const DW_FORM& form, ByteReader& in) {
  using F = DW_FORM;
  switch (form.name()) {
  case F::DW_FORM_udata: return dwarf::DW_Value_UInt{uleb(in)};
  case F::DW_FORM_sdata: return dwarf::DW_Value_Int{common::lowInt64(dwarf::decodeSLEB128(in))};
  case F::DW_FORM_data1: return dwarf::DW_Value_UInt{in.getWord8()};
  case F::DW_FORM_data2: return dwarf::DW_Value_UInt{d.getWord16(in)};
  case F::DW_FORM_data4:
  case F::DW_FORM_sec_offset: return dwarf::DW_Value_UInt{d.getWord32(in)};
  case F::DW_FORM_data8: return dwarf::DW_Value_UInt{d.getWord64(in)};
  case F::DW_FORM_flag: return dwarf::DW_Value_Bool{in.getWord8() != 0};
  case F::DW_FORM_flag_present: return dwarf::DW_Value_Bool{true};
  case F::DW_FORM_string: return dwarf::DW_Value_String{dwarf::readTerminatedText(in)};
  case F::DW_FORM_block: return dwarf::DW_Value_Block{in.getBytes(uleb(in))};
  case F::DW_FORM_block1: return dwarf::DW_Value_Block{in.getBytes(in.getWord8())};
  case F::DW_FORM_block2: return dwarf::DW_Value_Block{in.getBytes(d.getWord16(in))};
  case F::DW_FORM_block4: return dwarf::DW_Value_Block{in.getBytes(d.getWord32(in))};
  case F::DW_FORM_ref1: return dwarf::DW_Value_Reference<std::uint64_t>{in.getWord8()};
  case F::DW_FORM_ref2: return dwarf::DW_Value_Reference<std::uint64_t>{d.getWord16(in)};
  case F::DW_FORM_ref4: return dwarf::DW_Value_Reference<std::uint64_t>{d.getWord32(in)};
  case F::DW_FORM_ref8: return dwarf::DW_Value_Reference<std::uint64_t>{d.getWord64(in)};
  default: fail("unable to decode attribute form " + common::show(form));
  }
}

// The entry of the abbreviation: its attributes stored through the tag's
// attribute table.
Entry entry(const dwarf::Decoders& d, const Abbrev& a, ByteReader& in) {
  if (!dwarf::die_detail::allTables<std::uint64_t>().contains(a.tag))
    fail("no DIE support for DWARF tag: " + common::show(a.tag));
  Entry e = dwarf::startingRecord<std::uint64_t>(a.tag);
  for (const auto& [attribute, form] : a.attrForms) {
    const Value v = attributeValue(d, form, in);
    const auto row = dwarf::rowFor<std::uint64_t>(a.tag, attribute, form);
    if (!row)
      fail(row.error());
    e = row->write(v, e);
  }
  return e;
}

// The entries of the body, read in pre-order with an explicit stack of
// open parents so that deep nesting cannot exhaust the call stack.
VendorInfoContents body(const dwarf::Decoders& d, const std::map<std::int64_t, Abbrev>& abbrevs,
                        ByteReader& in) {
  VendorInfoContents out;
  std::vector<std::int64_t> parents;
  while (!(parents.empty() && in.isEmpty())) {
    const auto offset = static_cast<std::int64_t>(in.bytesRead());
    const std::int64_t c = code(in);
    if (c == 0) {
      if (parents.empty())
        break;
      parents.pop_back();
      continue;
    }
    const auto a = abbrevs.find(c);
    if (a == abbrevs.end())
      fail("unable to lookup up abbreviation " + std::to_string(c));
    Entry e = entry(d, a->second, in);
    if (indexedTag(a->second.tag))
      out.entries[a->second.tag].insert_or_assign(offset, e);
    out.graph.insertNode(offset, std::move(e));
    if (!parents.empty())
      out.graph.insertEdge(parents.back(), offset, dwarf::EdgeKind::Child);
    if (a->second.hasChildren)
      parents.push_back(offset);
  }
  return out;
}

VendorInfoContents vendorInfo(const dwarf::Decoders& d, std::string_view bytes, ByteReader& in) {
  d.getWord32(in);
  const std::uint64_t version = d.getWord16(in);
  if (version != 1)
    fail("cannot handle vendor version " + std::to_string(version));
  const std::uint64_t abbrevOffset = d.getWord32(in);
  ByteReader table(abbrevOffset <= bytes.size() ? bytes.substr(abbrevOffset) : std::string_view{});
  const auto abbrevs = abbreviations(table);
  const auto length =
      static_cast<std::int64_t>(abbrevOffset) - static_cast<std::int64_t>(in.bytesRead());
  return in.isolate(length, [&](ByteReader& entries) { return body(d, abbrevs, entries); });
}

} // namespace

std::expected<VendorInfoContents, std::string> readVendorInfo(translator::clang::Endian endian,
                                                              std::string_view bytes) {
  const dwarf::Decoders d = dwarf::newDecoders(endian);
  return common::runByteReader(bytes, [&](ByteReader& in) { return vendorInfo(d, bytes, in); });
}

} // namespace vornale::file::elf
