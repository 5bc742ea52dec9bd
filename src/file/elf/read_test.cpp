// The ELF reader on hand-made files.

#include "file/elf/read.hpp"

#include "common/byte_reader.hpp"
#include "file/elf/common.hpp"
#include "file/elf/names.hpp"
#include "file/get.hpp"

#include <gtest/gtest.h>

namespace vornale::file::elf {
namespace {

using translator::clang::Arch;
using translator::clang::Endian;

// Little-endian words.
std::string le(std::uint64_t v, int width) {
  // Low byte first: le(0x4159, 2) gives 59 41.
  std::string out;
  for (int i = 0; i < width; ++i)
    out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  return out;
}

// Sixteen bytes: the magic, three settings and nine filler bytes. The filler is not zero, so these
// tests would fail if the reader insisted on zero padding. The magic is split into two literals
// because E is a hex digit and would otherwise be taken into the \x7f escape.
std::string ident(int fileClass = 1, int encoding = 1, int version = 1) {
  return std::string("\x7f"
                     "ELF",
                     4) +
         static_cast<char>(fileClass) + static_cast<char>(encoding) + static_cast<char>(version) +
         std::string(9, '\x55');
}

// One section to be laid out by File. The defaults of size and offset mean "use the real value"; a
// test overrides them to make the header disagree with the contents.
struct Sec {
  std::string name;
  std::uint32_t type;
  std::string data;
  std::uint32_t link = 0;
  std::uint32_t info = 0;
  std::uint32_t entsize = 0;
  std::uint32_t size = 0xFFFFFFFF; // the data's size unless given
  std::uint32_t offset = 0xFFFFFFFF;
};

// Builds a whole file from the listed sections. They are numbered from 2, after the two that
// bytes() adds, and link, info and the expected errors use those numbers.
struct File {
  std::uint16_t type = 1;
  std::uint16_t machine = 0x4159;
  std::uint16_t shstrndx = 1;
  std::vector<Sec> sections;

