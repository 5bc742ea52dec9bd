/*
 * Builds the bytes of a relocatable ELF32 object and offers the low-level encoders for opcode
 * units and data items that the section contents are made with. assembleObject fixes the section
 * order first: null section, string table, program sections, built sections, relocation sections,
 * symbol table. A section's place in that list is its index, which relocations and symbols refer
 * to, so the order can't change on its own. Names, symbol entries and file offsets are filled in
 * afterwards, once every header exists. The result is a list of pieces that joinedPieces
 * concatenates or writePieces streams.
 */
#include "translator/object_writer/object_writer.hpp"

#include "file/elf/encode.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace vornale::file::elf {

namespace {

using enum SectionAttributeFlags;

// The first reserved section index: an ELF32 object without extended
// numbering holds fewer sections.
constexpr std::size_t maxSections = 0xFF00;

// Address, offset, link, info and entry size start at zero. assembleObject later sets the offset,
// and for relocation sections also the link, info and entry size.
SectionHeader<common::Bytes, common::Bytes> plainHeader(common::Bytes name, ELFSectionType type,
                                                        std::vector<SectionAttributeFlags> flags,
                                                        translator::Alignment alignment,
                                                        common::Bytes contents) {
  // Braced initializers are evaluated left to right, so the size is read before the last one moves
  // the contents away.
  return {std::move(name), type, std::move(flags),   0, 0, contents.size(), 0, 0,
          alignment,       0,    std::move(contents)};
}

[[noreturn]] void doesNotFit(std::int64_t bits, std::int64_t value) {
  common::internalError("ELF encode, value " + std::to_string(value) + " does not fit " +
                        std::to_string(bits) + " bits");
}

// Every word of the contents passes here: the failure is out of line so
// that the check itself stays small enough to be inlined.
void checkFits(std::int64_t bits, std::int64_t value) {
  // A shift by 64 would be undefined, and every std::int64_t fits anyway.
  if (bits >= 64)
    return;
  // The range joins the signed and the unsigned one: 8 bits take -128 to 255, so -1 and 255 both
  // pass and both encode as 0xFF.
  const std::int64_t low = -(std::int64_t{1} << (bits - 1));
  const std::int64_t high = (std::int64_t{1} << bits) - 1;
  if (value < low || value > high)
    doesNotFit(bits, value);
}

} // namespace

std::pair<ELFSectionType, std::vector<SectionAttributeFlags>>
programSectionKind(common::SectionType type) {
  using common::SectionType;
  switch (type) {
  case SectionType::TEXT: return {ELFSectionType::SHT_PROGBITS, {SHF_ALLOC, SHF_EXECINSTR}};
  case SectionType::DATA: return {ELFSectionType::SHT_PROGBITS, {SHF_ALLOC, SHF_WRITE}};
  case SectionType::BSS: return {ELFSectionType::SHT_NOBITS, {SHF_ALLOC, SHF_WRITE}};
  case SectionType::RODATA:
  case SectionType::NOINIT: return {ELFSectionType::SHT_PROGBITS, {SHF_ALLOC}};
  }
  common::internalError("ELF encode: unknown section type");
}

// The range isn't checked here: putOpcodeUnit and putDataItem do that, as they know the width.
std::int64_t constantBits(const translator::expr::Expr& word) {
  if (const auto* value = word.get<translator::expr::Value>())
    return value->value;
  common::internalError("ELF encode, not bits: " + common::show(word));
}

void putOpcodeUnit(const PutRecord& put, common::Bytes& out, std::int64_t opcodeByteSize,
                   std::int64_t value) {
  checkFits(opcodeByteSize * 8, value);
  // The conversion keeps the two's complement bits, so -2 in a one-byte unit becomes 0xFE.
  const auto bits = static_cast<std::uint64_t>(value);
  switch (opcodeByteSize) {
  case 1: out += static_cast<char>(bits & 0xFF); return;
  case 2: put.putWord16(out, static_cast<std::uint16_t>(bits)); return;
  case 4: put.putWord32(out, static_cast<std::uint32_t>(bits)); return;
  default: break;
  }
  common::internalError("ELF encode: unsupported opcode byte size " +
                        std::to_string(opcodeByteSize));
}

void putDataItem(const PutRecord& put, common::Bytes& out, std::int64_t bits, std::int64_t value) {
  const auto v = static_cast<std::uint64_t>(value);
  switch (bits) {
  case 8:
    checkFits(8, value);
    out += static_cast<char>(v & 0xFF);
    return;
  // The value is held to 10 bits, -512 to 1023, but takes up two bytes.
  case 10:
    checkFits(10, value);
    put.putWord16(out, static_cast<std::uint16_t>(v));
    return;
  case 16:
    checkFits(16, value);
    put.putWord16(out, static_cast<std::uint16_t>(v));
    return;
  case 24:
    checkFits(24, value);
    put.putWord24(out, static_cast<std::uint32_t>(v));
    return;
  case 32:
    checkFits(32, value);
    put.putWord32(out, static_cast<std::uint32_t>(v));
    return;
  // No check is needed, since the value is already a 64-bit integer.
  case 64: put.putWord64(out, v); return;
  default: break;
  }
  common::internalError("unsupported data size in ELF.Write: " + std::to_string(bits));
}

