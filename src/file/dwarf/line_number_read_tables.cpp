/*
 * Reads the directory and file tables of a line-number header and builds a unit's numbered file
 * table from them. readFileTables chooses the layout by version and leaves the reader just past
 * the tables. directoryMap then numbers the directories, and unitFileTable numbers the files and
 * joins each path to its directory, so the map has to be built first.
 */
#include "file/dwarf/leb128.hpp"
#include "file/dwarf/line_number_read.hpp"

namespace vornale::file::dwarf {
namespace {

using common::ByteReader;

EntryFormat format(DW_LNCT content, DW_FORM form) { return EntryFormat{content, form}; }

// A format list, checked against the one accepted layout as soon as it is
// read.
void readCheckedFormats(ByteReader& in, const std::vector<EntryFormat>& accepted,
                        const std::string& failure) {
  const std::uint8_t count = readWord8(in);
  std::vector<EntryFormat> formats = readCounted(in, count, readEntryFormat);
  // Entry readers such as readCString and readFileEntry expect exactly the accepted layout, so a
  // mismatch has to stop the read before the first entry.
  if (formats != accepted)
    ByteReader::fail(failure + renderEntryFormats(formats));
}

// Only the low 64 bits are kept, as a signed number, so 2^63 comes out as the smallest int64.
std::int64_t readCount(ByteReader& in) { return common::lowInt64(decodeULEB128(in)); }

FileTables readVersion5Tables(ByteReader& in) {
  static const std::vector<EntryFormat> directoryFormats = {
      format(DW_LNCT::DW_LNCT_path, DW_FORM::DW_FORM_string)};
  static const std::vector<EntryFormat> fileFormats = {
      format(DW_LNCT::DW_LNCT_path, DW_FORM::DW_FORM_string),
      format(DW_LNCT::DW_LNCT_directory_index, DW_FORM::DW_FORM_udata),
      format(DW_LNCT::DW_LNCT_timestamp, DW_FORM::DW_FORM_udata),
      format(DW_LNCT::DW_LNCT_size, DW_FORM::DW_FORM_udata)};
  FileTables tables;
  readCheckedFormats(in, directoryFormats, "unsupported directory entry forms ");
  tables.directories = readCounted(in, readCount(in), readCString);
  readCheckedFormats(in, fileFormats, "unsupported file entry forms ");
  tables.files = readCounted(in, readCount(in), readFileEntry);
  return tables;
}

// join(d, n) with the slash as the only separator; nothing is normalised.
std::string joinPath(const std::string& directory, const std::string& name) {
  // An absolute name replaces the directory, and an empty directory adds no leading slash.
  if (name.starts_with('/') || directory.empty())
    return name;
  if (name.empty())
    return directory;
  if (directory.ends_with('/'))
    return directory + name;
  return directory + '/' + name;
}

} // namespace

FileTables readFileTables(ByteReader& in, std::uint16_t version) {
  if (version == 5)
    return readVersion5Tables(in);
  FileTables tables;
  tables.directories = untilZeroByte(in, readCString);
  tables.files = untilZeroByte(in, readFileEntry);
  return tables;
}

DirectoryMap directoryMap(std::uint16_t version, std::vector<std::string> directories) {
  // Entry 0 of a version 5 list is the compilation directory. Without it the rest number from 1 as
  // in version 4: {"/proj", "inc"} gives {1: "inc"}.
  if (version == 5 && !directories.empty())
    directories.erase(directories.begin());
  DirectoryMap map;
  // Numbers ascend, so the end of the map is the right hint for each insertion.
  for (auto& [number, path] : numberFrom(1, std::move(directories)))
    map.emplace_hint(map.end(), number, std::move(path));
  return map;
}

FileEntry joinDirectory(const DirectoryMap& directories, FileEntry entry) {
  const std::int64_t index = entry.fePathIndex.unPathIndex;
  // Index 0 means the compilation directory, which is not joined; an index without an entry in the
  // map leaves the path alone too.
  if (index <= 0)
    return entry;
  if (const auto it = directories.find(index); it != directories.end())
    entry.feFilePath = joinPath(it->second, entry.feFilePath);
  return entry;
}

std::map<std::int64_t, FileEntry> unitFileTable(std::uint16_t version,
                                                const DirectoryMap& directories,
                                                std::vector<FileEntry> headerFiles,
                                                std::vector<FileEntry> definedFiles) {
  // Must be taken before headerFiles is moved from below.
  const bool fromHeader = !headerFiles.empty();
  std::vector<FileEntry> used = fromHeader ? std::move(headerFiles) : std::move(definedFiles);
  // Header files count from 0 in version 5 and from 1 in version 4; files defined by the program
  // count from 1 in both.
  const std::int64_t first = fromHeader && version == 5 ? 0 : 1;
  std::map<std::int64_t, FileEntry> table;
  for (auto& [number, entry] : numberFrom(first, std::move(used)))
    table.emplace_hint(table.end(), number, joinDirectory(directories, std::move(entry)));
  return table;
}

} // namespace vornale::file::dwarf