  // Header, section contents, then the section headers; section 0 is the
  // null section and section 1 the name table.
  std::string bytes() const {
    // Starts with a 0 byte so that name offset 0 is the empty name, which sections 0 and 1 use.
    std::string names(1, '\0');
    std::vector<std::uint32_t> nameAt;
    for (const auto& s : sections) {
      nameAt.push_back(static_cast<std::uint32_t>(names.size()));
      names += s.name + '\0';
    }
    // The name table is copied in here, so all names must have been added before this line.
    std::vector<Sec> all{{"", 0, ""}, {"", 3, names}};
    all.insert(all.end(), sections.begin(), sections.end());
    std::string body;
    std::vector<std::uint32_t> offsets;
    for (const auto& s : all) {
      // Contents start right after the header, which is 52 bytes: 16 of identification and 36 of
      // fields.
      offsets.push_back(static_cast<std::uint32_t>(52 + body.size()));
      body += s.data;
    }
    const auto shoff = static_cast<std::uint32_t>(52 + body.size());
    // There are no program headers: e_phoff and e_phnum are both 0. With one section "x" holding
    // "ab", the name table takes 3 bytes and the body 5, so the section headers start at 57.
    std::string out = ident() + le(type, 2) + le(machine, 2) + le(1, 4) + le(0, 4) + le(0, 4) +
                      le(shoff, 4) + le(0, 4) + le(52, 2) + le(32, 2) + le(0, 2) + le(40, 2) +
                      le(all.size(), 2) + le(shstrndx, 2) + body;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const auto& s = all[i];
      // Each header is ten words, 40 bytes. nameAt covers only the listed sections, hence the
      // shift by 2.
      out += le(i >= 2 ? nameAt[i - 2] : 0, 4) + le(s.type, 4) + le(0, 4) + le(0, 4) +
             le(s.offset != 0xFFFFFFFF ? s.offset : offsets[i], 4) +
             le(s.size != 0xFFFFFFFF ? s.size : s.data.size(), 4) + le(s.link, 4) + le(s.info, 4) +
             le(1, 4) + le(s.entsize, 4);
    }
    return out;
  }
};

// A 16-byte entry with size 0. The high four bits of info are the binding and the low four the
// type.
std::string symbol(std::uint32_t name, std::uint32_t value, std::uint8_t info,
                   std::uint16_t shndx) {
  return le(name, 4) + le(value, 4) + le(0, 4) + static_cast<char>(info) + '\0' + le(shndx, 2);
}

// A 12-byte entry: info is the symbol index times 256 plus the type, and a negative addend is
// stored in two's complement, -2 as FE FF FF FF.
std::string rela(std::uint32_t offset, std::uint32_t info, std::int32_t addend) {
  return le(offset, 4) + le(info, 4) + le(static_cast<std::uint32_t>(addend), 4);
}

// Success gives "(read)", so a table of cases can also list files that must be accepted.
std::string errorOf(const std::string& bytes, std::optional<translator::RelID> shadow = {}) {
  const auto r = readELF(Arch::ArchNut, shadow, std::nullopt, "f.o", bytes);
  return r ? "(read)" : r.error();
}

TEST(ReadELF, IdentificationAndHeaderFaultsAreErrorsNamingTheFile) {
  // Longer than the 36 bytes the reader takes after the identification. The zeros give no program
  // or section headers.
  const std::string header = le(1, 2) + le(0x4159, 2) + std::string(48, '\0');
  // Several cases hold two faults and fix which is reported first: the class before the encoding,
  // the encoding before the version, and a truncated header before a wrong architecture.
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"", "f.o: not enough bytes"},
      {std::string(15, 'x'), "f.o: not enough bytes"},
      {"\x7f"
       "ELG" +
           ident().substr(4) + header,
       "f.o: not an ELF file"},
      {ident(2) + header, "f.o: expecting 32 bit ELF"},
      {ident(0) + header, "f.o: expecting 32 bit ELF"},
      {ident(3, 0) + header, "f.o: expecting 32 bit ELF"},
      {ident(1, 0) + header, "f.o: undefined ELF encoding"},
      {ident(1, 3, 0) + header, "f.o: undefined ELF encoding"},
      {ident(1, 1, 0) + header, "f.o: incorrect ELF file version"},
      {ident() + le(1, 2) + le(0x4158, 2) + std::string(48, '\0'),
       "f.o: object file has wrong architecture"},
      {ident() + le(1, 2) + le(0x4158, 2) + std::string(20, '\0'), "f.o: not enough bytes"},
      {ident() + le(1, 2) + le(0, 2) + std::string(48, '\0'),
       "f.o: object file has wrong architecture"},
      {ident() + le(5, 2) + le(0x4159, 2) + std::string(48, '\0'), "f.o: unknown ELF file type 5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf(c.bytes), c.error) << c.error;
}

TEST(ReadELF, HeaderWithoutTablesReadsWithNothingInIt) {
  // e_phoff and e_shoff point nowhere, but there are no entries.
  const std::string bytes = ident() + le(2, 2) + le(0x4159, 2) + le(1, 4) + le(0x100, 4) +
                            le(0xFFFFFF, 4) + le(0xFFFFFF, 4) + std::string(20, '\0');
  // The final 20 zeros of the input cover the flags, the sizes and both counts, so neither table
  // has an entry to look for.
  const auto r = readELF(Arch::ArchNut, std::nullopt, "origin", "f.o", bytes);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->ec_header.e_type, ET_TYPE::ET_EXEC);
  EXPECT_EQ(r->ec_header.e_entry, 0x100u);
  EXPECT_TRUE(r->ec_segments.empty());
  EXPECT_TRUE(r->ec_sectionsByType.empty());
  EXPECT_EQ(r->ec_origin, "origin");
}

