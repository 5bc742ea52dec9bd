/*
 * Turns the bytes of an ELF32 file into an ELFContents that holds its own copies of them.
 * getHeaderAndSections drives the steps: one reader passes through the identification and header,
 * then each table is read at its absolute offset in the file. Section names must be known before
 * the sections are grouped by type, and the symbol tables must be read before the relocations that
 * copy symbols out of them. The helpers report malformed input through fail, and readELF returns
 * it as an error text with the path in front.
 */
#include "file/elf/read.hpp"

#include "common/byte_reader.hpp"
#include "common/file_io.hpp"
#include "file/elf/common.hpp"
#include "file/elf/names.hpp"

#include <limits>

namespace vornale::file::elf {

namespace {

using common::ByteReader;
using Symbols = std::vector<ReadSymbol<SectionIndex>>;

constexpr std::uint64_t programHeaderSize = 32;
constexpr std::uint64_t sectionHeaderSize = 40;
// The bytes symbolTable consumes per entry: three words, two single bytes and a half, 12 + 2 + 2.
constexpr std::uint64_t symbolEntrySize = 16;
constexpr std::uint64_t maxSymbols = 0xFFFF;

// Being noreturn lets functions such as binding end in a call to it without returning a value.
[[noreturn]] void fail(const std::string& message) { ByteReader::fail(message); }

// The multi-byte field readers of the file's byte order.
struct Fields {
  bool bigEndian;
  std::uint16_t half(ByteReader& in) const {
    return static_cast<std::uint16_t>(in.getWord(2, bigEndian));
  }
  std::uint32_t word(ByteReader& in) const {
    return static_cast<std::uint32_t>(in.getWord(4, bigEndian));
  }
};

// The bytes of a section or segment; one that reaches past the end of the
// file (or of 32-bit offsets) is an error, never cut short.
std::string slice(std::string_view file, std::uint64_t offset, std::uint64_t size,
                  const std::string& what) {
  // An empty range is accepted before its offset is looked at, so a header with size 0 may carry
  // any offset.
  if (size == 0)
    return {};
  // The offset is compared first so that the subtraction cannot wrap. In a file of 100 bytes,
  // offset 90 with size 20 fails because 20 > 10.
  if (offset > file.size() || size > file.size() - offset ||
      offset + size > std::numeric_limits<std::uint32_t>::max())
    fail(what + " lies outside the file");
  return std::string(file.substr(offset, size));
}

// n entries of one layout from the offset on; "not enough bytes" when the
// file ends first.
template <typename Entry>
std::vector<Entry> table(std::string_view file, std::uint64_t offset, std::uint64_t n,
                         const auto& entry) {
  std::vector<Entry> out;
  if (n == 0)
    return out;
  // substr throws its own exception for an offset past the end, so the reader gets an empty view
  // in that case and the check below reports the error.
  ByteReader in(offset <= file.size() ? file.substr(offset) : std::string_view{});
  if (offset > file.size())
    fail("not enough bytes");
  // No reservation: a count from the file may promise more than it holds.
  for (std::uint64_t i = 0; i < n; ++i)
    out.push_back(entry(in));
  return out;
}

Header header(const Fields& f, ByteReader& in) {
  const std::uint16_t type = f.half(in);
  Header h{};
  h.e_machine = f.half(in);
  h.e_version = f.word(in);
  h.e_entry = f.word(in);
  h.e_phoff = f.word(in);
  h.e_shoff = f.word(in);
  h.e_flags = f.word(in);
  h.e_ehsize = f.half(in);
  h.e_phentsize = f.half(in);
  h.e_phnum = f.half(in);
  h.e_shentsize = f.half(in);
  h.e_shnum = f.half(in);
  h.e_shstrndx = f.half(in);
  // Checked only after the last field is read, so a truncated header is reported as too short
  // whatever its type says.
  if (type > 4)
    fail("unknown ELF file type " + std::to_string(type));
  h.e_type = static_cast<ET_TYPE>(type);
  return h;
}

std::vector<Segment> segments(const Fields& f, std::string_view file, const Header& h) {
  // Counts entries as they are read, only to name the segment in an error. The callback therefore
  // has to run in table order.
  std::uint64_t number = 0;
  return table<Segment>(file, h.e_phoff, h.e_phnum, [&](ByteReader& in) {
    Segment s{};
    s.p_type = f.word(in);
    s.p_offset = f.word(in);
    s.p_vaddr = f.word(in);
    s.p_paddr = f.word(in);
    s.p_filesz = f.word(in);
    s.p_memsz = f.word(in);
    s.p_flags = f.word(in);
    s.p_align = f.word(in);
    s.p_contents = slice(file, s.p_offset, s.p_filesz, "segment " + std::to_string(number++));
    return s;
  });
}

// Keeps just the three flags listed and drops other bits: 6 gives SHF_ALLOC and SHF_EXECINSTR.
std::vector<SectionAttributeFlags> flags(std::uint32_t bits) {
  using enum SectionAttributeFlags;
  std::vector<SectionAttributeFlags> out;
  for (const auto& [bit, flag] : {std::pair{1u, SHF_WRITE}, {2u, SHF_ALLOC}, {4u, SHF_EXECINSTR}})
    if (bits & bit)
      out.push_back(flag);
  return out;
}

// Section headers with their string-table offsets in sh_name.
std::vector<SectionHeader<std::uint32_t, std::string>>
sectionHeaders(const Fields& f, std::string_view file, const Header& h) {
  std::uint64_t number = 0;
  return table<SectionHeader<std::uint32_t, std::string>>(
      file, h.e_shoff, h.e_shnum, [&](ByteReader& in) {
        SectionHeader<std::uint32_t, std::string> s{};
        s.sh_name = f.word(in);
        s.sh_type = elfSectionTypeFromCode(f.word(in));
        s.sh_flags = flags(f.word(in));
        s.sh_addr = f.word(in);
        s.sh_offset = f.word(in);
        s.sh_size = f.word(in);
        s.sh_link = f.word(in);
        s.sh_info = f.word(in);
        const std::uint32_t align = f.word(in);
        // ELF uses both 0 and 1 for "no constraint", so both become noAlign.
        s.sh_addralign = align <= 1 ? translator::noAlign : translator::Alignment{align};
        s.sh_entsize = f.word(in);
        // A NOBITS section takes no room in the file, so its size may exceed the file's. Its
        // sh_data stays empty while sh_size keeps the stated size.
        if (s.sh_type != ELFSectionType::SHT_NOBITS)
          s.sh_data = slice(file, s.sh_offset, s.sh_size, "section " + std::to_string(number));
        ++number;
        return s;
      });
}

SectionNameTable nameTable(const std::vector<SectionHeader<std::uint32_t, std::string>>& sections,
                           const Header& h) {
  // Without sections the index in the header is not checked, as there is nothing it could select.
  if (sections.empty())
    return {};
  if (h.e_shstrndx >= sections.size())
    fail("section-name table index " + std::to_string(h.e_shstrndx) + " is not below the " +
         std::to_string(sections.size()) + " sections");
  return {sections[h.e_shstrndx].sh_data};
}

translator::SymbolBinding binding(std::uint8_t value) {
  switch (value) {
  case 0: return translator::Local{};
  case 1: return translator::Public{};
  case 2: return translator::Weak{};
  default: fail("unhandled symtab binding: " + std::to_string(value));
  }
}

// Unlike binding, this accepts every value: a type without a case of its own keeps its number in a
// SymbolBucket.
std::optional<translator::SymbolType> symbolType(std::uint8_t value) {
  switch (value) {
  case 0: return std::nullopt;
  case 1: return translator::SymObject{};
  case 2: return translator::SymFunc{};
  case 3: return translator::SymSection{};
  default: return translator::SymbolBucket{value};
  }
}

// Reads one symbol table in file order, so that a relocation's symbol index is also the index into
// the result. Names are looked up in the section-name table that is passed in.
Symbols symbolTable(const Fields& f, const SectionNameTable& names, const std::string& path,
                    std::int64_t number, const NamedSectionHeader& h) {
  const std::string which = "symbol table " + std::to_string(number);
  if (h.sh_entsize == 0)
    fail(which + " has entry size 0");
  // The count follows the entry size stated in the header, but the loop consumes symbolEntrySize
  // bytes per entry. With size 20 and entry size 4 there are 5 entries, which need 80 bytes, and
  // the check below rejects them.
  const std::uint64_t n = h.sh_size / h.sh_entsize;
  // Tested before the multiplication below, which keeps that product small, and before memory is
  // reserved.
  if (n > maxSymbols)
    fail(which + " has " + std::to_string(n) + " entries; at most " + std::to_string(maxSymbols) +
         " can be numbered");
  if (n * symbolEntrySize > h.sh_data.size())
    fail("reading symbol table: not enough bytes");
  ByteReader in(h.sh_data);
  Symbols out;
  out.reserve(n); // n entries fit in the section's bytes
  for (std::uint64_t i = 0; i < n; ++i) {
    ReadSymbol<SectionIndex> s;
    s.st_name = names(f.word(in));
    // Covers both a name that is empty in the table and an offset outside it. Such symbols all
    // share this one name afterwards.
    if (s.st_name.empty())
      s.st_name = relocSpecialSymbol;
    s.st_value = f.word(in);
    s.st_size = f.word(in);
    // The high four bits are the binding and the low four the type: 0x12 is binding 1 (Public) and
    // type 2 (SymFunc). The byte that follows is skipped and not kept.
    const std::uint8_t info = in.getWord8();
    in.skip(1);
    s.st_shndx = SectionIndexNumber{f.half(in)};
    s.st_bind = binding(info >> 4);
    s.st_type = symbolType(info & 0xF);
    s.st_filepath = path;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<ReadRelocation<SectionIndex>>
relocationSection(const Fields& f, const std::map<std::int64_t, Symbols>& symbolTables,
                  const NamedSectionHeader& h) {
  // Rounds down, so trailing bytes that do not fill a whole entry are ignored.
  const std::uint64_t n = h.sh_size / szRela;
  return table<ReadRelocation<SectionIndex>>(h.sh_data, 0, n, [&](ByteReader& in) {
    const std::uint64_t offset = f.word(in);
    const std::uint32_t info = f.word(in);
    const auto addend = static_cast<std::int32_t>(f.word(in));
    // sh_link is the section number of the symbol table to use. It is looked up per entry, so a
    // section without entries passes even if the link is wrong.
    const auto symbols = symbolTables.find(h.sh_link);
    // The upper 24 bits are the symbol index and the low 8 the relocation type: 0x103 is symbol 1,
    // type 3.
    const std::uint32_t index = info >> 8;
    if (symbols == symbolTables.end() || index >= symbols->second.size())
      fail("incorrect symbol table index");
    return ReadRelocation<SectionIndex>{offset, symbols->second[index],
                                        translator::RelID{static_cast<std::uint8_t>(info)}, addend};
  });
}

ELFContents<SectionIndex> getHeaderAndSections(translator::clang::Arch arch,
                                               std::optional<translator::RelID> shadowRelID,
                                               const std::string& path, std::string_view file,
                                               ByteReader& in) {
  const Fields f{getIdentifier(in).endian == translator::clang::Endian::BigEndian};
  ELFContents<SectionIndex> out;
  out.ec_header = header(f, in);
  // Rejects a foreign file before its tables are read, so this error comes ahead of any about
  // segments or sections.
  if (decodeArch(out.ec_header.e_machine) != arch)
    fail("object file has wrong architecture");
  out.ec_segments = segments(f, file, out.ec_header);
  auto sections = sectionHeaders(f, file, out.ec_header);
  // Copies the table's bytes, so it has to run before the loop below moves each section's data
  // away.
  out.ec_strfun = nameTable(sections, out.ec_header);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    auto& s = sections[i];
    out.ec_sectionsByType[elfSectionTypeCode(s.sh_type)].emplace_back(
        static_cast<std::int64_t>(i),
        NamedSectionHeader{out.ec_strfun(s.sh_name), s.sh_type, std::move(s.sh_flags), s.sh_addr,
                           s.sh_offset, s.sh_size, s.sh_link, s.sh_info, s.sh_addralign,
                           s.sh_entsize, std::move(s.sh_data)});
  }

  std::map<std::int64_t, Symbols> symbolTables;
  // 2 is the ELF type code of a symbol table (SHT_SYMTAB). All of them are read before any
  // relocation section, whatever their order in the file.
  if (const auto tables = out.ec_sectionsByType.find(2); tables != out.ec_sectionsByType.end())
    for (const auto& [number, h] : tables->second) {
      auto& symbols = symbolTables[number] = symbolTable(f, out.ec_strfun, path, number, h);
      for (const auto& s : symbols) {
        // For references the first symbol of a name is kept and later ones are dropped. For
        // definitions try_emplace also keeps the first, and its false result sends the later ones
        // to ec_sameNamedDefs.
        if (s.st_shndx == undefSI)
          out.ec_refs.try_emplace(s.st_name, s);
        else if (!out.ec_defs.try_emplace(s.st_name, s).second)
          out.ec_sameNamedDefs.push_back(s);
      }
    }

  // 4 is the ELF type code of relocations with addends (SHT_RELA). Their sh_info is the number of
  // the section they apply to.
  if (const auto relas = out.ec_sectionsByType.find(4); relas != out.ec_sectionsByType.end())
    for (const auto& [number, h] : relas->second) {
      auto list = relocationSection(f, symbolTables, h);
      const std::int64_t target = h.sh_info;
      // Without a shadow type the sections are appended in file order and ec_shadows stays empty.
      if (!shadowRelID) {
        auto& into = out.ec_relocations[target];
        into.insert(into.end(), list.begin(), list.end());
        continue;
      }
      std::vector<ReadRelocation<SectionIndex>> shadows;
      std::vector<ReadRelocation<SectionIndex>> others;
      for (auto& r : list)
        (r.r_reloc_type == *shadowRelID ? shadows : others).push_back(std::move(r));
      // A later section's relocations come before those already gathered.
      auto& intoShadows = out.ec_shadows[target];
      // Order within one section is kept; only whole sections are put in front. Both maps get an
      // entry for the target even when one of the lists is empty.
      intoShadows.insert(intoShadows.begin(), shadows.begin(), shadows.end());
      auto& intoOthers = out.ec_relocations[target];
      intoOthers.insert(intoOthers.begin(), others.begin(), others.end());
    }
  out.ec_contents = std::string(file);
  return out;
}

} // namespace

// An offset may point into the middle of a name: in "\0a\0.symtab\0", 8 gives "ab".
std::string SectionNameTable::operator()(std::uint32_t offset) const {
  if (offset >= bytes.size())
    return {};
  const auto end = bytes.find('\0', offset);
  return bytes.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
}

std::expected<ELFContents<SectionIndex>, std::string>
readELF(translator::clang::Arch arch, std::optional<translator::RelID> shadowRelID,
        std::optional<std::string> origin, const std::string& path, std::string_view bytes) {
  auto result = common::runByteReader(bytes, [&](ByteReader& in) {
    return getHeaderAndSections(arch, shadowRelID, path, bytes, in);
  });
  if (!result)
    return std::unexpected(path + ": " + result.error());
  // Set only on success; an error carries no origin.
  result->ec_origin = std::move(origin);
  return std::move(*result);
}

std::expected<ELFContents<SectionIndex>, std::string>
readELFFile(translator::clang::Arch arch, std::optional<translator::RelID> shadowRelID,
            const std::string& path) {
  // The file's bytes need to last only for this call, because the result keeps its own copy.
  return readELF(arch, shadowRelID, std::nullopt, path, common::readFileBytes(path));
}

} // namespace vornale::file::elf
