// The ar library reader over archives built byte by byte, the library
// lookup with a temporary install root, and archives that GNU ar and
// llvm-ar make from objects of the object writer.

#include "file/archive.hpp"

#include "common/file_io.hpp"
#include "common/io_failure.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace vornale::file {
namespace {

namespace fs = std::filesystem;

std::string padded(std::string text, std::size_t width) {
  // resize also cuts text longer than the field, so a header built from these keeps its length
  // whatever is passed in.
  text.resize(width, ' ');
  return text;
}

// One member: the header with the name field and the data's size, the
// data, and the padding byte after odd data.
std::string member(const std::string& name, const std::string& data,
                   const std::string& marker = "`\n") {
  // The four fields after the name take 12 + 6 + 6 + 8 = 32 bytes, the stretch the reader skips;
  // the size field then starts at byte 48 and the marker at byte 58 of the member.
  std::string out = padded(name, 16) + padded("0", 12) + padded("0", 6) + padded("0", 6) +
                    padded("100644", 8) + padded(std::to_string(data.size()), 10) + marker + data;
  if (data.size() % 2 == 1)
    out += '\n';
  return out;
}

// The value as `width` bytes, most significant first: word(0x44) gives 00 00 00 44. The loop tests
// i before lowering it, so the unsigned counter ends after the shift by 0.
std::string word(std::uint64_t value, unsigned width = 4) {
  std::string out;
  for (unsigned i = width; i-- > 0;)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// The body of a symbol table with the (name, header offset) entries.
std::string symbolTable(const std::vector<std::pair<std::string, std::uint64_t>>& entries,
                        unsigned width = 4) {
  // Offsets and names grow in separate strings because the table stores the count and all offsets
  // ahead of the first name.
  std::string offsets = word(entries.size(), width);
  std::string names;
  for (const auto& [name, offset] : entries) {
    offsets += word(offset, width);
    names += name + '\0';
  }
  return offsets + names;
}

// Eight bytes long, so the first member's header is at offset 8 in the archives below.
const std::string arMagic = "!<arch>\n";

// The fixed path is where the "lib.a: " in front of the expected errors comes from.
std::expected<Archive, std::string> decode(const std::string& bytes) {
  return decodeArchive("lib.a", bytes);
}

// The expected member map, numbered from 1 in list order as the reader does it. The list is taken
// by value so that its pairs can be moved out.
ArchiveMembers members(std::vector<std::pair<std::string, std::string>> list) {
  ArchiveMembers out;
  std::int64_t i = 1;
  for (auto& m : list)
    out[i++] = std::move(m);
  return out;
}

TEST(ArchiveReader, FormatFailuresStartWithThePath) {
  // 60 header bytes and 2 data bytes, with no padding: a member put after it starts at 8 + 62 =
  // 70.
  const std::string oneFile = member("a.o/", "ab");
  // The positions in the messages count from the start of the archive. The padding byte after
  // "abc" is at 8 + 60 + 3 = 71, the first end marker at 8 + 58 = 66, and the marker of a member
  // behind oneFile at 70 + 58 = 128. Cutting a member to 63 bytes removes just its padding byte.
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"!<arc", "lib.a: not enough bytes"},
      {"!<thin>\n", "lib.a: not an archive file"},
      {arMagic + member("a.o/", "abc").substr(0, 63), "lib.a: not enough bytes"},
      {arMagic + member("a.o/", "abc").substr(0, 63) + "X", "lib.a: not padded with 0x0A at: 71"},
      {arMagic + member("a.o/", "ab", "`\r"), "lib.a: incorrect end marker of header at: 66"},
      {arMagic + oneFile + member("b.o/", "cd", "\n`"),
       "lib.a: incorrect end marker of header at: 128"},
      {arMagic + member("/x", ""), "lib.a: bad file name: /x              "},
      {arMagic + member("/", ""), "lib.a: symbol table of 0 bytes has no count"},
      // A size beyond the end of the file.
      {arMagic + member("a.o/", "ab").substr(0, 48) + padded("3", 10) + "`\nab",
       "lib.a: not enough bytes"},
      // Trailing bytes shorter than a header, unless their name is refused.
      {arMagic + oneFile + "abc", "lib.a: not enough bytes"},
      {arMagic + oneFile + padded("/?", 20), "lib.a: bad file name: /?              "},
      // A BSD name longer than its member.
      {arMagic + member("#1/5", "abc"), "lib.a: member name longer than the member at: 8"},
  };
  for (const auto& c : cases) {
    const auto read = decode(c.bytes);
    // Has to stop the test here, because error() may not be called on a result that holds a value.
    ASSERT_FALSE(read) << c.error;
    EXPECT_EQ(read.error(), c.error);
  }
}

