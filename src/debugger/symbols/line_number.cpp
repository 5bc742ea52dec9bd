/*
 * Turns decoded line-number programs into a list of sub-ranges and answers address and line
 * queries from it. Building has two stages: the sections are read first, then each sequence is cut
 * to its range, has its files entered in a table, and becomes sorted runs plus a map from lines to
 * addresses. Address queries take the first sub-range that contains the address; line queries go
 * from a file name through the file table to the sub-ranges that name that file. Matrix and table
 * share their keys, path plus compilation directory, so a query by name needs the table that
 * belongs to the matrix.
 */
#include "debugger/symbols/line_number.hpp"

#include "common/exception.hpp"

#include <algorithm>
#include <iterator>

namespace vornale::debugger::info {

namespace {

using file::dwarf::FileEntry;
using file::dwarf::LineRow;
using file::dwarf::LineSequence;
using file::dwarf::LineUnit;
using FileTable = std::map<std::int64_t, FileEntry>;

// The rows that lie in the sequence's range, in emission order. A damaged
// table may place rows below its start or above its end, where the matrix
// has no entries; they are dropped.
std::vector<const LineRow*> rowsInRange(const LineSequence& sequence) {
  // Only the address numbers are compared, not memory or bank. With a start above the end no row
  // passes, so an inverted sequence gives an empty list. The pointers refer to the sequence's own
  // rows and must not outlive it.
  const Address start = sequence.start._address;
  const Address end = sequence.end._address;
  std::vector<const LineRow*> rows;
  for (const LineRow& row : sequence.rows)
    if (start <= row._smAddress._address && row._smAddress._address <= end)
      rows.push_back(&row);
  return rows;
}

// The path under which a row's file is entered; none for a file number the
// program does not list.
const std::string* rowPath(const FileTable& files, const LineRow& row) {
  const auto it = files.find(row._smFile.unFileNo);
  return it == files.end() ? nullptr : &it->second.feFilePath;
}

// The file number gives a path in the unit, and the path with the unit's compilation directory
// gives the record in the table. An unlisted number falls back to the unknown file, but a listed
// path absent from the table is an internal error, so the unit's files must be entered before this
// is called.
SourceLineCol rowValue(const LineUnit& unit, const SourceFiles& table, const LineRow& row) {
  const SourceFileInfo* file = &unknownSourceFile();
  if (const std::string* path = rowPath(unit.files, row)) {
    const auto it = table._fileInfo.find(SourceFileKey{*path, unit.compileDirectory});
    if (it == table._fileInfo.end())
      common::internalError("cannot locate debug file: " + *path);
    file = &it->second;
  }
  return SourceLineCol{{*file, row._smLine, row._smColumn}, row._smIAttr};
}

// A run for the first row, starting at the range's start, then one for each
// row above the last row taken: of several rows at one address the first
// wins, and rows going backwards are ignored.
std::vector<MatrixRun> fillOut(Address start, const std::vector<const LineRow*>& rows,
                               const LineUnit& unit, const SourceFiles& table) {
  std::vector<MatrixRun> runs;
  if (rows.empty())
    return runs;
  runs.push_back({start, rowValue(unit, table, *rows.front())});
  // This is the row's own address, not the run's start: a second row at 0x14 in that example must
  // count as a repeat and be skipped.
  Address lastTaken = rows.front()->_smAddress._address;
  for (auto it = std::next(rows.begin()); it != rows.end(); ++it) {
    const Address address = (*it)->_smAddress._address;
    if (address <= lastTaken)
      continue;
    runs.push_back({address, rowValue(unit, table, **it)});
    lastTaken = address;
  }
  return runs;
}

// Grouped by file number, then keyed by path in ascending file number, so
// that of two numbers with one path the higher one's lines stay.
std::map<std::string, LineAddresses> fileLineMap(const std::vector<const LineRow*>& rows,
                                                 const FileTable& files) {
  std::map<std::int64_t, LineAddresses> byNumber;
  for (const LineRow* row : rows) {
    LineAddresses& lines = byNumber[row->_smFile.unFileNo];
    const auto [it, added] = lines.emplace(row->_smLine, row->_smAddress._address);
    if (!added)
      it->second = std::min(it->second, row->_smAddress._address);
  }
  std::map<std::string, LineAddresses> byPath;
  for (auto& [number, lines] : byNumber) {
    const auto it = files.find(number);
    byPath.insert_or_assign(it == files.end() ? std::string() : it->second.feFilePath,
                            std::move(lines));
  }
  return byPath;
}

struct Build {
  SourceLineInfo info;
  SourceFiles files = newSourceFiles;
};

// The files go into a table of this sequence's own, so that the sub-range lists just its program's
// files, and are then merged into the shared one. The merge has to come before the runs are made,
// since `rowValue` looks the records up in the shared table.
void addSequence(Build& build, const LineUnit& unit, const LineSequence& sequence,
                 const AddSourceFile& addFile, const kernel::EnvironmentDirectories& context) {
  SourceFiles program = newSourceFiles;
  for (const auto& [number, entry] : unit.files)
    program = addFile(context, false, "", program, entry.feFilePath, unit.compileDirectory);
  build.files = unionSourceFiles(build.files, program);
  std::map<std::string, SourceFileInfo> matrixFiles;
  // The records may be moved out only because the merge has already used them.
  for (auto& [key, file] : program._fileInfo)
    matrixFiles.emplace(key._keyName, std::move(file));
  const std::vector<const LineRow*> rows = rowsInRange(sequence);
  build.info._subRanges.push_back(SubRange{
      FullAddressRange{sequence.start, sequence.end._address}, std::move(matrixFiles),
      fillOut(sequence.start._address, rows, unit, build.files), fileLineMap(rows, unit.files)});
}

// The match of one sub-range: the smallest line at or above the one asked
// for, with its address.
std::optional<std::pair<std::int64_t, FullAddress>>
matchLine(const SubRange& subRange, const std::string& file, std::int64_t line) {
  // Without this check a line of 0 or below would match the first line with code, because
  // `lower_bound` takes the next greater key.
  if (line <= 0)
    return std::nullopt;
  const auto lines = subRange._fileLineMap.find(file);
  if (lines == subRange._fileLineMap.end())
    return std::nullopt;
  const auto at = lines->second.lower_bound(line);
  if (at == lines->second.end())
    return std::nullopt;
  const FullAddress& start = subRange._addressRange._addressRangeStart;
  return std::pair{at->first, FullAddress{at->second, start._memory, start._bank}};
}

// The first sub-range that contains the address, if any.
const SubRange* subRangeAt(const SourceLineInfo& info, const FullAddress& address) {
  for (const SubRange& subRange : info._subRanges)
    if (addressInRange(subRange._addressRange, address))
      return &subRange;
  return nullptr;
}

} // namespace

// The record has no path on disk, so `sourceLocation` gives such rows a position but no window.
const SourceFileInfo& unknownSourceFile() {
  static const SourceFileInfo unknown{"<unknown>", std::nullopt, false, ""};
  return unknown;
}

// Finds the first run that begins above the address and steps back one. An empty matrix or an
// address below the first run is an internal error; an address above the range is not detected and
// gets the last run's value, so callers establish containment first, as `sourceLineEntry` does.
const SourceLineCol& matrixEntry(const SubRange& subRange, Address address) {
  const auto after =
      std::upper_bound(subRange._matrix.begin(), subRange._matrix.end(), address,
                       [](Address a, const MatrixRun& run) { return a < run.first; });
  if (after == subRange._matrix.begin())
    common::internalError("matrix entry outside its sub-range");
  return std::prev(after)->value;
}

const SourceLineCol* sourceLineEntry(const SourceLineInfo& info, const FullAddress& address) {
  if (const SubRange* subRange = subRangeAt(info, address))
    return &matrixEntry(*subRange, address._address);
  return nullptr;
}

std::optional<FullAddress> sourceCodeStart(const SourceLineInfo& info, const FullAddress& address) {
  if (const SubRange* subRange = subRangeAt(info, address))
    return subRange->_addressRange._addressRangeStart;
  return std::nullopt;
}

// Searches as `matrixEntry` does, but an empty matrix gives no value instead of an internal error.
// For runs at 0x10 and 0x18, address 0x17 gives 0x10, in the memory and bank of the address asked
// for.
std::optional<FullAddress> sourceRowStart(const SourceLineInfo& info, const FullAddress& address) {
  const SubRange* subRange = subRangeAt(info, address);
  if (!subRange)
    return std::nullopt;
  const auto after =
      std::upper_bound(subRange->_matrix.begin(), subRange->_matrix.end(), address._address,
                       [](Address a, const MatrixRun& run) { return a < run.first; });
  if (after == subRange->_matrix.begin())
    return std::nullopt;
  FullAddress start = address;
  start._address = std::prev(after)->first;
  return start;
}

std::optional<FullAddressRange> sourceCodeRange(const SourceLineInfo& info,
                                                const FullAddress& address) {
  if (const SubRange* subRange = subRangeAt(info, address))
    return subRange->_addressRange;
  return std::nullopt;
}

std::optional<SourceLineCol> sourceLineColumn(const SourceLineInfo& info,
                                              const FullAddress& address) {
  if (const SourceLineCol* entry = sourceLineEntry(info, address))
    return *entry;
  return std::nullopt;
}

std::optional<translator::IAttr> iAttr(const SourceLineInfo& info, const FullAddress& address) {
  if (const SourceLineCol* entry = sourceLineEntry(info, address))
    return entry->_sourceIAttr;
  return std::nullopt;
}

Location sourceLocation(std::int64_t before, std::int64_t after, const SourceLineInfo& info,
                        const Location& location) {
  const SourceLineCol* entry = sourceLineEntry(info, location.locAdr);
  if (!entry)
    return location;
  Location result = location;
  const common::Pos<SourceFileInfo>& pos = entry->_sourcePos;
  result.locPos = pos;
  // A window already in the location belongs to an earlier position and must not survive when the
  // new file has no path on disk.
  result.locSourceDesc = std::nullopt;
  if (pos.posFile._rootedFilename)
    result.locSourceDesc = SourceContextRange{*pos.posFile._rootedFilename, pos.posLine - before,
                                              pos.posLine + after - 1, pos.posLine};
  return result;
}

namespace {

// Whether the sub-range's program names the file, of its own compilation
// directory.
bool namesFile(const SubRange& subRange, const SourceFileInfo& file) {
  // The map is keyed by path alone, so two programs that both list util.s are told apart by the
  // directory in the record.
  const auto it = subRange._matrixFiles.find(file._sourceFilename);
  return it != subRange._matrixFiles.end() &&
         it->second._compileDirectory == file._compileDirectory;
}

SourceFileInfo relocated(const SourceFiles& files, const SourceFileInfo& file) {
  const auto it = files._fileInfo.find(sourceFileKey(file));
  return it == files._fileInfo.end() ? file : it->second;
}

} // namespace

std::expected<std::vector<FullAddress>, std::string> findAddress(const SourceFiles& sourceFiles,
                                                                 const SourceLineInfo& info,
                                                                 const std::string& fileName,
                                                                 std::int64_t line) {
  const std::string noFile = "no such file in debugging information: " + fileName;
  // Separates the two errors: it is set once a sub-range names the file, even if no row has a line
  // to match.
  bool candidate = false;
  std::vector<std::pair<std::int64_t, FullAddress>> matches;
  for (const SourceFileInfo& file : findSourceFiles(sourceFiles, fileName)) {
    std::optional<std::pair<std::int64_t, FullAddress>> best;
    for (const SubRange& subRange : info._subRanges) {
      if (!namesFile(subRange, file))
        continue;
      candidate = true;
      const auto match = matchLine(subRange, file._sourceFilename, line);
      // The strict comparison lets the earlier sub-range win a tie, even where a later one has a
      // lower address.
      if (match && (!best || match->first < best->first))
        best = match;
    }
    if (best)
      matches.push_back(*best);
  }
  if (!candidate)
    return std::unexpected(noFile);
  if (matches.empty())
    return std::unexpected("no matching line number " + std::to_string(line) + " in file " +
                           fileName);
  // As GDB takes them: the files that have the line itself, or else those
  // whose next line with code is the nearest.
  const std::int64_t nearest =
      std::ranges::min(matches, {}, [](const auto& m) { return m.first; }).first;
  std::vector<FullAddress> addresses;
  for (const auto& [matched, address] : matches)
    if (matched == nearest && std::ranges::find(addresses, address) == addresses.end())
      addresses.push_back(address);
  return addresses;
}

// Only the file records are replaced. The line map is keyed by path and the runs by address, so
// neither has to be rebuilt.
SourceLineInfo relocatedSourceLineInfo(const SourceLineInfo& info, const SourceFiles& files) {
  SourceLineInfo result = info;
  for (SubRange& subRange : result._subRanges) {
    for (auto& [path, file] : subRange._matrixFiles)
      file = relocated(files, file);
    for (MatrixRun& run : subRange._matrix)
      run.value._sourcePos.posFile = relocated(files, run.value._sourcePos.posFile);
  }
  return result;
}

Location relocatedLocation(const Location& location, const SourceFiles& files, std::int64_t before,
                           std::int64_t after) {
  if (!location.locPos)
    return location;
  Location result = location;
  common::Pos<SourceFileInfo>& pos = *result.locPos;
  // Must be computed before the record is replaced, since it asks whether the old one had a path
  // on disk. A file that was missing may gain a window now.
  const bool windowed = location.locSourceDesc || !pos.posFile._rootedFilename;
  pos.posFile = relocated(files, pos.posFile);
  result.locSourceDesc = std::nullopt;
  if (pos.posFile._rootedFilename && windowed)
    result.locSourceDesc = SourceContextRange{*pos.posFile._rootedFilename, pos.posLine - before,
                                              pos.posLine + after - 1, pos.posLine};
  return result;
}

LineInfoResult newSourceLineInfo(const ReadLineSection& readSection, const AddSourceFile& addFile,
                                 const kernel::EnvironmentDirectories& addFileContext,
                                 const std::vector<file::elf::NamedSectionHeader>& sections) {
  std::vector<std::vector<LineUnit>> programs;
  std::vector<std::string> errors;
  // A failed section does not end the loop, so that the errors of all sections are gathered.
  for (const file::elf::NamedSectionHeader& section : sections) {
    auto units = readSection(section.sh_data);
    if (units)
      programs.push_back(std::move(*units));
    else
      errors.push_back(std::move(units.error()));
  }
  if (!errors.empty())
    return std::unexpected(std::move(errors));
  // The order of nesting fixes the order of the sub-ranges, and with it which of two overlapping
  // sequences answers for an address.
  Build build;
  for (const std::vector<LineUnit>& units : programs)
    for (const LineUnit& unit : units)
      for (const LineSequence& sequence : unit.sequences)
        addSequence(build, unit, sequence, addFile, addFileContext);
  return std::pair{std::move(build.info), std::move(build.files)};
}

} // namespace vornale::debugger::info
