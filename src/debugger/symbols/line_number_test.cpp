/*
 * Checks the line matrix from building to queries, mostly on small hand-made sequences whose
 * expected lines can be worked out by eye. The fixture stands between the tests and
 * `newSourceLineInfo`: a test stores units under a key in `prepared_`, passes the key as a
 * section's payload, and gets the units back through the fixture's reader, while hex payloads go
 * through the real one. The fixture's add-file operation logs its calls and makes up paths on disk
 * without touching any. Units must be stored before the build that names them.
 */
#include "debugger/symbols/line_number.hpp"

#include "common/exception.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vornale::debugger::info {
namespace {

using file::dwarf::FileEntry;
using file::dwarf::LineRow;
using file::dwarf::LineSequence;
using file::dwarf::LineUnit;
using translator::IAttr;

// Also handed to the real reader as its address maker, so addresses from hex payloads and from
// hand-made rows compare equal.
FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

// A little-endian version-5 unit with address size 2: the file inc/a.s
// (file 0, which the program selects), rows at 0x100 (line 1) and 0x101
// (line 2), the sequence ending at 0x103.
const std::string unitA =
    "4b 00 00 00 05 00 02 00 31 00 00 00 01 01 01 fb 0e 0d 00 01 01 01 01 00 00 00 01 00 00 01 "
    "01 01 08 02 2f 70 72 6f 6a 00 69 6e 63 00 04 01 08 02 0f 03 0f 04 0f 01 61 2e 73 00 01 00 00 "
    "04 00 00 03 02 00 01 00 02 85 03 01 21 02 02 00 01 01";
// The same unit with a line_range of 0, which the reader rejects.
std::string brokenUnitA() {
  std::string bytes = unitA;
  bytes.replace(bytes.find("fb 0e 0d"), 8, "fb 00 0d");
  return bytes;
}

// The column is ten times the line, so a wrong column shows up in a comparison. File 1 is the
// first number that `files` gives out.
LineRow row(std::uint64_t address, std::int64_t line, std::int64_t file = 1, bool end = false) {
  LineRow r = file::dwarf::newLNState(code(address), true);
  r._smLine = line;
  r._smColumn = line * 10;
  r._smFile = file::dwarf::FileNo{file};
  r._smEndSequence = end;
  return r;
}

// A sequence whose end-of-sequence row repeats the last row's line and file.
LineSequence sequence(std::uint64_t start, std::vector<LineRow> rows, std::uint64_t end) {
  LineRow last = rows.back();
  last._smAddress = code(end);
  last._smEndSequence = true;
  rows.push_back(last);
  return LineSequence{code(start), code(end), std::move(rows)};
}

// Numbers start at 1 in the order given, so a test gets an unlisted file by using any number past
// the last path.
std::map<std::int64_t, FileEntry> files(std::vector<std::string> paths) {
  std::map<std::int64_t, FileEntry> table;
  std::int64_t number = 1;
  for (std::string& path : paths)
    table[number++] = FileEntry{std::move(path), {}, 0, 0};
  return table;
}

// Sections named by a key read as prepared units; any other payload goes
// through the .debug_line reader (little-endian, addresses of 2 bytes). The
// add-file operation roots every file under /root/ except those whose name
// begins with "lost", and records its calls.
class LineMatrixTest : public ::testing::Test {
protected:
  // Each payload becomes one .debug_line section, in the order given. A payload that is a key of
  // `prepared_` is stored as it stands, and the reader below recognises it by the same text;
  // anything else must be hex.
  LineInfoResult build(const std::vector<std::string>& payloads) {
    std::vector<file::elf::NamedSectionHeader> sections;
    for (const std::string& payload : payloads) {
      file::elf::NamedSectionHeader header{};
      header.sh_name = ".debug_line";
      header.sh_data =
          prepared_.contains(payload) ? payload : file::dwarf::test_bytes::unhex(payload);
      sections.push_back(header);
    }
    const ReadLineSection read =
        [this](std::string_view bytes) -> std::expected<std::vector<LineUnit>, std::string> {
      if (const auto it = prepared_.find(std::string(bytes)); it != prepared_.end())
        return it->second;
      return file::dwarf::runLineNumberPrograms(translator::clang::Endian::LittleEndian,
                                                common::StorageSize{2}, code, bytes);
    };
    const AddSourceFile add = [this](const kernel::EnvironmentDirectories&, bool macro,
                                     const std::string& language, const SourceFiles& table,
                                     const std::string& name, const std::string& directory) {
      // Logged before the early return, so a call that adds nothing is still counted.
      calls_.push_back(name);
      const SourceFileKey key{name, directory};
      // With `enterFiles_` off the table comes back unchanged, which leaves rows naming a file
      // that was never entered.
      if (table._fileInfo.contains(key) || !enterFiles_)
        return table;
      SourceFiles result = table;
      std::optional<std::string> rooted;
      // A unit with a compilation directory roots its files there, as in /proj/inc/a.s; /root
      // stands in only for an empty one.
      if (!name.starts_with("lost"))
        rooted = (directory.empty() ? "/root" : directory) + "/" + name;
      result._fileInfo.emplace(key, SourceFileInfo{name, rooted, macro, language, directory});
      return result;
    };
    return newSourceLineInfo(read, add, {}, sections);
  }

