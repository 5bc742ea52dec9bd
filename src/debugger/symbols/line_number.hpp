#pragma once
// The address-to-line matrix of a loaded program, built once from its
// .debug_line sections: for any address, the source file, line, column and
// instruction attribute of the line-table row in effect there, and for a
// file and line, the first address of that line (or of the next line that
// has code).
//
// Each line-table sequence becomes one sub-range. Its matrix is a list of
// runs, one per row taken: a run holds the row's value from its first
// address up to the next run's. An address is answered by the first
// sub-range that contains it and a binary search of its runs, so memory
// grows with the rows, not with the addresses a sequence spans.

#include "common/address.hpp"
#include "common/loc.hpp"
#include "debugger/location.hpp"
#include "debugger/symbols/source_file.hpp"
#include "file/dwarf/line_number_read.hpp"
#include "file/elf/read.hpp"
#include "object/assembler/as_config.hpp"
#include "object/i_attr.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::info {

// The source position of an address: the file's record, the row's line and
// column, and the instruction attribute of the row.
struct SourceLineCol {
  common::Pos<SourceFileInfo> _sourcePos;
  translator::IAttr _sourceIAttr = translator::IAttr::IA_Empty;

  friend bool operator==(const SourceLineCol&, const SourceLineCol&) = default;
};

// The value of every address from `first` up to the next run's first
// address, or through the sub-range's end for the last run.
struct MatrixRun {
  Address first;
  SourceLineCol value;

  friend bool operator==(const MatrixRun&, const MatrixRun&) = default;
};

// Line number to the lowest address of a row with that line.
using LineAddresses = std::map<std::int64_t, Address>;

// One line-table sequence.
struct SubRange {
  // From the sequence's start through the address of its end-of-sequence
  // row, both included.
  FullAddressRange _addressRange;
  // Every file of the sequence's program, keyed by its path as the line
  // table gives it; all of them of the program's compilation directory.
  std::map<std::string, SourceFileInfo> _matrixFiles;
  // Sorted by first address; the first run starts at the range's start and
  // the runs cover the range without gaps. Empty for a range that holds no
  // address.
  std::vector<MatrixRun> _matrix;
  // By the path of the files the sequence's rows name ("" for a file number
  // the program does not list).
  std::map<std::string, LineAddresses> _fileLineMap;

  friend bool operator==(const SubRange&, const SubRange&) = default;
};

struct SourceLineInfo {
  // In build order: section, program, sequence.
  std::vector<SubRange> _subRanges;

  friend bool operator==(const SourceLineInfo&, const SourceLineInfo&) = default;
};

// The file record of rows whose file number their program does not list.
const SourceFileInfo& unknownSourceFile();

// The matrix entry at an address number within the sub-range's range.
const SourceLineCol& matrixEntry(const SubRange& subRange, Address address);

// The entry of the first sub-range that contains the address; none when no
// sub-range does. The pointer lives as long as the matrix.
const SourceLineCol* sourceLineEntry(const SourceLineInfo& info, const FullAddress& address);

// The start of the first sub-range that contains the address: where the
// stretch of one source's code that holds it begins; none when no
// sub-range does.
std::optional<FullAddress> sourceCodeStart(const SourceLineInfo& info, const FullAddress& address);

// The first address of the line-table row in effect at the address, in the
// first sub-range that contains it: where the instruction that holds the
// address, or one before it on the same row, begins; none when no sub-range
// contains the address.
std::optional<FullAddress> sourceRowStart(const SourceLineInfo& info, const FullAddress& address);

// The range of the first sub-range that contains the address, through the
// address of its end-of-sequence row (the first after its code); none when
// no sub-range does.
std::optional<FullAddressRange> sourceCodeRange(const SourceLineInfo& info,
                                                const FullAddress& address);

std::optional<SourceLineCol> sourceLineColumn(const SourceLineInfo& info,
                                              const FullAddress& address);
std::optional<translator::IAttr> iAttr(const SourceLineInfo& info, const FullAddress& address);

// The location with its source position and the window of lines `before`
// lines above to `after` - 1 lines below it; unchanged when no line
// information covers its address. A file not found on disk gets the
// position but no window.
Location sourceLocation(std::int64_t before, std::int64_t after, const SourceLineInfo& info,
                        const Location& location);

// The addresses at which the line of the file begins, or the next line with
// code in it, for the files that the name stands for in the table built
// with the matrix (`findSourceFiles`): one for each file that has the line
// itself, or when none has, for each whose next line with code is the
// nearest; in table order, each address once.
std::expected<std::vector<FullAddress>, std::string> findAddress(const SourceFiles& sourceFiles,
                                                                 const SourceLineInfo& info,
                                                                 const std::string& fileName,
                                                                 std::int64_t line);

// The matrix with every file's record taken from `files`, the table built
// with it searched again (`relocateSourceFiles`); a file the table lacks
// keeps its record.
SourceLineInfo relocatedSourceLineInfo(const SourceLineInfo& info, const SourceFiles& files);

// The location with its file's record taken from `files` as
// `relocatedSourceLineInfo` takes it, and its window of lines, `before`
// lines above to `after` - 1 lines below its line, in the file found now;
// no window when the file is not found, nor for a location that showed
// none though its file was found.
Location relocatedLocation(const Location& location, const SourceFiles& files, std::int64_t before,
                           std::int64_t after);

// The line-number programs of one .debug_line section, or its error text.
using ReadLineSection =
    std::function<std::expected<std::vector<file::dwarf::LineUnit>, std::string>(std::string_view)>;

using LineInfoResult =
    std::expected<std::pair<SourceLineInfo, SourceFiles>, std::vector<std::string>>;

// The matrix of the sections, in the order given, with the table of every
// file their programs list. For each sequence, `addFile` enters every file of
// its program, in ascending file number, into an empty table; those calls
// are the only side effects. When any section fails to read, the result is
// every error text in section order and `addFile` is never called.
LineInfoResult newSourceLineInfo(const ReadLineSection& readSection, const AddSourceFile& addFile,
                                 const kernel::EnvironmentDirectories& addFileContext,
                                 const std::vector<file::elf::NamedSectionHeader>& sections);

// The same, each section read in the configuration's byte order and file
// address size.
template <typename Register>
LineInfoResult newSourceLineInfo(const translator::assembler::AsConfig<Register>& config,
                                 const file::dwarf::MakeAddress& toFullAddress,
                                 const AddSourceFile& addFile,
                                 const kernel::EnvironmentDirectories& addFileContext,
                                 const std::vector<file::elf::NamedSectionHeader>& sections) {
  return newSourceLineInfo(
      [&](std::string_view bytes) {
        return file::dwarf::runLineNumberPrograms(config, toFullAddress, bytes);
      },
      addFile, addFileContext, sections);
}

} // namespace vornale::debugger::info