TEST(ReadELF, MalformedTablesAreErrorsNamingTheFile) {
  const auto symtab = [](std::string data, std::uint32_t entsize) {
    return Sec{".symtab", 2, std::move(data), 1, 0, entsize};
  };
  File shortTable;
  shortTable.sections = {{"x", 1, "ab"}};
  std::string cut = shortTable.bytes();
  // The section headers come last in the file, so this takes one byte from the last of them.
  cut.resize(cut.size() - 1);
  File pastEnd;
  // The offset is the real one, but 0x10000 bytes from there go past the end.
  pastEnd.sections = {{"x", 1, "ab", 0, 0, 0, 0x10000}};
  File wraps;
  // In 32 bits 0xFFFFFFF8 + 0x10 would wrap round to 8 and seem to fit; the reader must not be
  // misled by that.
  wraps.sections = {{"x", 1, "ab", 0, 0, 0, 0x10, 0xFFFFFFF8}};
  File names;
  // Only the null section and the name table exist, so 2 would already be too high.
  names.shstrndx = 3;
  File entsize0;
  entsize0.sections = {symtab(symbol(0, 0, 0, 0), 0)};
  File tooMany;
  // 0x10000 bytes with entry size 1 promise 65536 symbols, one more than allowed. The count is
  // reported before the missing bytes are.
  tooMany.sections = {symtab(std::string(0x10000, '\0'), 1)};
  File shortSymbols;
  shortSymbols.sections = {symtab(std::string(20, '\0'), 4)};
  File binding;
  // The first entry is valid, so the error comes from the second, whose info 0x30 has binding 3.
  binding.sections = {symtab(symbol(0, 0, 0, 0) + symbol(0, 0, 0x30, 2), 16)};
  File badIndex;
  // Info 0x201 asks for symbol 2, but the table holds only 0 and 1.
  badIndex.sections = {symtab(symbol(0, 0, 0, 0) + symbol(0, 0, 0x10, 2), 16),
                       {".rela", 4, rela(0, 0x201, 0), 2, 4}};
  File noSymtab;
  // Link 1 is the name table, so no symbol table is found under that number.
  noSymtab.sections = {{".rela", 4, rela(0, 0x001, 0), 1, 4}};
  File shortRela;
  // 11 bytes hold no whole relocation, so nothing is read from them and the file is accepted.
  shortRela.sections = {symtab(symbol(0, 0, 0, 0), 16), {".rela", 4, std::string(11, '\0'), 2, 4}};

  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {cut, "f.o: not enough bytes"},
      {pastEnd.bytes(), "f.o: section 2 lies outside the file"},
      {wraps.bytes(), "f.o: section 2 lies outside the file"},
      {names.bytes(), "f.o: section-name table index 3 is not below the 2 sections"},
      {entsize0.bytes(), "f.o: symbol table 2 has entry size 0"},
      {tooMany.bytes(), "f.o: symbol table 2 has 65536 entries; at most 65535 can be numbered"},
      {shortSymbols.bytes(), "f.o: reading symbol table: not enough bytes"},
      {binding.bytes(), "f.o: unhandled symtab binding: 3"},
      {badIndex.bytes(), "f.o: incorrect symbol table index"},
      {noSymtab.bytes(), "f.o: incorrect symbol table index"},
      {shortRela.bytes(), "(read)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf(c.bytes), c.error) << c.error;
}

TEST(ReadELF, SymbolsSplitIntoDefinitionsAndReferencesByName) {
  File f;
  // The name table is "\0a\0.symtab\0": "ab" at 8, "b" at 9, "tab" at 7.
  f.sections = {{"a", 1, "code"},
                {".symtab", 2,
                 symbol(0, 0, 0, 0) + symbol(8, 4, 0x12, 2) + symbol(9, 5, 0x05, 0xFFF1) +
                     symbol(8, 6, 0x10, 3) + symbol(500, 1, 0x20, 0) + symbol(7, 2, 0x10, 0xFFF2),
                 1, 0, 16}};
  // Entries 0 and 4 are undefined and nameless, the latter because offset 500 is outside the name
  // table, so they share one reference. The other four define "ab" twice, "b" and "tab", which
  // leaves three definitions.
  const auto r = readELF(Arch::ArchNut, std::nullopt, std::nullopt, "f.o", f.bytes());
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->ec_sectionsByType.at(1).size(), 1u);
  EXPECT_EQ(r->ec_sectionsByType.at(1)[0].first, 2);
  EXPECT_EQ(r->ec_sectionsByType.at(1)[0].second.sh_name, "a");
  EXPECT_EQ(r->ec_sectionsByType.at(1)[0].second.sh_data, "code");
  EXPECT_EQ(r->ec_strfun(1), "a");
  EXPECT_EQ(r->ec_strfun(8), "ab");
  // The table is 11 bytes long, so 11 is the first offset outside it.
  EXPECT_EQ(r->ec_strfun(11), "");

  const std::string special(relocSpecialSymbol);
  ASSERT_EQ(r->ec_refs.size(), 1u);
  EXPECT_EQ(r->ec_refs.at(special).st_value, 0u); // the null symbol comes first
  ASSERT_EQ(r->ec_defs.size(), 3u);
  const auto& ab = r->ec_defs.at("ab");
  EXPECT_EQ(ab.st_value, 4u); // the earlier of two entries of one name
  EXPECT_EQ(ab.st_bind, translator::SymbolBinding{translator::Public{}});
  EXPECT_EQ(ab.st_type, translator::SymbolType{translator::SymFunc{}});
  EXPECT_EQ(ab.st_shndx, SectionIndex{SectionIndexNumber{2}});
  EXPECT_EQ(ab.st_filepath, "f.o");
  const auto& b = r->ec_defs.at("b");
  EXPECT_EQ(b.st_bind, translator::SymbolBinding{translator::Local{}});
  // Info 0x05 is binding 0 and type 5, a type without a case of its own.
  EXPECT_EQ(b.st_type, translator::SymbolType{translator::SymbolBucket{5}});
  // 0xFFF1 and 0xFFF2 are the reserved ELF indexes for absolute and common symbols, not numbers of
  // real sections.
  EXPECT_EQ(b.st_shndx, absoluteSI);
  EXPECT_EQ(r->ec_defs.at("tab").st_shndx, commonSI);
}

