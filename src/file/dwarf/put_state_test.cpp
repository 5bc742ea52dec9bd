/*
 * Checks the builder that writes a section's bytes through a state object and hands back the
 * bytes, the relocations, the updated section record and the action's own result. An action starts
 * at offset 0, writes or reserves bytes, takes handles for fields whose value comes later, and has
 * to set those handles before it ends. The addresses go through makeReloc, which produces both the
 * relocation and the next symbol table. Failures inside an action surface as common::MyException,
 * whose text internalErrorOf returns for comparison.
 */
#include "file/dwarf/put_state.hpp"

#include "common/exception.hpp"
#include "file/dwarf/leb128.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace {

using translator::clang::Endian;

struct TestRelocation {
  std::uint64_t offset;
  std::string symbol;
  friend bool operator==(const TestRelocation&, const TestRelocation&) = default;
};

struct TestRecord {
  std::vector<std::string> _extSymTab;
  std::vector<std::uint64_t> _lineProgramOffsets;
  friend bool operator==(const TestRecord&, const TestRecord&) = default;
};

using State = PutState<TestRelocation, TestRecord, std::string>;

// Each address names its symbol in the table the first time.
std::pair<std::vector<std::string>, TestRelocation>
makeReloc(std::uint64_t offset, const std::string& symbol, const std::vector<std::string>& table) {
  // The grown table is returned by value and has to replace the old one, or the next address would
  // start again from the earlier table.
  auto out = table;
  out.push_back(symbol);
  return {out, TestRelocation{offset, symbol}};
}

template <typename F> auto run(Endian endian, F&& f, TestRecord record = {}) {
  return runPS<TestRelocation, TestRecord, std::string>(endian, common::StorageSize{4}, makeReloc,
                                                        std::move(record), std::forward<F>(f));
}

// Gives the exception's text, or "no failure" when f returns normally. An exception of an
// unrelated type passes through and fails the test in GoogleTest.
std::string internalErrorOf(auto&& f) {
  try {
    f();
  } catch (const common::MyException& e) {
    return e.what();
  }
  return "no failure";
}

TEST(SizedSectionBuilder, EmptyComputationGivesNothing) {
  // A record with contents shows that it comes back unchanged, which an empty one could not tell
  // from a reset.
  const TestRecord record{{"x"}, {3}};
  const auto r = run(
      Endian::BigEndian, [](State&) {}, record);
  EXPECT_EQ(r.bytes, "");
  EXPECT_TRUE(r.relocations.empty());
  EXPECT_EQ(r.sectionRecord, record);
}

TEST(SizedSectionBuilder, WordsFollowTheByteOrder) {
  auto words = [](State& s) {
    s.putWord8(0xAB);
    s.putWord16(0x1234);
    s.putWord32(0x12345678);
    s.putWord64(0x0102030405060708);
    // 1 + 2 + 4 + 8 = 15, the offset after the last word.
    return s.getOffset();
  };
  const auto big = run(Endian::BigEndian, words);
  EXPECT_EQ(big.bytes,
            std::string("\xAB\x12\x34\x12\x34\x56\x78\x01\x02\x03\x04\x05\x06\x07\x08", 15));
  EXPECT_EQ(big.result, 15u);
  const auto little = run(Endian::LittleEndian, words);
  EXPECT_EQ(little.bytes,
            std::string("\xAB\x34\x12\x78\x56\x34\x12\x08\x07\x06\x05\x04\x03\x02\x01", 15));
}

TEST(SizedSectionBuilder, WordsUnderAnotherByteOrderAreAnInternalError) {
  EXPECT_NE(internalErrorOf([] { run(Endian::PDPEndian, [](State& s) { s.putWord16(1); }); }),
            "no failure");
  EXPECT_NE(internalErrorOf([] { run(Endian::UnknownEndian, [](State& s) { s.putWord32(1); }); }),
            "no failure");
  // Bytes and texts alone build under any byte order.
  EXPECT_EQ(run(Endian::PDPEndian, [](State& s) { s.putString("ab"); }).bytes, "ab");
}

TEST(SizedSectionBuilder, PlaceHoldersTextsAndAddresses) {
  const auto r = run(Endian::BigEndian, [](State& s) {
    // Zero and negative counts add nothing, so the offset is still 0 below; after that 5 + 2 + 3
    // bytes give 10.
    s.putPlaceHolder(0);
    s.putPlaceHolder(-3);
    EXPECT_EQ(s.getOffset(), 0u);
    s.putPlaceHolder(5);
    s.putStringUtf8("\xC3\xA9"); // one character, two bytes
    s.putLazyByteString(std::string("\0\1\2", 3));
    EXPECT_EQ(s.getOffset(), 10u);
    s.putAddress("main");
    EXPECT_EQ(s.getOffset(), 14u);
    s.putAddress("loop");
  });
  // An address is four zero bytes, and its relocation carries the offset where the field begins:
  // 10 and 14, not the 14 and 18 that follow the fields.
  EXPECT_EQ(r.bytes, std::string("\0\0\0\0\0\xC3\xA9\0\1\2", 10) + std::string(8, '\0'));
  EXPECT_EQ(r.relocations, (std::vector<TestRelocation>{{10, "main"}, {14, "loop"}}));
  EXPECT_EQ(r.sectionRecord._extSymTab, (std::vector<std::string>{"main", "loop"}));
}