TEST(ArchiveReader, MagicAloneIsAnEmptyArchive) {
  // The member loop never runs, yet the path is still recorded.
  EXPECT_EQ(decode(arMagic), (Archive{{}, {}, "lib.a"}));
}

TEST(ArchiveReader, MembersKeepTheirNamesContentsAndOrder) {
  // A name stops at its first slash, so "a/b/" becomes "a"; "foo.o" has none and keeps the blanks
  // up to 16 characters. The last member has 12 + 4 = 16 data bytes, of which the first 12 are the
  // name. Its literal needs the explicit length, or the string would end at the first NUL.
  const std::string bytes = arMagic + member("foo.o/", "abc") + member("a/b/", "") +
                            member("foo.o", "x") +
                            member("#1/12", std::string("long.o\0\0\0\0\0\0", 12) + "body");
  const auto read = decode(bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->arMembers,
            members({{"foo.o", "abc"}, {"a", ""}, {"foo.o           ", "x"}, {"long.o", "body"}}));
  EXPECT_TRUE(read->arSymbols.empty());
}

TEST(ArchiveReader, MemberSizeSkipsLeadingBlanksAndStopsAtTheFirstOtherCharacter) {
  // The largest value that ten digits can hold, 9999999999, does not fit in 32 bits, so it also
  // checks the width of the result.
  const std::pair<std::string, std::uint64_t> cases[] = {
      {"123       ", 123}, {"0000000010", 10}, {"  12      ", 12},         {"4x2       ", 4},
      {"          ", 0},   {"x12       ", 0},  {"9999999999", 9999999999},
  };
  for (const auto& [field, size] : cases)
    EXPECT_EQ(memberSize(field), size) << field;
}

TEST(ArchiveReader, NameFieldsClassifyMembers) {
  // The first entry takes 18 characters, a slash and a newline, so the second starts at offset 20.
  // The table is 25 bytes long, which puts offset 50 past its end and gives an empty name rather
  // than an error.
  const std::string longNames = "abcdefghijklmnop.o/\nx.o/\n";
  const std::pair<std::string, FileObject> cases[] = {
      {"/               ", SymbolTable{4}},
      {std::string("/\0              ", 16), SymbolTable{4}},
      {"/SYM64/         ", SymbolTable{8}},
      {"//              ", StringTable{}},
      {"/0              ", File{"abcdefghijklmnop.o"}},
      {"/20             ", File{"x.o"}},
      {"/50             ", File{""}},
      {"#1/20           ", FileNameInData{20}},
      {"#1/x            ", File{"#1"}},
  };
  for (const auto& [field, kind] : cases)
    EXPECT_EQ(classifyMemberName(field, longNames), kind) << field;
  // With an empty table every offset is past the end, as for a reference that comes before the
  // long-name table.
  EXPECT_EQ(classifyMemberName("/4              ", ""), FileObject{File{""}});
}

