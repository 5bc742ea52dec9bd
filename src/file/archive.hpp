#pragma once
// The ar library reader: the System V / GNU format (8-byte magic, members of
// a 60-byte text header, the data and a padding byte after odd data), with
// the GNU symbol tables "/" (32-bit offsets) and "/SYM64/" (64-bit offsets),
// the GNU long-name table "//" and BSD names stored in front of the data
// ("#1/NN"). The result holds the regular members, numbered from 1 in
// archive order, with their names and bytes, and the symbol index resolved
// to member numbers. Member contents are not interpreted.
//
// Every count, size and offset read from the file is checked against the
// member or the file that must hold it: a malformed archive is an error
// text "PATH: " and the message, never a partial result.

#include "common/byte_reader.hpp"
#include "common/bytes.hpp"
#include "common/configuration.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file {

using common::Bytes;

// --- Member kinds ---------------------------------------------------------

// A regular member with its name.
struct File {
  std::string name;
  bool operator==(const File&) const = default;
};
// A regular member whose name is the first `nameLength` bytes of its data
// (BSD "#1/NN").
struct FileNameInData {
  std::uint64_t nameLength;
  bool operator==(const FileNameInData&) const = default;
};
// The symbol table; its count and offsets are words of `offsetWidth` bytes
// (4 for "/", 8 for "/SYM64/").
struct SymbolTable {
  unsigned offsetWidth;
  bool operator==(const SymbolTable&) const = default;
};
// The long-name table "//".
struct StringTable {
  bool operator==(const StringTable&) const = default;
};
using FileObject = std::variant<File, FileNameInData, SymbolTable, StringTable>;

// --- Records ----------------------------------------------------------------

// Symbol name bytes to the header offsets of the members that define it,
// the offset listed last in the table first.
using PendingSymbols = std::map<Bytes, std::vector<std::uint64_t>>;
// Symbol name bytes to the indexes of the members that define it.
using ArchiveSymbols = std::map<Bytes, std::vector<std::int64_t>>;
// Member index to the member's name and content.
using ArchiveMembers = std::map<std::int64_t, std::pair<std::string, Bytes>>;

// The state of the member loop.
struct Acc {
  PendingSymbols accSymbols;
  ArchiveMembers accMembers;
  std::int64_t accNextIndex = 1;
  // Header offset of each regular member to its index.
  std::map<std::uint64_t, std::int64_t> accOffsets;
};

struct Archive {
  ArchiveSymbols arSymbols;
  ArchiveMembers arMembers;
  // The path as the caller gave it, also when the file was found in the
  // library directory.
  std::string arPath;
  bool operator==(const Archive&) const = default;
};

// --- Steps ------------------------------------------------------------------

// The kind of a member from its name field decoded as text; a long-name
// reference takes its name from `longNames`. Fails with "bad file name: "
// and the field for a name that starts with "/" and fits no kind.
FileObject classifyMemberName(std::string_view field, std::string_view longNames);

// The decimal size of a size field: leading blanks skipped, digits read up
// to the first other character; 0 without digits.
std::uint64_t memberSize(std::string_view field);

// The names of a string area: every NUL byte ends one name (maybe empty),
// and bytes after the last NUL form one more.
std::vector<Bytes> splitNulNames(std::string_view area);

// Decodes the body of a symbol table member of `size` bytes, which must
// hold the count, its offsets and the string area.
PendingSymbols readSymbolTable(common::ByteReader& in, std::uint64_t size, unsigned offsetWidth);

// Replaces every header offset by the index of the regular member there;
// fails with "corrupt archive: PATH, bad symbol table index: OFFSET" for the
// first offset, names in order, that names no regular member.
ArchiveSymbols resolveSymbols(const std::string& path,
                              const std::map<std::uint64_t, std::int64_t>& offsets,
                              const PendingSymbols& pending);

// --- Reading ----------------------------------------------------------------

// The archive in the bytes; errors are "PATH: " and the message.
std::expected<Archive, std::string> decodeArchive(const std::string& path, std::string_view bytes);

// The file that `readArchive` reads for the path: the path itself when it
// names an existing file (not a directory), or when its extension is not
// exactly ".a", or when it holds "/", ":" or "\"; otherwise the file of
// that name in the library directory when it exists there, else the path.
std::string archiveLocation(const std::string& libraryDirectory, const std::string& path);

// Finds, reads and decodes the archive; a file that cannot be read raises
// the platform's input/output failure.
std::expected<Archive, std::string> readArchiveIn(const std::string& libraryDirectory,
                                                  const std::string& path);

// The same with the install root's library directory.
template <typename Core>
std::expected<Archive, std::string> readArchive(const common::Configuration<Core>& configuration,
                                                const std::string& path) {
  return readArchiveIn(common::systemLibrary(configuration), path);
}

} // namespace vornale::file