ObjectPieces assembleObject(ObjectParts parts, ObjectSymbols& symbols, const SectionRunner& run) {
  const PutRecord& put = putRecord(parts.endian);
  std::vector<SectionHeader<common::Bytes, common::Bytes>> headers;
  headers.push_back(section0(common::Bytes{}));
  // The string table has to stay at index 1: the symbol table's link and the last field of the ELF
  // header both use that number. Its contents wait until all names are known.
  headers.push_back(strTabSection(common::Bytes(strtabName), 0, common::Bytes{}));

  // Sections with relocations, by index, in section order.
  std::vector<std::pair<std::uint32_t, std::vector<ObjectRelocation>>> deferred;
  // Call this directly after pushing the section's header, because the last header is taken as the
  // target. After the first program section there are three headers, so its relocations are kept
  // for index 2.
  auto addRelocations = [&](std::vector<ObjectRelocation> relocations) {
    if (!relocations.empty())
      deferred.emplace_back(static_cast<std::uint32_t>(headers.size() - 1), std::move(relocations));
  };

  // These land at index 2 onwards, which is the numbering objectCodePieces has already given to
  // the fragments.
  for (ProgramSection& section : parts.programSections) {
    auto [type, flags] = programSectionKind(section.type);
    headers.push_back(plainHeader(std::move(section.name), type, std::move(flags),
                                  section.alignment, std::move(section.contents)));
    addRelocations(std::move(section.relocations));
  }
  // The record is handed from builder to builder, each reading what the earlier ones left, so the
  // order of parts.builders matters.
  SectionRecord record = std::move(parts.record);
  for (const BuilderSection& builder : parts.builders) {
    common::Bytes contents;
    std::vector<ObjectRelocation> relocations;
    if (const auto* build = std::get_if<SectionBuilder>(&builder.builder)) {
      BuiltSection built = (*build)(run, record);
      contents = built.finisher(built.bytes);
      relocations = std::move(built.relocations);
      record = std::move(built.sectionRecord);
    } else {
      auto [bytes, next] = std::get<AbbrevBuilder>(builder.builder)(run, record);
      contents = std::move(bytes);
      record = std::move(next);
    }
    headers.push_back(
        plainHeader(builder.name, builder.type, {}, translator::noAlign, std::move(contents)));
    addRelocations(std::move(relocations));
  }
  // Every relocation target is resolved: the table of the symbols' places
  // goes.
  symbols.locations = {};

  // The final count is worked out ahead, because relocation headers must name the symbol table
  // before it is added. With 7 headers so far, 2 of them with relocations, the count is 7 + 2 + 1
  // = 10 and the symbol table gets index 9.
  const std::size_t sectionCount = headers.size() + deferred.size() + 1;
  if (sectionCount >= maxSections)
    common::fatalError(std::nullopt,
                       "too many sections for an ELF object: " + std::to_string(sectionCount));
  const auto symtabIndex = static_cast<std::uint32_t>(sectionCount - 1);
  // Read only after the last builder has run, since builders may replace the record and with it
  // this table.
  const ExtensionSymTab& extensions = record._extSymTab;
  const std::uint32_t locals = firstGlobalIndex(symbols, extensions) - 1;
  // Each list of relocations goes once it is encoded.
  for (auto& [target, relocations] : deferred) {
    const std::vector<ObjectRelocation> encoded = std::move(relocations);
    auto header = plainHeader(common::Bytes(relocationsName), ELFSectionType::SHT_RELA, {},
                              translator::noAlign, encodeRelocations(put, locals, encoded));
    // In a SHT_RELA section, sh_link names the symbol table and sh_info the section that the
    // relocations apply to.
    header.sh_link = symtabIndex;
    header.sh_info = target;
    header.sh_entsize = static_cast<std::uint64_t>(szRelocationEntry);
    headers.push_back(std::move(header));
  }
  headers.push_back(symTabSection(common::Bytes(symtabName), 1, 0, common::Bytes{}));

  // The names, sorted bytewise, each once: the symbol table's in table
  // order, the sections', the fixed set and those of the symbols left out.
  // The symbol entries' offsets come first among the table's, the section
  // headers' next.
  const std::size_t entryCount = symbolTableSize(symbols, extensions);
  std::vector<std::uint32_t> nameOffsets;
  {
    // The views of section names point into the headers, so no header may be added or renamed
    // until the table is built. Symbol names, then section names, must come first, as offsets are
    // matched to them by position.
    std::vector<std::string_view> names = symbolTableNames(symbols, extensions);
    const std::array<std::string_view, 14> fixed{"",
                                                 symtabName,
                                                 strtabName,
                                                 rodataName,
                                                 relocationsName,
                                                 vendorInfoName,
                                                 vendorConfigName,
                                                 debugLineName,
                                                 debugInfoName,
                                                 debugAbbrevName,
                                                 debugAddrName,
                                                 debugRngListsName,
                                                 debugLocListsName,
                                                 debugFrameName};
    names.reserve(names.size() + headers.size() + fixed.size() + symbols.omitted.size());
    for (const auto& header : headers)
      names.emplace_back(header.sh_name);
    names.insert(names.end(), fixed.begin(), fixed.end());
    for (const common::Symbol& name : symbols.omitted)
      names.emplace_back(name.text());
    SortedStringTable table = sortedStringTable(names);
    // The header was made with empty contents, so its size must be set again along with the bytes.
    headers[1].sh_data = std::move(table.bytes);
    headers[1].sh_size = headers[1].sh_data.size();
    nameOffsets = std::move(table.offsets);
  }

  // Each entry is encoded as it is made: the table is never held whole. The
  // symbols go once it is encoded.
  SectionHeader<common::Bytes, common::Bytes>& symtab = headers.back();
  symtab.sh_data.reserve(entryCount * szSymbolTableEntry);
  forEachSymbolTableEntry(symbols, extensions, nameOffsets, [&](const ObjectSymbolEntry& entry) {
    putSymbol(parts.weakSymbols, put, symtab.sh_data, entry);
  });
  symtab.sh_size = symtab.sh_data.size();
  // For a symbol table, sh_info is the index of the first non-local entry. It must be computed
  // before the symbols are cleared below.
  symtab.sh_info = firstGlobalIndex(symbols, extensions);
  // This empties the caller's object as well, which is why objectCodePieces takes the diagnostics
  // out of it before the call.
  symbols = ObjectSymbols{};

  // Contents begin after the ELF header and all section headers. With the ELF32 sizes of 52 and 40
  // bytes, ten sections give 52 + 400 = 452.
  const std::uint64_t dataStart = szHeader + szSecHeader * headers.size();
  std::uint64_t offset = dataStart;
  headers[0].sh_offset = dataStart;
  // An empty section gets the same offset as the one after it, since it adds nothing.
  for (std::size_t i = 1; i < headers.size(); ++i) {
    headers[i].sh_offset = offset;
    offset += headers[i].sh_data.size();
  }
  // The sum is kept in 64 bits so that passing the 32-bit limit is noticed here instead of
  // wrapping in the headers.
  if (offset > std::numeric_limits<std::uint32_t>::max())
    common::fatalError(std::nullopt,
                       "object file too large for ELF32: " + std::to_string(offset) + " bytes");

  // Section headers directly follow the ELF header, so their offset is szHeader. The count fits 16
  // bits because of the maxSections check above.
  const Header header{ET_TYPE::ET_REL,
                      parts.machine,
                      elfVersion,
                      0,
                      0,
                      szHeader,
                      0,
                      static_cast<std::uint16_t>(szHeader),
                      0,
                      0,
                      static_cast<std::uint16_t>(szSecHeader),
                      static_cast<std::uint16_t>(headers.size()),
                      1};
  ObjectPieces pieces;
  pieces.reserve(headers.size());
  pieces.push_back(encodeHeader(parts.endian, header));
  for (std::size_t i = 0; i < headers.size(); ++i)
    pieces.front() += encodeSectionHeader(parts.endian, nameOffsets[entryCount + i], headers[i]);
  // Leaving out empty contents doesn't disturb the offsets, as they take no bytes.
  for (std::size_t i = 1; i < headers.size(); ++i)
    if (!headers[i].sh_data.empty())
      pieces.push_back(std::move(headers[i].sh_data));
  return pieces;
}

// Needs at least one piece, which assembleObject guarantees by always making the header piece.
common::Bytes joinedPieces(ObjectPieces pieces) {
  std::size_t size = 0;
  for (const common::Bytes& piece : pieces)
    size += piece.size();
  common::Bytes out = std::move(pieces.front());
  out.reserve(size);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    out += pieces[i];
    // Swapping with an empty value frees the piece's memory as soon as it is copied, so the object
    // isn't held twice in full.
    common::Bytes().swap(pieces[i]);
  }
  return out;
}

// The offsets in the headers are right only if the pieces go out in this order with nothing
// between them.
void writePieces(const common::ByteSink& sink, const ObjectPieces& pieces) {
  for (const common::Bytes& piece : pieces)
    sink(piece);
}

} // namespace vornale::file::elf