TEST(ArchiveReader, LongNamesComeFromTheLatestLongNameTable) {
  const std::string table = "abcdefghijklmnop.o/\nx.o/\n";
  // The first "/0" is read while the table is still empty, so its member gets an empty name but
  // still takes number 1. The table itself takes no number. Its 25 bytes are odd, so the padding
  // after it is covered too.
  const std::string bytes = arMagic + member("/0", "early") + member("//", table) +
                            member("/0", "one") + member("/20", "two");
  const auto read = decode(bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->arMembers,
            members({{"", "early"}, {"abcdefghijklmnop.o", "one"}, {"x.o", "two"}}));
}

TEST(ArchiveReader, SplitNulNamesEndsANameAtEveryNul) {
  // Two NUL bytes in a row give an empty name between them, while a NUL at the very end adds
  // nothing. The lengths are explicit because the literals contain NUL bytes.
  const std::pair<std::string, std::vector<Bytes>> cases[] = {
      {std::string("a\0\0b\0", 5), {"a", "", "b"}},
      {std::string("\0", 1), {""}},
      {"ab", {"ab"}},
      {"", {}},
      {std::string("a\0b", 3), {"a", "b"}},
  };
  for (const auto& [area, names] : cases)
    EXPECT_EQ(splitNulNames(area), names);
}

// Runs readSymbolTable on a bare body without an archive around it. The size is passed apart from
// the body, as the reader takes it from the member header.
std::expected<PendingSymbols, std::string> symbolBody(const std::string& body, std::uint64_t size,
                                                      unsigned width = 4) {
  return common::runByteReader(body, [&](common::ByteReader& in) {
    auto pending = readSymbolTable(in, size, width);
    // On success the whole member must be consumed, dropped names included, or the next header
    // would be read from the wrong place. A failed read returns its error without reaching this
    // check.
    EXPECT_EQ(in.bytesRead(), size);
    return pending;
  });
}

TEST(ArchiveSymbolTable, NamesPairWithOffsetsInTableOrder) {
  // 0x44 is 68 and 0x80 is 128: the first offset goes with "foo" and the second with "bar",
  // although the map lists "bar" first.
  const std::string body = word(2) + word(0x44) + word(0x80) + std::string("foo\0bar\0", 8);
  const struct {
    std::string body;
    PendingSymbols pending;
  } cases[] = {
      {body, {{"bar", {128}}, {"foo", {68}}}},
      {word(0) + std::string("foo\0", 4), {}},
      // Offsets beyond the names and names beyond the offsets are dropped.
      {word(3) + word(10) + word(20) + word(30) + std::string("a\0b\0", 4),
       {{"a", {10}}, {"b", {20}}}},
      {word(2) + word(10) + word(20) + std::string("a\0b\0c\0", 6), {{"a", {10}}, {"b", {20}}}},
      // A name listed again puts its new offset in front.
      {symbolTable({{"A", 100}, {"B", 200}, {"A", 300}}), {{"A", {300, 100}}, {"B", {200}}}},
  };
  for (const auto& c : cases) {
    const auto pending = symbolBody(c.body, c.body.size());
    ASSERT_TRUE(pending) << pending.error();
    EXPECT_EQ(*pending, c.pending);
  }
  // The size is 8 for the count, 8 for the offset and 2 for "w" with its NUL, 18 in all. The
  // offset is 2^32, which would be lost if only four bytes were kept.
  const auto wide = symbolBody(symbolTable({{"w", 0x100000000}}, 8), 18, 8);
  ASSERT_TRUE(wide) << wide.error();
  EXPECT_EQ(*wide, (PendingSymbols{{"w", {0x100000000}}}));
}

