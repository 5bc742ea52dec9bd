/*
 * Decodes the bytes of an ar library into numbered members and a symbol index. decodeArchive runs
 * readMembers, whose loop has readMember take one header and body at a time; Acc and the current
 * long-name table carry the state between those calls. Symbol tables hold header offsets, possibly
 * of members still to come, so they stay pending until the loop ends and resolveSymbols swaps them
 * for member numbers. Failures raised through ByteReader::fail surface as the error text of
 * decodeArchive, with the path in front.
 */
#include "file/archive.hpp"

#include "common/file_io.hpp"
#include "common/utf8.hpp"
#include "common/util.hpp"

namespace vornale::file {

using common::ByteReader;

namespace {

constexpr std::string_view magic = "!<arch>\n";
constexpr std::size_t nameWidth = 16;
// Passed over unread. With the name, the size and the two-byte end marker the header comes to 16 +
// 32 + 10 + 2 = 60 bytes.
constexpr std::int64_t skippedWidth = 32;
constexpr std::size_t sizeWidth = 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of the text (0 without a digit). The
// header fields hold at most 16 digits, so the value cannot overflow.
std::uint64_t leadingNumber(std::string_view text) {
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!isDigit(c))
      break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::string longName(std::string_view longNames, std::uint64_t offset) {
  if (offset >= longNames.size())
    return {};
  // The name ends before the first slash; without one, find gives npos and the rest of the table
  // is taken.
  const std::string_view rest = longNames.substr(static_cast<std::size_t>(offset));
  return common::wellFormedUtf8(rest.substr(0, rest.find('/')));
}

// A BSD name field: "#1/" and the length of the name stored in the data.
std::optional<std::uint64_t> bsdNameLength(std::string_view field) {
  if (!field.starts_with("#1/") || field.size() < 4 || !isDigit(field[3]))
    return std::nullopt;
  return leadingNumber(field.substr(3));
}

void readMember(ByteReader& in, Acc& acc, Bytes& longNames) {
  const std::uint64_t header = in.bytesRead();
  // The name is classified before the size and end marker are read, so a refused name is reported
  // even when the header is cut short.
  const FileObject kind =
      classifyMemberName(common::wellFormedUtf8(in.getBytes(nameWidth)), longNames);
  in.skip(skippedWidth);
  const std::uint64_t size = memberSize(in.getBytes(sizeWidth));
  const std::uint64_t marker = in.bytesRead();
  const Bytes end = in.getBytes(2);
  if (end != "`\n")
    ByteReader::fail("incorrect end marker of header at: " + std::to_string(marker));
  // Checked before the body is decoded, since readSymbolTable measures its count against size
  // alone.
  if (size > in.remaining())
    ByteReader::fail("not enough bytes");
  // Both maps get the same number, and only regular members use one up.
  const auto addFile = [&](std::string name, Bytes content) {
    acc.accMembers.emplace(acc.accNextIndex, std::pair{std::move(name), std::move(content)});
    acc.accOffsets.emplace(header, acc.accNextIndex);
    ++acc.accNextIndex;
  };
  if (const auto* file = std::get_if<File>(&kind)) {
    addFile(file->name, in.getBytes(size));
  } else if (const auto* bsd = std::get_if<FileNameInData>(&kind)) {
    // Keeps size - nameLength below from wrapping around.
    if (bsd->nameLength > size)
      ByteReader::fail("member name longer than the member at: " + std::to_string(header));
    // A name of nothing but NUL bytes becomes empty: find_last_not_of gives npos, and npos + 1 is
    // 0.
    Bytes name = in.getBytes(bsd->nameLength);
    // BSD ar pads the stored name with NUL bytes.
    name.erase(name.find_last_not_of('\0') + 1);
    addFile(common::wellFormedUtf8(name), in.getBytes(size - bsd->nameLength));
  } else if (const auto* table = std::get_if<SymbolTable>(&kind)) {
    // A later table replaces an earlier one whole; the entries are not merged.
    acc.accSymbols = readSymbolTable(in, size, table->offsetWidth);
  } else {
    longNames = in.getBytes(size);
  }
}

Archive readMembers(const std::string& path, ByteReader& in) {
  if (in.getBytes(magic.size()) != magic)
    ByteReader::fail("not an archive file");
  Acc acc;
  Bytes longNames;
  while (!in.isEmpty()) {
    readMember(in, acc, longNames);
    // The position in the archive shows whether the data was odd, as the magic (8) and the header
    // (60) are both even. The byte is required after the last member too: at the end of the input
    // getWord8 fails.
    if (const std::uint64_t padding = in.bytesRead(); padding % 2 == 1 && in.getWord8() != 0x0A)
      ByteReader::fail("not padded with 0x0A at: " + std::to_string(padding));
  }
  return {resolveSymbols(path, acc.accOffsets, acc.accSymbols), std::move(acc.accMembers), path};
}

} // namespace

FileObject classifyMemberName(std::string_view field, std::string_view longNames) {
  // Must come before the general slash case, where the S would be refused as a bad name.
  if (field.starts_with("/SYM64/"))
    return SymbolTable{8};
  if (field.size() >= 2 && field[0] == '/') {
    const char second = field[1];
    if (second == '/')
      return StringTable{};
    if (isDigit(second))
      return File{longName(longNames, leadingNumber(field.substr(1)))};
    if (second == ' ' || second == '\0')
      return SymbolTable{4};
    ByteReader::fail("bad file name: " + std::string(field));
  }
  if (const auto length = bsdNameLength(field))
    return FileNameInData{*length};
  // Without a slash the whole field is the name, trailing blanks included.
  return File{std::string(field.substr(0, field.find('/')))};
}

std::uint64_t memberSize(std::string_view field) {
  const std::size_t start = field.find_first_not_of(" \t");
  return start == std::string_view::npos ? 0 : leadingNumber(field.substr(start));
}

std::vector<Bytes> splitNulNames(std::string_view area) {
  std::vector<Bytes> names;
  while (!area.empty()) {
    const std::size_t nul = area.find('\0');
    names.emplace_back(area.substr(0, nul));
    // A NUL in the last position leaves the area empty, so it adds no extra empty name.
    area = nul == std::string_view::npos ? std::string_view{} : area.substr(nul + 1);
  }
  return names;
}

PendingSymbols readSymbolTable(ByteReader& in, std::uint64_t size, unsigned offsetWidth) {
  if (size < offsetWidth)
    ByteReader::fail("symbol table of " + std::to_string(size) + " bytes has no count");
  const std::uint64_t count = in.getWord(offsetWidth, true);
  // The offsets must fit the member behind the count; the test divides so
  // that a count near 2^64 cannot wrap around.
  if (count > (size - offsetWidth) / offsetWidth)
    ByteReader::fail("symbol table count " + std::to_string(count) +
                     " does not fit its member of " + std::to_string(size) + " bytes");
  std::vector<std::uint64_t> offsets;
  offsets.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i)
    offsets.push_back(in.getWord(offsetWidth, true));
  // With size 20, width 4 and count 2 the names take 20 - 4 * 3 = 8 bytes. Reading exactly the
  // rest leaves the reader at the member's end, where readMembers looks for the padding.
  const std::vector<Bytes> names = splitNulNames(in.getBytes(size - offsetWidth * (count + 1)));
  PendingSymbols pending;
  for (std::size_t i = 0; i < names.size() && i < offsets.size(); ++i) {
    auto& list = pending[names[i]];
    list.insert(list.begin(), offsets[i]);
  }
  return pending;
}

