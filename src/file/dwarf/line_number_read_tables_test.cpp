/*
 * Checks the table readers on hand-written bytes and the numbering and joining steps on ready-made
 * values. The byte cases go through the helper tables, which runs readFileTables and turns a
 * failure into its text, so one comparison covers results and errors alike. The later tests call
 * directoryMap, joinDirectory and unitFileTable directly, in the order in which a unit read uses
 * them.
 */
#include "file/dwarf/line_number_read.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vornale::file::dwarf {
namespace line_number_read_tables_test {
namespace {

using test_bytes::unhex;

// Bytes left over count as a failure, so a case with a table as its result also proves that the
// tables end exactly where the reader stopped.
std::expected<FileTables, std::string> tables(std::uint16_t version, std::string_view hexBytes) {
  return common::runByteReader(unhex(hexBytes), [&](common::ByteReader& in) {
    FileTables t = readFileTables(in, version);
    if (!in.isEmpty())
      common::ByteReader::fail("bytes left");
    return t;
  });
}

// An entry with timestamp and size 0, which is enough wherever only the path and the directory
// index matter.
FileEntry file(std::string path, std::int64_t directory) {
  return FileEntry{std::move(path), PathIndex{directory}, 0, 0};
}

// Version 5: the accepted directory format, directories /proj and inc, then
// the file formats and files.
const std::string v5Directories = "01 01 08 02 2f 70 72 6f 6a 00 69 6e 63 00 ";
// Has to match the order path, directory index, timestamp, size that the reader accepts; the
// swapped case below changes just the last two.
const std::string v5FileFormats = "04 01 08 02 0f 03 0f 04 0f ";

// The refusal cases stop right after the format list, so their error text shows that the formats
// are checked before the entry count is read; otherwise they would run out of bytes instead. The
// 2^63 case shows an index wrapping to the smallest int64 rather than failing. The last version 4
// case has a complete file entry but no zero byte after it, so the reader goes on for another
// entry and runs out.
TEST(ReadFileTables, ReadsBothLayoutsAndRefusesOtherVersion5Formats) {
  const std::string unknownDirectory = "unsupported directory entry forms ";
  const std::string unknownFile = "unsupported file entry forms ";
  const struct {
    std::string name;
    std::uint16_t version;
    std::string bytes;
    // Holds either the expected tables or the exact error text.
    std::expected<FileTables, std::string> result;
  } cases[] = {
      {"version 5", 5, v5Directories + v5FileFormats + "02 61 2e 73 00 01 02 03 62 00 00 00 00",
       FileTables{{"/proj", "inc"}, {FileEntry{"a.s", PathIndex{1}, 2, 3}, file("b", 0)}}},
      {"version 5 with no directories and no files", 5, "01 01 08 00 " + v5FileFormats + "00",
       FileTables{}},
      {"version 5, file index of 2^63", 5,
       v5Directories + v5FileFormats + "01 61 00 80 80 80 80 80 80 80 80 80 01 00 00",
       FileTables{{"/proj", "inc"}, {file("a", std::numeric_limits<std::int64_t>::min())}}},
      {"directory formats empty", 5, "00", std::unexpected(unknownDirectory + "[]")},
      {"directory path as line_strp", 5, "01 01 1f",
       std::unexpected(unknownDirectory + "[(DW_LNCT_path,DW_FORM_line_strp)]")},
      {"unknown content and form codes", 5, "01 81 40 7f",
       std::unexpected(unknownDirectory + "[(Unknown_DW_LNCT,Unknown_DW_FORM)]")},
      {"file formats empty", 5, v5Directories + "00", std::unexpected(unknownFile + "[]")},
      {"timestamp and size swapped", 5, v5Directories + "04 01 08 02 0f 04 0f 03 0f",
       std::unexpected(unknownFile +
                       "[(DW_LNCT_path,DW_FORM_string),(DW_LNCT_directory_index,DW_FORM_udata),"
                       "(DW_LNCT_size,DW_FORM_udata),(DW_LNCT_timestamp,DW_FORM_udata)]")},
      {"index as data1", 5, v5Directories + "04 01 08 02 0b 03 0f 04 0f",
       std::unexpected(unknownFile +
                       "[(DW_LNCT_path,DW_FORM_string),(DW_LNCT_directory_index,DW_FORM_data1),"
                       "(DW_LNCT_timestamp,DW_FORM_udata),(DW_LNCT_size,DW_FORM_udata)]")},
      {"more files than listed", 5, v5Directories + v5FileFormats + "02 61 00 00 00 00",
       std::unexpected("not enough bytes")},
      {"version 4", 4, "69 6e 63 00 00 61 2e 73 00 01 00 00 00",
       FileTables{{"inc"}, {file("a.s", 1)}}},
      {"version 4, empty lists", 4, "00 00", FileTables{}},
      {"version 4 without the file terminator", 4, "00 61 2e 73 00 01 00 00",
       std::unexpected("not enough bytes")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tables(c.version, c.bytes), c.result) << c.name;
}

TEST(DirectoryMap, LeavesOutTheCompilationDirectoryOfVersion5) {
  EXPECT_EQ(directoryMap(5, {"/proj", "inc", "lib"}), (DirectoryMap{{1, "inc"}, {2, "lib"}}));
  EXPECT_EQ(directoryMap(4, {"inc", "lib"}), (DirectoryMap{{1, "inc"}, {2, "lib"}}));
  // An empty version 5 list has no entry 0 to drop.
  EXPECT_EQ(directoryMap(5, {}), DirectoryMap{});
}

// The expected entry keeps its original index, because joining changes only the path.
TEST(JoinDirectory, JoinsANameToTheDirectoryItsIndexNames) {
  // Directory 2 already ends in a slash, 3 is empty, and 4 has parts that a normalising join would
  // rewrite. Index 5 is left out so that a case can ask for it.
  const DirectoryMap directories = {{1, "inc"}, {2, "inc/"}, {3, ""}, {4, "a/../b//c"}};
  const struct {
    std::string name;
    std::int64_t index;
    std::string path;
  } cases[] = {
      {"a.s", 1, "inc/a.s"},       {"a.s", 2, "inc/a.s"}, {"a.s", 3, "a.s"},
      {"/abs/a.s", 1, "/abs/a.s"}, {"", 1, "inc"},        {"x/./a.s", 4, "a/../b//c/x/./a.s"},
      {"a.s", 0, "a.s"},           {"a.s", 5, "a.s"},     {"a.s", -1, "a.s"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(joinDirectory(directories, file(c.name, c.index)), file(c.path, c.index))
        << c.name << " " << c.index;
}

// Header and defined files are never mixed: when the header lists files, d.s does not appear in
// the table.
TEST(UnitFileTable, NumbersTheHeadersFilesFromTheVersionsFirstIndexOrElseTheDefinedOnesFromOne) {
  using Table = std::map<std::int64_t, FileEntry>;
  const DirectoryMap directories = {{1, "inc"}};
  // The middle file has directory index 0, so its path stays bare while its neighbours gain inc/.
  const std::vector<FileEntry> header = {file("a.s", 1), file("b.s", 0), file("c.s", 1)};
  const std::vector<FileEntry> defined = {file("d.s", 1), file("e.s", 0)};
  const struct {
    std::uint16_t version;
    std::vector<FileEntry> header;
    std::vector<FileEntry> defined;
    Table table;
  } cases[] = {
      {4,
       header,
       {file("d.s", 1)},
       Table{{1, file("inc/a.s", 1)}, {2, file("b.s", 0)}, {3, file("inc/c.s", 1)}}},
      {5,
       header,
       {file("d.s", 1)},
       Table{{0, file("inc/a.s", 1)}, {1, file("b.s", 0)}, {2, file("inc/c.s", 1)}}},
      {4, {}, defined, Table{{1, file("inc/d.s", 1)}, {2, file("e.s", 0)}}},
      {5, {}, defined, Table{{1, file("inc/d.s", 1)}, {2, file("e.s", 0)}}},
      {4, {}, {}, Table{}},
      {5, {}, {}, Table{}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unitFileTable(c.version, directories, c.header, c.defined), c.table)
        << "version " << c.version << ", " << c.header.size() << " header files";
}

} // namespace
} // namespace line_number_read_tables_test
} // namespace vornale::file::dwarf