TEST(ArchiveSymbolTable, ACountBeyondTheMemberIsAnError) {
  // The member has 4 + 96 = 100 bytes, room for (100 - 4) / 4 = 24 offsets. The large member
  // behind it holds enough bytes for 1000 offsets, so only a check against the table's own member
  // can refuse the count.
  const std::string bytes = arMagic + member("/", word(1000) + std::string(96, '\0')) +
                            member("a.o/", std::string(4000, 'x'));
  const auto read = decode(bytes);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "lib.a: symbol table count 1000 does not fit its member of 100 bytes");
  // The largest 64-bit count. Adding 1 to it wraps to 0, so a test that multiplied count + 1 by
  // the width would accept it; the division leaves room for (8 - 8) / 8 = 0 offsets.
  const auto wide = symbolBody(word(0xFFFFFFFFFFFFFFFF, 8), 8, 8);
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error(),
            "symbol table count 18446744073709551615 does not fit its member of 8 bytes");
}

TEST(ArchiveSymbolTable, OffsetsResolveToTheRegularMembersThere) {
  // A symbol table (32- or 64-bit), a long-name table, then two members;
  // the table's size does not depend on its offsets, so they are computed
  // from a first build.
  const std::string longNames = "a-very-long-member-name.o/\n";
  // 60 + 3 + 1 = 64 bytes with the padding, so the second regular member starts 64 bytes after the
  // first.
  const std::string one = member("/0", "one");
  for (const auto& [name, width] : {std::pair{"/", 4u}, std::pair{"/SYM64/", 8u}}) {
    // Takes the header offset of the first regular member. "f" is listed for both members and "g"
    // for the second only.
    const auto table = [&](std::uint64_t first) {
      return member(
          name,
          symbolTable({{"f", first}, {"g", first + one.size()}, {"f", first + one.size()}}, width));
    };
    // For width 4 the table member has 60 + 4 + 12 + 6 = 82 bytes and the long-name member 60 + 27
    // + 1 = 88, so the first regular header is at 8 + 82 + 88 = 178 and the second at 242.
    const std::uint64_t first = arMagic.size() + table(0).size() + member("//", longNames).size();
    const auto read =
        decode(arMagic + table(first) + member("//", longNames) + one + member("b.o/", "two"));
    ASSERT_TRUE(read) << read.error();
    // "f" yields {2, 1} because the offset listed later is put in front. The two tables take no
    // numbers.
    EXPECT_EQ(read->arSymbols, (ArchiveSymbols{{"f", {2, 1}}, {"g", {2}}})) << name;
    EXPECT_EQ(read->arMembers, members({{"a-very-long-member-name.o", "one"}, {"b.o", "two"}}));
  }
}

TEST(ArchiveSymbolTable, TheLastSymbolTableWins) {
  const std::string old = member("/", symbolTable({{"old", 200}}));
  // Both tables are 72 bytes long, as "old" and "new" have equal length, so a.o starts at 8 + 2 *
  // 72 = 152. The old table's offset 200 is no header and would fail the read if it were still
  // resolved.
  const std::string bytes = arMagic + old +
                            member("/", symbolTable({{"new", 8 + 2 * old.size()}})) +
                            member("a.o/", "ab");
  const auto read = decode(bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->arSymbols, (ArchiveSymbols{{"new", {1}}}));
}

TEST(ArchiveSymbolTable, AnOffsetThatNamesNoRegularMemberFailsTheRead) {
  const std::string file = member("a.o/", "ab");
  // Offset 8 is the symbol table's own header, which is no regular member. In the second case 77
  // is reported although 999 is listed first, since names are resolved in sorted order and "A"
  // precedes "B". Offset 9 is one byte past a real header.
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {arMagic + member("/", symbolTable({{"s", 8}})) + file,
       "lib.a: corrupt archive: lib.a, bad symbol table index: 8"},
      {arMagic + member("/", symbolTable({{"B", 999}, {"A", 77}})) + file,
       "lib.a: corrupt archive: lib.a, bad symbol table index: 77"},
      {arMagic + file + member("/", symbolTable({{"s", 9}})),
       "lib.a: corrupt archive: lib.a, bad symbol table index: 9"},
  };
  for (const auto& c : cases) {
    const auto read = decode(c.bytes);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.error);
  }
  // The same offset 8 is valid once the regular member comes first, and the table may follow the
  // member it refers to.
  const auto read = decode(arMagic + file + member("/", symbolTable({{"s", 8}})));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->arSymbols, (ArchiveSymbols{{"s", {1}}}));
}

