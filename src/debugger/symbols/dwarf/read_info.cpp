#include "debugger/symbols/dwarf/read.hpp"

#include "common/byte_reader.hpp"
#include "common/exception.hpp"
#include "common/integer.hpp"
#include "file/dwarf/die_form.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/tag.hpp"
#include "file/dwarf/unit_extent.hpp"
#include "file/elf/names.hpp"

#include <variant>

namespace vornale::file::dwarf {

namespace {

using common::ByteReader;

// The abbreviation table at the offset, by code; a code declared again
// replaces the earlier declaration. A code beyond 64 bits cannot be named by
// an entry and is left out.
std::map<std::int64_t, Abbrev> abbreviationTable(std::string_view debugAbbrev,
                                                 std::uint64_t offset) {
  const std::string_view table =
      offset < debugAbbrev.size() ? debugAbbrev.substr(offset) : std::string_view();
  const auto list = runSectionReader(elf::debugAbbrevName, table, offset, abbrevsList);
  if (!list)
    ByteReader::fail(list.error());
  std::map<std::int64_t, Abbrev> out;
  for (const auto& [code, abbrev] : *list)
    if (const auto small = common::toInt64(code))
      out.insert_or_assign(*small, abbrev);
  return out;
}

// The entry decoder on one unit's entries. Its internal errors (a tag or
// form that it has no table or reader for) come from what the file
// declares, so they end the read as its error text instead of leaving it.
std::pair<TagIndex, DIEGraph> decodeEntries(const FormContext& context,
                                            const std::set<std::int64_t>& indexedTags,
                                            const std::map<std::int64_t, Abbrev>& abbreviations,
                                            std::uint64_t unitStart, InfoEntries& sofar,
                                            ByteReader& in) {
  const auto offsetInUnit = [unitStart](std::int64_t position) {
    return position - static_cast<std::int64_t>(unitStart);
  };
  try {
    return decodeBody(context, indexedTags, abbreviations, offsetInUnit, std::nullopt,
                      std::move(sofar.entries), std::move(sofar.graph), in);
  } catch (const common::MyException& e) {
    if (const auto* internal = std::get_if<common::InternalError>(&e.alternative()))
      ByteReader::fail(internal->message);
    throw;
  }
}

// Reads the unit at the reader's position and adds its entries.
void readUnit(FormContext context, const std::set<std::int64_t>& indexedTags,
              std::string_view debugAbbrev, InfoEntries& sofar, ByteReader& in) {
  const Decoders& d = context.decoders;
  const std::uint64_t unitStart = in.bytesRead();
  const UnitPlace place{"unit", ".debug_info", unitStart};
  const std::uint64_t unitLength = d.getWord32(in);
  refuse64Bit(place, unitLength);
  const std::uint64_t afterLength = in.bytesRead();
  const std::uint64_t version = d.getWord16(in);
  std::uint64_t abbrevOffset = 0;
  if (version == 4) {
    abbrevOffset = d.getWord32(in);
    context.addressSize = in.getWord8();
  } else if (version == 5) {
    const auto unitType = DW_UT::fromCode(in.getWord8());
    if (unitType != DW_UT::DW_UT_compile)
      ByteReader::fail("only support reading complete compilation unit, (.debug_info uses " +
                       common::show(unitType) + ")");
    context.addressSize = in.getWord8();
    abbrevOffset = d.getWord32(in);
  } else {
    ByteReader::fail("only supports reading DWARF 4 and 5 (.debug_info uses " +
                     std::to_string(version) + ")");
  }
  const auto abbreviations = abbreviationTable(debugAbbrev, abbrevOffset);
  const auto entriesLength = restOfUnit(place, unitLength, afterLength, in);
  auto [entries, graph] = in.isolate(entriesLength, [&](ByteReader& unit) {
    return decodeEntries(context, indexedTags, abbreviations, unitStart, sofar, unit);
  });
  sofar = InfoEntries{std::move(entries), std::move(graph)};
}

} // namespace

std::expected<InfoEntries, std::string> readInfoSections(translator::clang::Endian endian,
                                                         const std::set<std::int64_t>& indexedTags,
                                                         std::string_view debugInfo,
                                                         std::string_view debugAbbrev) {
  const FormContext context{endian, common::BitSize{32}, newDecoders(endian)};
  return runSectionReader(elf::debugInfoName, debugInfo, 0, [&](ByteReader& in) {
    InfoEntries all;
    while (!in.isEmpty())
      readUnit(context, indexedTags, debugAbbrev, all, in);
    return all;
  });
}

} // namespace vornale::file::dwarf