  // The matrix of the sections, which must build.
  std::pair<SourceLineInfo, SourceFiles> matrix(const std::vector<std::string>& payloads) {
    // EXPECT is used because ASSERT cannot return from a function with a result. After a failed
    // build the caller goes on with an empty matrix.
    LineInfoResult result = build(payloads);
    EXPECT_TRUE(result.has_value());
    return result ? *result : std::pair<SourceLineInfo, SourceFiles>{};
  }

  // Units by key. A vector stands for all programs of one section.
  std::map<std::string, std::vector<LineUnit>> prepared_;
  std::vector<std::string> calls_;
  // Cleared by the test that provokes the internal error for a missing file.
  bool enterFiles_ = true;
};

// The one address that a line lookup found, or its error; "N addresses"
// when it found several.
std::expected<FullAddress, std::string>
oneAddress(const std::expected<std::vector<FullAddress>, std::string>& found) {
  // Folding the count into the error text lets single-address tests compare one value and still
  // report an unexpected number of matches.
  if (!found)
    return std::unexpected(found.error());
  if (found->size() != 1)
    return std::unexpected(std::to_string(found->size()) + " addresses");
  return found->front();
}

// No value means that no sub-range contains the address in code memory.
std::optional<std::int64_t> lineAt(const SourceLineInfo& info, std::uint64_t address) {
  const auto entry = sourceLineColumn(info, code(address));
  if (!entry)
    return std::nullopt;
  return entry->_sourcePos.posLine;
}

TEST_F(LineMatrixTest, AnswersTheRowsOfTheSectionsSequence) {
  const auto [info, table] = matrix({unitA});
  ASSERT_EQ(info._subRanges.size(), 1u);
  const struct {
    std::uint64_t address;
    std::optional<std::int64_t> line;
  } cases[] = {{0x100, 1}, {0x102, 2}, {0x103, 2}, {0x104, std::nullopt}, {0xff, std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(lineAt(info, c.address), c.line) << c.address;
  const auto entry = sourceLineColumn(info, code(0x100));
  ASSERT_TRUE(entry);
  // The unit's directory 0, /proj, is the file's compilation directory.
  EXPECT_EQ(entry->_sourcePos.posFile,
            (SourceFileInfo{"inc/a.s", "/proj/inc/a.s", false, "", "/proj"}));
  EXPECT_EQ(entry->_sourceIAttr, IAttr::IA_Data1);
  EXPECT_EQ(iAttr(info, code(0x102)), IAttr::IA_Data1);
  EXPECT_EQ(iAttr(info, FullAddress{Address{0x100}, MemoryKind::Data, {}}), std::nullopt);
  EXPECT_EQ(table._fileInfo.size(), 1u);
  EXPECT_EQ(calls_, std::vector<std::string>{"inc/a.s"});
}

TEST_F(LineMatrixTest, FillsAddressesByTheRowInEffect) {
  prepared_["rows"] = {LineUnit{
      files({"a.s"}),
      {// Between the start and the first row: the first row.
       sequence(0x10, {row(0x14, 5), row(0x18, 6)}, 0x1c),
       // Two rows at one address: the first; a row going backwards: ignored.
       sequence(0x20, {row(0x20, 1), row(0x20, 2), row(0x24, 3), row(0x22, 4), row(0x26, 5)},
                0x28)}}};
  const SourceLineInfo info = matrix({"rows"}).first;
  const struct {
    std::uint64_t address;
    std::int64_t line;
  } cases[] = {{0x10, 5}, {0x13, 5}, {0x14, 5}, {0x17, 5}, {0x18, 6}, {0x1c, 6}, {0x20, 1},
               {0x21, 1}, {0x22, 1}, {0x23, 1}, {0x24, 3}, {0x25, 3}, {0x26, 5}, {0x28, 5}};
  for (const auto& c : cases)
    EXPECT_EQ(lineAt(info, c.address), c.line) << c.address;
}

TEST_F(LineMatrixTest, TheEarlierOfOverlappingSequencesAnswers) {
  prepared_["first"] = {LineUnit{files({"a.s"}), {sequence(0x10, {row(0x10, 1)}, 0x20)}}};
  prepared_["second"] = {LineUnit{files({"b.s"}), {sequence(0x18, {row(0x18, 9)}, 0x30)}}};
  const SourceLineInfo info = matrix({"first", "second"}).first;
  EXPECT_EQ(lineAt(info, 0x18), 1);
  EXPECT_EQ(lineAt(info, 0x20), 1);
  EXPECT_EQ(lineAt(info, 0x21), 9);
}

// Two sections placed back to back, each with the sequence the assembler
// writes: it ends at its last row's address, so the first word of the
// section that follows answers with its own line, not the previous one's.
TEST_F(LineMatrixTest, TheFirstWordAfterAnotherSequenceShowsItsOwnLine) {
  prepared_["two sections"] = {LineUnit{files({"a.s"}),
                                        {sequence(0x0, {row(0x0, 13), row(0x1, 14)}, 0x1),
                                         sequence(0x2, {row(0x2, 16), row(0x3, 17)}, 0x3)}}};
  const auto [info, table] = matrix({"two sections"});
  const struct {
    std::uint64_t address;
    std::optional<std::int64_t> line;
  } cases[] = {{0x0, 13}, {0x1, 14}, {0x2, 16}, {0x3, 17}, {0x4, std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(lineAt(info, c.address), c.line) << c.address;
  EXPECT_EQ(oneAddress(findAddress(table, info, "a.s", 15)), code(0x2));
}

// Where each address's stretch of one source's code begins: the start of the
// first sequence that holds the address.
TEST_F(LineMatrixTest, TheCodeStartOfAnAddressIsItsSequencesStart) {
  // The included end gives 0x8 to the first sequence, and the second takes over at 0x9. Addresses
  // 0x1 and 0xe lie just outside both.
  prepared_["one"] = {LineUnit{files({"one.s"}), {sequence(0x2, {row(0x2, 9)}, 0x8)}}};
  prepared_["two"] = {LineUnit{files({"two.s"}), {sequence(0x9, {row(0x9, 5)}, 0xd)}}};
  const SourceLineInfo info = matrix({"one", "two"}).first;
  const struct {
    std::uint64_t address;
    std::optional<FullAddress> start;
  } cases[] = {{0x2, code(0x2)}, {0x8, code(0x2)},    {0x9, code(0x9)},
               {0xc, code(0x9)}, {0x1, std::nullopt}, {0xe, std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(sourceCodeStart(info, code(c.address)), c.start) << c.address;
}

TEST_F(LineMatrixTest, AFileNumberTheProgramDoesNotListIsUnknown) {
  prepared_["missing"] = {
      LineUnit{files({"a.s"}), {sequence(0x10, {row(0x10, 1), row(0x12, 4, 7)}, 0x14)}}};
  const SourceLineInfo info = matrix({"missing"}).first;
  const auto entry = sourceLineColumn(info, code(0x13));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->_sourcePos, (common::Pos<SourceFileInfo>{unknownSourceFile(), 4, 40}));
  EXPECT_EQ(unknownSourceFile(), (SourceFileInfo{"<unknown>", std::nullopt, false, ""}));
  const std::map<std::string, LineAddresses> lines = {{"", {{4, Address{0x12}}}},
                                                      {"a.s", {{1, Address{0x10}}}}};
  EXPECT_EQ(info._subRanges.at(0)._fileLineMap, lines);
}

TEST_F(LineMatrixTest, OfOnePathUnderTwoNumbersOnlyTheHigherNumbersLinesCount) {
  prepared_["twice"] = {
      LineUnit{files({"a.s", "a.s"}), {sequence(0x10, {row(0x10, 3, 1), row(0x12, 8, 2)}, 0x14)}}};
  const auto [info, table] = matrix({"twice"});
  const std::map<std::string, LineAddresses> lines = {{"a.s", {{8, Address{0x12}}}}};
  EXPECT_EQ(info._subRanges.at(0)._fileLineMap, lines);
  EXPECT_EQ(oneAddress(findAddress(table, info, "a.s", 3)), code(0x12));
}

TEST_F(LineMatrixTest, FindsTheFirstAddressOfALineOrOfTheNextLineWithCode) {
  prepared_["lines"] = {
      LineUnit{files({"a.s", "b.s"}),
               {sequence(0x10, {row(0x10, 5), row(0x12, 9), row(0x13, 5), row(0x14, 12)}, 0x16)}}};
  const auto [info, table] = matrix({"lines"});
  // The table gets a file that no sub-range names. Its lookup must fail as an unknown file, not as
  // a missing line, which shows that being in the table is not enough.
  SourceFiles withStray = table;
  withStray._fileInfo.emplace("c.s", SourceFileInfo{"c.s", std::nullopt, false, ""});
  const struct {
    std::string file;
    std::int64_t line;
    std::expected<FullAddress, std::string> expected;
  } cases[] = {
      {"a.s", 5, code(0x10)},
      {"a.s", 7, code(0x12)},
      {"/root/a.s", 12, code(0x14)},
      {"a.s", 120, std::unexpected("no matching line number 120 in file a.s")},
      {"a.s", 0, std::unexpected("no matching line number 0 in file a.s")},
      {"a.s", -3, std::unexpected("no matching line number -3 in file a.s")},
      // Listed by the program, but no row names it.
      {"b.s", 1, std::unexpected("no matching line number 1 in file b.s")},
      {"x.s", 1, std::unexpected("no such file in debugging information: x.s")},
      {"c.s", 1, std::unexpected("no such file in debugging information: c.s")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(oneAddress(findAddress(withStray, info, c.file, c.line)), c.expected)
        << c.file << " " << c.line;
}

TEST_F(LineMatrixTest, ALineInTwoSequencesTakesTheSmallerMatchThenTheEarlierSequence) {
  // Asked for 10, the second sequence has the line itself. Asked for 11, the candidates are 12 at
  // 0x40 and 20 at 0x12, and the smaller line wins. Asked for 20, both have it, and the earlier
  // sequence gives 0x42 although 0x12 is the lower address.
  prepared_["two"] = {LineUnit{files({"a.s"}),
                               {sequence(0x40, {row(0x40, 12), row(0x42, 20)}, 0x44),
                                sequence(0x10, {row(0x10, 10), row(0x12, 20)}, 0x14)}}};
  const auto [info, table] = matrix({"two"});
  EXPECT_EQ(oneAddress(findAddress(table, info, "a.s", 10)), code(0x10));
  EXPECT_EQ(oneAddress(findAddress(table, info, "a.s", 11)), code(0x40));
  EXPECT_EQ(oneAddress(findAddress(table, info, "a.s", 20)), code(0x42));
}

// Two units name a file util.s, each relative to its own compilation
// directory: two files, each row in its own unit's; a line of the bare
// name is found in each file that has it, or when none has, in each whose
// next line with code is the nearest.
TEST_F(LineMatrixTest, OneFileNameInTwoCompileDirectoriesIsTwoFiles) {
  prepared_["a"] = {LineUnit{files({"util.s"}), {sequence(0x10, {row(0x10, 6)}, 0x12)}, "/a"}};
  prepared_["b"] = {
      LineUnit{files({"util.s"}), {sequence(0x20, {row(0x20, 6), row(0x21, 7)}, 0x22)}, "/b"}};
  const auto [info, table] = matrix({"a", "b"});
  EXPECT_EQ(table._fileInfo.size(), 2u);
  const struct {
    std::uint64_t address;
    std::string directory;
  } rows[] = {{0x10, "/a"}, {0x20, "/b"}, {0x21, "/b"}};
  for (const auto& r : rows) {
    const auto entry = sourceLineColumn(info, code(r.address));
    ASSERT_TRUE(entry) << r.address;
    EXPECT_EQ(entry->_sourcePos.posFile,
              (SourceFileInfo{"util.s", r.directory + "/util.s", false, "", r.directory}))
        << r.address;
  }
  using Found = std::expected<std::vector<FullAddress>, std::string>;
  const struct {
    std::string file;
    std::int64_t line;
    Found expected;
  } cases[] = {
      {"util.s", 6, std::vector{code(0x10), code(0x20)}},
      {"util.s", 7, std::vector{code(0x21)}},
      {"util.s", 5, std::vector{code(0x10), code(0x20)}},
      {"/b/util.s", 6, std::vector{code(0x20)}},
      {"/a/util.s", 6, std::vector{code(0x10)}},
      {"a/util.s", 6, std::vector{code(0x10)}},
      {"/a/util.s", 7, std::unexpected("no matching line number 7 in file /a/util.s")},
      {"/c/util.s", 6, std::unexpected("no such file in debugging information: /c/util.s")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findAddress(table, info, c.file, c.line), c.expected) << c.file << " " << c.line;
}

TEST_F(LineMatrixTest, TheAddressOfALineKeepsTheMemoryAndBankOfItsSequence) {
  LineSequence banked = sequence(0x10, {row(0x10, 1)}, 0x12);
  // Only the start is moved to data memory, bank 3; the rows stay in code memory. The row is still
  // used because rows are filtered by number alone, and the address found takes its memory and
  // bank from the start. A lookup in code memory then misses.
  banked.start = FullAddress{Address{0x10}, MemoryKind::Data, Bank{3}};
  prepared_["banked"] = {LineUnit{files({"a.s"}), {banked}}};
  const auto [info, table] = matrix({"banked"});
  EXPECT_EQ(oneAddress(findAddress(table, info, "a.s", 1)),
            (FullAddress{Address{0x10}, MemoryKind::Data, Bank{3}}));
  EXPECT_EQ(lineAt(info, 0x10), std::nullopt);
}

TEST_F(LineMatrixTest, AFailingSectionGivesOnlyTheErrorTextsInSectionOrder) {
  // The readable unit contributes nothing to either result. In the second build it stands between
  // two failures of different kinds, so the order of the texts shows the order of the sections.
  const LineInfoResult one = build({unitA, brokenUnitA()});
  ASSERT_FALSE(one.has_value());
  EXPECT_EQ(one.error(), std::vector<std::string>{std::string(file::dwarf::lineRangeZeroText)});
  const LineInfoResult two = build({brokenUnitA(), unitA, unitA + " 00 00"});
  ASSERT_FALSE(two.has_value());
  EXPECT_EQ(two.error(),
            (std::vector<std::string>{std::string(file::dwarf::lineRangeZeroText),
                                      "not enough bytes at offset 79 of .debug_line"}));
  // Holds after both builds: reading finishes before any file is entered, so even the readable
  // sections caused no call.
  EXPECT_TRUE(calls_.empty());
}

TEST_F(LineMatrixTest, AddsEachProgramsFilesPerSequenceInFileNumberOrder) {
  // The path b.s has number 1 and a.s number 2, so the logged order follows the numbers and not
  // the names. Both files are added again for the second sequence, because each sequence starts
  // from an empty table. Rows name only file 1, yet the sub-range lists both.
  prepared_["units"] = {
      LineUnit{files({"b.s", "a.s"}),
               {sequence(0x10, {row(0x10, 1)}, 0x12), sequence(0x20, {row(0x20, 1)}, 0x22)}},
      // Without sequences a program adds nothing, not even its files.
      LineUnit{files({"c.s"}), {}}};
  const auto [info, table] = matrix({"units"});
  EXPECT_EQ(calls_, (std::vector<std::string>{"b.s", "a.s", "b.s", "a.s"}));
  EXPECT_EQ(info._subRanges.size(), 2u);
  EXPECT_FALSE(table._fileInfo.contains("c.s"));
  EXPECT_EQ(info._subRanges.at(1)._matrixFiles.size(), 2u);
}

TEST_F(LineMatrixTest, AProgramWithoutSequencesAddsNoSubRangeAndNoFile) {
  // Files are entered once per sequence, so a program with none never reaches the add-file
  // operation and the table stays as it began.
  prepared_["empty"] = {LineUnit{files({"a.s"}), {}}};
  const auto [info, table] = matrix({"empty"});
  EXPECT_TRUE(info._subRanges.empty());
  EXPECT_EQ(table, newSourceFiles);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(LineMatrixTest, RowsOutsideTheSequenceAreDroppedAndAnInvertedSequenceCoversNothing) {
  prepared_["outside"] = {
      LineUnit{files({"a.s", "b.s"}),
               {sequence(0x10, {row(0x08, 1), row(0x10, 2), row(0x30, 3), row(0x12, 4)}, 0x14),
                LineSequence{code(0x40), code(0x30), {row(0x40, 7, 2), row(0x30, 7, 2, true)}}}}};
  const auto [info, table] = matrix({"outside"});
  EXPECT_EQ(lineAt(info, 0x10), 2);
  EXPECT_EQ(lineAt(info, 0x12), 4);
  EXPECT_EQ(lineAt(info, 0x30), std::nullopt);
  EXPECT_EQ(oneAddress(findAddress(table, info, "a.s", 1)), code(0x10));
  EXPECT_EQ(oneAddress(findAddress(table, info, "a.s", 3)), code(0x12));
  // The inverted sequence has no rows left but still lists its files, so b.s is known and only its
  // line is missing.
  EXPECT_EQ(oneAddress(findAddress(table, info, "b.s", 7)),
            std::unexpected("no matching line number 7 in file b.s"));
  EXPECT_TRUE(info._subRanges.at(1)._matrix.empty());
  EXPECT_TRUE(table._fileInfo.contains("b.s"));
}

TEST_F(LineMatrixTest, ARowWhoseFileWasNotEnteredIsAnInternalError) {
  // The unit lists a.s, so the row's number resolves to a path, but the table has no record under
  // it. That is treated as a broken build and not as an unknown file.
  enterFiles_ = false;
  prepared_["lost"] = {LineUnit{files({"a.s"}), {sequence(0x10, {row(0x10, 1)}, 0x12)}}};
  try {
    (void)build({"lost"});
    // Reached only if the build returns normally.
    FAIL() << "no internal error";
  } catch (const common::MyException& e) {
    EXPECT_STREQ(e.what(), "internal error: cannot locate debug file: a.s");
  }
}

TEST_F(LineMatrixTest, SourceLocationSetsThePositionAndTheWindowOfAFileOnDisk) {
  prepared_["at20"] = {
      LineUnit{files({"a.s", "lost.s"}),
               {sequence(0x10, {row(0x10, 20)}, 0x12), sequence(0x20, {row(0x20, 20, 2)}, 0x22)}}};
  const SourceLineInfo info = matrix({"at20"}).first;
  // The location starts with source text of its own, to show that only the position and the window
  // are replaced.
  Location start = basicLocation(code(0x11));
  start.locSource = {"kept"};
  const Location found = sourceLocation(5, 5, info, start);
  ASSERT_TRUE(found.locPos);
  EXPECT_EQ(found.locPos->posLine, 20);
  EXPECT_EQ(found.locPos->posCol, 200);
  EXPECT_EQ(found.locSourceDesc, (SourceContextRange{"/root/a.s", 15, 24, 20}));
  EXPECT_EQ(found.locSource, std::vector<std::string>{"kept"});

  Location stale = basicLocation(code(0x20));
  // An old window is planted here: it must be cleared when the position is found but the file has
  // no path on disk.
  stale.locSourceDesc = SourceContextRange{"old", 1, 2, 1};
  const Location notOnDisk = sourceLocation(5, 5, info, stale);
  ASSERT_TRUE(notOnDisk.locPos);
  EXPECT_EQ(notOnDisk.locPos->posFile._sourceFilename, "lost.s");
  EXPECT_EQ(notOnDisk.locSourceDesc, std::nullopt);

  // No sequence contains 0x30, so the location comes back whole, with even the old window in
  // place.
  Location far = stale;
  far.locAdr = code(0x30);
  const Location outside = sourceLocation(5, 5, info, far);
  EXPECT_EQ(outside.locPos, std::nullopt);
  EXPECT_EQ(outside.locSourceDesc, far.locSourceDesc);
}

// The value that the dense rule gives one address: the cursor walk over the
// rows, each address of [start, end] assigned in turn.
std::int64_t denseLine(const std::vector<LineRow>& rows, std::uint64_t end, std::uint64_t x) {
  std::uint64_t cursor = rows.front()._smAddress._address._unAddress;
  if (x <= cursor)
    return rows.front()._smLine;
  ++cursor;
  std::int64_t current = rows.front()._smLine;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::uint64_t a = rows[i]._smAddress._address._unAddress;
    if (a < cursor)
      continue;
    if (x < a)
      return current;
    current = rows[i]._smLine;
    if (x == a)
      return current;
    cursor = a + 1;
  }
  // The end plays no part in the result; it only checks that the caller asked within the range.
  EXPECT_LE(x, end);
  return current;
}

// One entry per address would need four billion of them here, so the size check shows that the
// matrix grows with its rows: five rows, with the end, give four runs. The probes sit on and
// beside the run boundaries and are compared with the address-by-address rule of `denseLine`.
TEST_F(LineMatrixTest, ASequenceOverTheWholeAddressSpaceIsBuiltFromItsRows) {
  const LineSequence whole = sequence(
      0, {row(0, 1), row(0x80000000, 2), row(0x40000000, 9), row(0xfffffff0, 3)}, 0xffffffff);
  prepared_["whole"] = {LineUnit{files({"a.s"}), {whole}}};
  const SourceLineInfo info = matrix({"whole"}).first;
  EXPECT_LE(info._subRanges.at(0)._matrix.size(), whole.rows.size());
  for (const std::uint64_t x : {0x0ull, 0x1ull, 0x40000000ull, 0x7fffffffull, 0x80000000ull,
                                0x80000001ull, 0xffffffefull, 0xfffffff0ull, 0xffffffffull})
    EXPECT_EQ(lineAt(info, x), denseLine(whole.rows, 0xffffffff, x)) << x;
  EXPECT_EQ(lineAt(info, 0x100000000), std::nullopt);
}

} // namespace
} // namespace vornale::debugger::info
