#include "file/elf/data.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "file/elf/names.hpp"

#include <limits>

namespace vornale::file::elf {

namespace {

using enum ELFSectionType;

// Both directions of the section-type codes; SHT_NULL is the default of
// both, so it has no row.
const TagTables<ELFSectionType>& sectionTypeTables() {
  static const auto tables = tagTables<ELFSectionType>({
      {SHT_PROGBITS, 1},
      {SHT_SYMTAB, 2},
      {SHT_STRTAB, 3},
      {SHT_RELA, 4},
      {SHT_HASH, 5},
      {SHT_DYNAMIC, 6},
      {SHT_NOTE, 7},
      {SHT_NOBITS, 8},
      {SHT_REL, 9},
      {SHT_SHLIB, 10},
      {SHT_DYNSYM, 11},
      {SHT_VENDOR_INFO, 0x8000000A},
      {SHT_VENDOR_CONFIG_INFO, 0x8000000B},
  });
  return tables;
}

std::uint16_t plainNumber(const SectionIndex& index, std::string_view operation) {
  if (const auto* plain = std::get_if<SectionIndexNumber>(&index))
    return plain->number;
  common::internalError(std::string(operation) + ": not defined on an initializer section index");
}

} // namespace

std::uint32_t elfSectionTypeCode(ELFSectionType type) {
  const auto& table = sectionTypeTables().toCode;
  const auto it = table.find(type);
  return it == table.end() ? 0 : static_cast<std::uint32_t>(it->second);
}

ELFSectionType elfSectionTypeFromCode(std::uint32_t code) {
  const auto& table = sectionTypeTables().fromCode;
  const auto it = table.find(code);
  return it == table.end() ? SHT_NULL : it->second;
}

ELFSectionType succELFSectionType(ELFSectionType type) {
  return elfSectionTypeFromCode(elfSectionTypeCode(type) + 1);
}

ELFSectionType predELFSectionType(ELFSectionType type) {
  return elfSectionTypeFromCode(elfSectionTypeCode(type) - 1);
}

std::uint32_t unSymbolIdent(std::uint32_t locals, const SymbolIdent& ident) {
  return std::visit(common::overloaded{
                        [](SymbolLocal n) { return n.number; },
                        [locals](SymbolGlobal n) { return n.number + locals; },
                    },
                    ident);
}

std::uint16_t unSectionIndex(const SectionIndex& index) {
  return std::visit(common::overloaded{
                        [](SectionIndexNumber n) { return n.number; },
                        [](SectionIndexInitializer) { return initializerSectionNumber; },
                    },
                    index);
}

bool relocSectionIndex(const SectionIndex& index) {
  const auto* plain = std::get_if<SectionIndexNumber>(&index);
  return plain != nullptr && plain->number > 0 && plain->number < 0xFFF1;
}

std::vector<SectionIndex> indexRange(const SectionIndex& lo, const SectionIndex& hi) {
  const std::uint16_t l = plainNumber(lo, "range");
  const std::uint16_t h = plainNumber(hi, "range");
  std::vector<SectionIndex> out;
  for (std::uint32_t n = l; n <= h; ++n)
    out.emplace_back(SectionIndexNumber{static_cast<std::uint16_t>(n)});
  return out;
}

std::int64_t rangeIndex(const SectionIndex& lo, const SectionIndex& hi, const SectionIndex& i) {
  const std::uint16_t l = plainNumber(lo, "index");
  plainNumber(hi, "index");
  return static_cast<std::uint16_t>(plainNumber(i, "index") - l);
}

bool inRange(const SectionIndex& lo, const SectionIndex& hi, const SectionIndex& i) {
  const std::uint16_t n = plainNumber(i, "inRange");
  return plainNumber(lo, "inRange") <= n && n <= plainNumber(hi, "inRange");
}

std::vector<TUIndex> indexRange(TUIndex lo, TUIndex hi) {
  std::vector<TUIndex> out;
  for (std::int64_t n = lo.unTUIndex; n <= hi.unTUIndex; ++n) {
    out.push_back(TUIndex{n});
    if (n == std::numeric_limits<std::int64_t>::max())
      break;
  }
  return out;
}

std::int64_t rangeIndex(TUIndex lo, TUIndex, TUIndex i) { return i.unTUIndex - lo.unTUIndex; }

bool inRange(TUIndex lo, TUIndex hi, TUIndex i) {
  return lo.unTUIndex <= i.unTUIndex && i.unTUIndex <= hi.unTUIndex;
}

std::vector<SectionIndexPlus> indexRange(const SectionIndexPlus& lo, const SectionIndexPlus& hi) {
  std::vector<SectionIndexPlus> out;
  const auto sections = indexRange(lo.sip_index, hi.sip_index);
  for (const TUIndex unit : indexRange(lo.sip_tuIndex, hi.sip_tuIndex))
    for (const SectionIndex& section : sections)
      out.push_back(SectionIndexPlus{unit, section});
  return out;
}

std::int64_t rangeIndex(const SectionIndexPlus& lo, const SectionIndexPlus& hi,
                        const SectionIndexPlus& i) {
  const auto width = static_cast<std::int64_t>(indexRange(lo.sip_index, hi.sip_index).size());
  return rangeIndex(lo.sip_tuIndex, hi.sip_tuIndex, i.sip_tuIndex) * width +
         rangeIndex(lo.sip_index, hi.sip_index, i.sip_index);
}

bool inRange(const SectionIndexPlus& lo, const SectionIndexPlus& hi, const SectionIndexPlus& i) {
  return inRange(lo.sip_tuIndex, hi.sip_tuIndex, i.sip_tuIndex) &&
         inRange(lo.sip_index, hi.sip_index, i.sip_index);
}

std::optional<common::SectionType> sectionType(ELFSectionType type,
                                               const std::vector<SectionAttributeFlags>& flags) {
  using common::SectionType;
  using enum SectionAttributeFlags;
  if (type == SHT_PROGBITS) {
    if (hasFlag(flags, SHF_EXECINSTR))
      return SectionType::TEXT;
    return hasFlag(flags, SHF_WRITE) ? SectionType::DATA : SectionType::RODATA;
  }
  if (type == SHT_NOBITS && hasFlag(flags, SHF_WRITE))
    return SectionType::BSS;
  return std::nullopt;
}

void showsPrec(std::string& out, int prec, const SectionIndexNumber& v) {
  common::showConstructor(out, prec, "SectionIndex", v.number);
}

void showsPrec(std::string& out, int prec, const SectionIndexInitializer& v) {
  common::showConstructor(out, prec, "SectionIndexInitializer", v.number);
}

void showsPrec(std::string& out, int prec, const SectionIndex& v) {
  std::visit([&](const auto& alternative) { showsPrec(out, prec, alternative); }, v);
}

void showsPrec(std::string& out, int prec, const TUIndex& v) {
  common::showRecord(out, prec, "TUIndex", common::field("unTUIndex", v.unTUIndex));
}

void showsPrec(std::string& out, int prec, const SectionIndexPlus& v) {
  common::showRecord(out, prec, "SectionIndexPlus", common::field("sip_tuIndex", v.sip_tuIndex),
                     common::field("sip_index", v.sip_index));
}

} // namespace vornale::file::elf