TEST(ReadELF, RelocationsCarryTheirSymbolAndSplitOffShadows) {
  File f;
  // The sections are numbered "a" 2, ".symtab" 3, ".r1" 4 and ".r2" 5, so both relocation sections
  // link to 3 and apply to 2. Symbol 1 is "a" and symbol 2 is "ab".
  const std::string symbols = symbol(0, 0, 0, 0) + symbol(1, 4, 0x10, 2) + symbol(8, 5, 0x10, 2);
  // 26 bytes: two whole entries, the rest ignored.
  const std::string first = rela(2, 0x103, -2) + rela(4, 0x201, 7) + "xy";
  const std::string second = rela(6, 0x103, 0) + rela(8, 0x201, 1);
  f.sections = {{"a", 1, "code"},
                {".symtab", 2, symbols, 1, 0, 16},
                {".r1", 4, first, 3, 2},
                {".r2", 4, second, 3, 2}};
  // Each relocation has an offset of its own, so the list of offsets shows both which ones arrived
  // and in what order.
  const auto offsets = [](const auto& list) {
    std::vector<std::uint64_t> out;
    for (const auto& r : list)
      out.push_back(r.r_offset);
    return out;
  };
  const auto plain = readELF(Arch::ArchNut, std::nullopt, std::nullopt, "f.o", f.bytes());
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_TRUE(plain->ec_shadows.empty());
  const auto& all = plain->ec_relocations.at(2);
  EXPECT_EQ(offsets(all), (std::vector<std::uint64_t>{2, 4, 6, 8}));
  EXPECT_EQ(all[0].r_addend, -2);
  EXPECT_EQ(all[0].r_reloc_type, translator::RelID{3});
  EXPECT_EQ(all[0].r_symtab_index.st_name, "a");
  EXPECT_EQ(all[1].r_symtab_index.st_name, "ab");

  // Info 0x103 is type 3 and goes to the shadows; 0x201 is type 1 and goes to the others.
  const auto split = readELF(Arch::ArchNut, translator::RelID{3}, std::nullopt, "f.o", f.bytes());
  ASSERT_TRUE(split) << split.error();
  // The later section's relocations come first.
  EXPECT_EQ(offsets(split->ec_shadows.at(2)), (std::vector<std::uint64_t>{6, 2}));
  EXPECT_EQ(offsets(split->ec_relocations.at(2)), (std::vector<std::uint64_t>{8, 4}));
}

TEST(ELFCommon, MachineCodesAndTwentyFourBitWords) {
  EXPECT_EQ(decodeArch(0x4159), Arch::ArchNut);
  EXPECT_EQ(decodeArch(0), std::nullopt);
  EXPECT_EQ(decodeArch(3), std::nullopt);
  // The fourth byte must not affect the result.
  EXPECT_EQ(word24le("\x01\x02\x03\x04"), 0x030201u);
  EXPECT_EQ(word24be("\x01\x02\x03\x04"), 0x010203u);
  common::ByteReader three("\x01\x02\x03");
  EXPECT_EQ(getWord24le(three), 0x030201u);
  EXPECT_TRUE(three.isEmpty());
  // The message has no path here because readELF is what adds it.
  EXPECT_EQ(common::runByteReader("\x01\x02", [](auto& in) { return getWord24be(in); }).error(),
            "not enough bytes");
  const auto big = common::runByteReader(ident(1, 2), [](auto& in) { return getIdentifier(in); });
  ASSERT_TRUE(big);
  EXPECT_EQ(big->endian, Endian::BigEndian);
}

} // namespace
} // namespace vornale::file::elf