TEST(SizedSectionBuilder, LineProgramStartsAreRecorded) {
  const auto r = run(
      Endian::BigEndian,
      [](State& s) {
        s.startLineProgram();
        s.putPlaceHolder(40);
        s.startLineProgram();
      },
      TestRecord{{}, {7}});
  // The 7 already in the record stays in front; a start appends the offset current at the call.
  EXPECT_EQ(r.sectionRecord._lineProgramOffsets, (std::vector<std::uint64_t>{7, 0, 40}));
  EXPECT_EQ(r.bytes.size(), 40u);
}

TEST(SizedSectionBuilder, HandlesArePatchedWithTheirLow32Bits) {
  auto section = [](State& s) {
    s.putPlaceHolder(8);
    const Handle h = s.getLocationHandle();
    EXPECT_EQ(handleOffset(h), 8u);
    // Taking a handle writes nothing, so the four bytes to be patched are reserved here. Without
    // them the patch would fall on the start of the text.
    s.putPlaceHolder(4);
    s.putString("abcdef");
    // The later value wins, and 0x100000006 is cut to 6.
    s.setHandle(h, 7);
    s.setHandle(h, 0x100000006);
  };
  const auto big = run(Endian::BigEndian, section);
  EXPECT_EQ(big.bytes, std::string(8, '\0') + std::string("\0\0\0\x06", 4) + "abcdef");
  const auto little = run(Endian::LittleEndian, section);
  EXPECT_EQ(little.bytes, std::string(8, '\0') + std::string("\x06\0\0\0", 4) + "abcdef");
}

TEST(SizedSectionBuilder, HandleAtTheEndGrowsTheSection) {
  const auto r = run(Endian::BigEndian, [](State& s) {
    s.putString("ab");
    // The field starts at offset 2, the end of the section, so the patch supplies the four missing
    // bytes and the length goes from 2 to 6.
    const Handle h = s.getLocationHandle();
    s.setHandle(h, 0x01020304);
  });
  EXPECT_EQ(r.bytes, std::string("ab\x01\x02\x03\x04", 6));
}

TEST(SizedSectionBuilder, FieldSetWithoutTakingItIsPatched) {
  const auto r = run(Endian::BigEndian, [](State& s) {
    s.putPlaceHolder(6);
    // A handle made from a bare offset works like a taken one. 0x41424344 is ABCD in big-endian
    // order and covers bytes 2 to 5.
    s.setHandle(Handle{2}, 0x41424344);
  });
  EXPECT_EQ(r.bytes, std::string("\0\0ABCD", 6));
}

TEST(SizedSectionBuilder, UnsetHandleIsAnInternalError) {
  EXPECT_EQ(internalErrorOf([] {
              run(Endian::BigEndian, [](State& s) {
                s.getLocationHandle();
                // Writing bytes at the field does not count as setting it; that takes a setHandle
                // call.
                s.putWord32(0);
              });
            }),
            "internal error: section builder: the field at offset 0 was never set");
}

TEST(SizedSectionBuilder, PutSizeMeasuresWithoutWriting) {
  const auto r = run(Endian::BigEndian, [](State& s) {
    s.putWord8(1);
    const Handle h = s.getLocationHandle();
    s.putWord32(0);
    // 4 + 3 + 4 + 0 + 2 = 13: the handle adds no bytes, and 300 takes two as ULEB128. The
    // relocation, the symbol and the unset handle of the measured action are dropped, so that
    // handle raises no error at the end.
    const std::uint64_t n = s.putSize([](State& m) {
      m.putWord32(5);
      m.putString("abc");
      m.putAddress("x");
      m.getLocationHandle();
      encodeULEB128(m, 300);
    });
    EXPECT_EQ(n, 13u);
    EXPECT_EQ(s.getOffset(), 5u);
    EXPECT_EQ(s._relocs.size(), 0u);
    // The one entry is h, taken before the measuring.
    EXPECT_EQ(s._handles.size(), 1u);
    s.setHandle(h, n);
    return n;
  });
  EXPECT_EQ(r.bytes, std::string("\x01\0\0\0\x0d", 5));
  EXPECT_TRUE(r.sectionRecord._extSymTab.empty());
}

} // namespace
} // namespace vornale::file::dwarf
