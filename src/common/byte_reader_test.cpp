#include "common/byte_reader.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vornale::common {
namespace {

TEST(ByteReader, ReadsBytesAndWordsInBothOrders) {
  const auto r = runByteReader(std::string("\x12\x34\x56\x78\x9a", 5), [](ByteReader& in) {
    EXPECT_EQ(in.getWord(2, true), 0x1234u);
    EXPECT_EQ(in.getWord(2, false), 0x7856u);
    EXPECT_EQ(in.bytesRead(), 4u);
    EXPECT_FALSE(in.isEmpty());
    return in.getWord8();
  });
  EXPECT_EQ(*r, 0x9a);
}

TEST(ByteReader, ReadPastTheEndFailsWithNotEnoughBytes) {
  EXPECT_EQ(runByteReader("", [](ByteReader& in) { return in.getWord8(); }).error(),
            "not enough bytes");
  EXPECT_EQ(runByteReader("abc", [](ByteReader& in) { return in.getWord(4, true); }).error(),
            "not enough bytes");
  // A huge count fails before anything is allocated.
  EXPECT_EQ(runByteReader("abc", [](ByteReader& in) { return in.getBytes(UINT64_MAX); }).error(),
            "not enough bytes");
  EXPECT_EQ(runByteReader("abc",
                          [](ByteReader& in) {
                            in.skip(4);
                            return 0;
                          })
                .error(),
            "not enough bytes");
  EXPECT_EQ(*runByteReader("abc",
                           [](ByteReader& in) {
                             in.skip(-5);
                             return in.getBytes(3);
                           }),
            "abc");
}

TEST(ByteReader, AShortReadTellsWhereItBeganCountedFromTheBase) {
  const auto shortAt = [](ByteReader& in, auto read) -> std::optional<std::uint64_t> {
    try {
      read(in);
    } catch (const ByteReadFailure& e) {
      return e.shortAt();
    }
    return std::nullopt;
  };
  ByteReader plain("abcde");
  EXPECT_EQ(shortAt(plain,
                    [](ByteReader& in) {
                      in.skip(3);
                      in.getWord(4, false);
                    }),
            3u);
  ByteReader based("abc", 100);
  EXPECT_EQ(shortAt(based,
                    [](ByteReader& in) {
                      in.getWord8();
                      in.isolate(1, [](ByteReader& unit) { unit.getBytes(2); });
                    }),
            101u);
  ByteReader fresh("abc", 100);
  EXPECT_EQ(shortAt(fresh, [](ByteReader& in) { in.failShort(); }), 100u);
  // Other failures carry no position.
  EXPECT_EQ(shortAt(fresh, [](ByteReader&) { ByteReader::fail("bad"); }), std::nullopt);
}

TEST(ByteReader, LookAheadKeepsOnlyWhatSucceeded) {
  const auto r = runByteReader("ab", [](ByteReader& in) {
    const auto none = in.lookAhead([](ByteReader& i) -> std::optional<int> {
      i.getWord8();
      return std::nullopt;
    });
    EXPECT_FALSE(none);
    EXPECT_EQ(in.bytesRead(), 0u);
    const auto some =
        in.lookAhead([](ByteReader& i) -> std::optional<int> { return i.getWord8(); });
    EXPECT_EQ(some, 'a');
    return in.bytesRead();
  });
  EXPECT_EQ(*r, 1u);
}

TEST(ByteReader, IsolateConfinesTheDecoderAndWantsEveryByte) {
  auto drain = [](ByteReader& in) {
    Bytes out;
    while (!in.isEmpty())
      out += static_cast<char>(in.getWord8());
    return out;
  };
  EXPECT_EQ(*runByteReader("abcd",
                           [&](ByteReader& in) {
                             const Bytes inside = in.isolate(2, drain);
                             return inside + "|" + drain(in);
                           }),
            "ab|cd");
  EXPECT_EQ(runByteReader("abcd", [&](ByteReader& in) { return in.isolate(-1, drain); }).error(),
            "isolate: negative size");
  EXPECT_EQ(runByteReader("abc", [&](ByteReader& in) { return in.isolate(5, drain); }).error(),
            "isolate: the decoder consumed 3 bytes which is less than the expected 5 bytes");
  EXPECT_EQ(runByteReader("abcd",
                          [](ByteReader& in) {
                            return in.isolate(3, [](ByteReader& i) { return i.getWord8(); });
                          })
                .error(),
            "isolate: the decoder consumed 1 bytes which is less than the expected 3 bytes");
  EXPECT_EQ(runByteReader("abcd",
                          [](ByteReader& in) {
                            return in.isolate(1, [](ByteReader& i) { return i.getWord(2, true); });
                          })
                .error(),
            "not enough bytes");
}

} // namespace
} // namespace vornale::common