ArchiveSymbols resolveSymbols(const std::string& path,
                              const std::map<std::uint64_t, std::int64_t>& offsets,
                              const PendingSymbols& pending) {
  ArchiveSymbols resolved;
  for (const auto& [name, list] : pending) {
    std::vector<std::int64_t> indexes;
    indexes.reserve(list.size());
    for (const std::uint64_t offset : list) {
      // Only the exact start of a regular member's header matches; an offset inside a member or of
      // a table is refused.
      const auto member = offsets.find(offset);
      if (member == offsets.end())
        ByteReader::fail("corrupt archive: " + path +
                         ", bad symbol table index: " + std::to_string(offset));
      indexes.push_back(member->second);
    }
    // pending runs in ascending name order, so each new entry belongs at the end.
    resolved.emplace_hint(resolved.end(), name, std::move(indexes));
  }
  return resolved;
}

std::expected<Archive, std::string> decodeArchive(const std::string& path, std::string_view bytes) {
  auto archive =
      common::runByteReader(bytes, [&](ByteReader& in) { return readMembers(path, in); });
  // The message of resolveSymbols names the path as well, so that error carries it twice.
  if (!archive)
    return std::unexpected(path + ": " + archive.error());
  return archive;
}

std::string archiveLocation(const std::string& libraryDirectory, const std::string& path) {
  // An empty directory makes searchFile test the path itself.
  if (common::searchFile({""}, path) || common::takeExtension(path) != ".a" ||
      path.find_first_of("/:\\") != std::string::npos)
    return path;
  return common::searchFile({libraryDirectory}, path).value_or(path);
}

std::expected<Archive, std::string> readArchiveIn(const std::string& libraryDirectory,
                                                  const std::string& path) {
  // The caller's path, not the location found, goes into messages and arPath.
  return decodeArchive(path, common::readFileBytes(archiveLocation(libraryDirectory, path)));
}

} // namespace vornale::file