// --- Files ------------------------------------------------------------------

class ArchiveFiles : public ::testing::Test {
protected:
  // The process id and test name keep concurrent runs apart, and leftovers under the same name are
  // removed first. The working directory moves to "work" because relative paths are looked up from
  // there.
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("vornale-archive-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "lib");
    fs::create_directories(root / "work");
    saved = fs::current_path();
    fs::current_path(root / "work");
  }
  void TearDown() override {
    // Leaves the temporary tree before deleting it, so the process is not left in a directory that
    // no longer exists.
    fs::current_path(saved);
    fs::remove_all(root);
  }
  void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a test reads them. Binary mode keeps newlines unchanged on every platform.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string library() const { return (root / "lib").string(); }

  fs::path root;
  // The working directory to go back to in TearDown.
  fs::path saved;
};

TEST_F(ArchiveFiles, ABareLibraryNameIsLookedForInTheLibraryDirectory) {
  write(root / "lib" / "libm.a", arMagic + member("m.o/", "mm"));
  write(root / "lib" / "bad.a", "not an archive");
  // A directory does not count as an existing file, so the search goes on to the library's x.a.
  fs::create_directory(root / "work" / "x.a");
  write(root / "lib" / "x.a", arMagic + member("x.o/", "xx"));
  // here.a exists in both places with different members, which shows that the working directory is
  // preferred.
  write(root / "work" / "here.a", arMagic + member("h.o/", "hh"));
  write(root / "lib" / "here.a", arMagic + member("other.o/", "oo"));

  const auto m = readArchiveIn(library(), "libm.a");
  ASSERT_TRUE(m) << m.error();
  // The recorded path is the bare name, not the place in the library directory; the error below
  // uses it the same way.
  EXPECT_EQ(*m, (Archive{{}, members({{"m.o", "mm"}}), "libm.a"}));
  EXPECT_EQ(readArchiveIn(library(), "bad.a").error(), "bad.a: not an archive file");
  EXPECT_EQ(readArchiveIn(library(), "x.a")->arMembers, members({{"x.o", "xx"}}));
  EXPECT_EQ(readArchiveIn(library(), "here.a")->arMembers, members({{"h.o", "hh"}}));
}

TEST_F(ArchiveFiles, OnlyABareNameEndingInDotAIsLookedUp) {
  // These files exist in the library directory, so only the rules on the name keep them from being
  // found there.
  write(root / "lib" / "libm.a", arMagic);
  write(root / "lib" / "libm.lib", arMagic);
  write(root / "lib" / "LIBM.A", arMagic);
  // In turn: a slash in the path, another extension, an extension in capitals, and a leading "./".
  // None of these paths exists under "work", so reading them fails.
  for (const std::string path : {"lib/libm.a", "libm.lib", "LIBM.A", "./libm.a"}) {
    EXPECT_EQ(archiveLocation(library(), path), path);
    EXPECT_THROW(readArchiveIn(library(), path), common::IOFailure) << path;
  }
  // This name does qualify for the lookup, but neither directory has it, so the path itself is
  // tried and cannot be read.
  EXPECT_THROW(readArchiveIn(library(), "missing.a"), common::IOFailure);
}

TEST_F(ArchiveFiles, ADirectoryThatIsReadFailsWithThePlatformError) {
  // The library has no d.a either, so archiveLocation falls back to the path, and it is the read
  // of the directory that fails.
  fs::create_directory(root / "work" / "d.a");
  EXPECT_THROW(readArchiveIn(library(), "d.a"), common::IOFailure);
}

} // namespace
} // namespace vornale::file
