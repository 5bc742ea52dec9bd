/*
 * Checks the LEB128 encoders, decoders and length functions against each other and against fixed
 * byte vectors, with gtest. The vectors are encoded, measured and decoded back, so the three views
 * of a number must agree. They reach past 64 bits because the code takes different paths for
 * machine words and for big integers. Further tests cover redundant, truncated and megabyte-long
 * input and the text used for numbers in messages.
 */
#include "file/dwarf/leb128.hpp"

#include "common/exception.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornale::file::dwarf {
namespace {

using common::Integer;

using test_bytes::hex;

Integer pow2(unsigned n) { return Integer(1) << n; }

// A number and its expected encoding, written as the spaced hex text that hex returns.
struct Vector {
  Integer value;
  std::string bytes;
};

// 12857 is 100 * 128 + 57, so it gives 57 with the continuation bit (b9) and then 100 (64). The
// decoder gathers nine groups, 63 bits, in one word; the ten-byte vectors go beyond that, and the
// last group of 2^64 starts at bit 63 and spills into a second limb.
TEST(Leb128, UnsignedVectorsEncodeAndDecode) {
  const Vector vectors[] = {
      {0, "00"},
      {2, "02"},
      {127, "7f"},
      {128, "80 01"},
      {129, "81 01"},
      {130, "82 01"},
      {12857, "b9 64"},
      {624485, "e5 8e 26"},
      {common::integerFromUint64(UINT64_MAX), "ff ff ff ff ff ff ff ff ff 01"},
      {pow2(64), "80 80 80 80 80 80 80 80 80 02"},
      {pow2(70), "80 80 80 80 80 80 80 80 80 80 01"},
  };
  for (const auto& v : vectors) {
    const std::string bytes = uleb128Bytes(v.value);
    EXPECT_EQ(hex(bytes), v.bytes) << v.value.get_str();
    EXPECT_EQ(lengthULEB128(v.value), bytes.size()) << v.value.get_str();
    const auto back = common::runByteReader(bytes, decodeULEB128);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, v.value);
  }
}

// The encoder may stop only when bit 0x40 of the last group matches the sign. 64 would end in 40
// and read back as -64, so a 00 follows; -65 leaves 3f with that bit clear, so it becomes bf 7f.
TEST(Leb128, SignedVectorsEncodeAndDecode) {
  const Vector vectors[] = {
      {0, "00"},
      {2, "02"},
      {-2, "7e"},
      {63, "3f"},
      {64, "c0 00"},
      {-64, "40"},
      {-65, "bf 7f"},
      {127, "ff 00"},
      {-127, "81 7f"},
      {128, "80 01"},
      {-128, "80 7f"},
      {129, "81 01"},
      {-129, "ff 7e"},
      {-1, "7f"},
      {common::integerFromInt64(INT64_MAX), "ff ff ff ff ff ff ff ff ff 00"},
      {common::integerFromInt64(INT64_MIN), "80 80 80 80 80 80 80 80 80 7f"},
      {-pow2(70), "80 80 80 80 80 80 80 80 80 80 7f"},
      {pow2(70), "80 80 80 80 80 80 80 80 80 80 01"},
  };
  for (const auto& v : vectors) {
    const std::string bytes = sleb128Bytes(v.value);
    EXPECT_EQ(hex(bytes), v.bytes) << v.value.get_str();
    EXPECT_EQ(lengthSLEB128(v.value), bytes.size()) << v.value.get_str();
    const auto back = common::runByteReader(bytes, decodeSLEB128);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, v.value);
  }
}

// The unsigned length is worked out from the bit count, rounded up to groups of seven: 16383 has
// 14 bits and needs two bytes, 16384 has 15 and needs three. The signed length runs the encoder
// and counts its bytes.
TEST(Leb128, LengthsCountGroups) {
  for (const int v : {0, 63, -1, -64})
    EXPECT_EQ(lengthSLEB128(v), 1u) << v;
  for (const int v : {64, -65, 127, -128})
    EXPECT_EQ(lengthSLEB128(v), 2u) << v;
  for (const int v : {0, 127})
    EXPECT_EQ(lengthULEB128(v), 1u) << v;
  for (const int v : {128, 300, 16383})
    EXPECT_EQ(lengthULEB128(v), 2u) << v;
  EXPECT_EQ(lengthULEB128(16384), 3u);
  EXPECT_EQ(lengthULEB128(pow2(64)), 10u);
}

// uleb128Bytes rejects the value before encodeULEB128 has a byte to pass on, so the sink stays
// empty. The sink needs nothing but putWord8.
TEST(Leb128, NegativeUnsignedValueIsAnInternalErrorBeforeAnyByte) {
  struct Collect {
    std::string bytes;
    void putWord8(std::uint8_t b) { bytes += static_cast<char>(b); }
  } sink;
  try {
    encodeULEB128(sink, Integer(-1));
    FAIL() << "no failure";
  } catch (const common::MyException& e) {
    EXPECT_EQ(std::string(e.what()), "internal error: encodeULEB128 with: -1");
  }
  EXPECT_TRUE(sink.bytes.empty());
  encodeSLEB128(sink, Integer(-129));
  EXPECT_EQ(hex(sink.bytes), "ff 7e");
}

TEST(Leb128, DecodersAcceptRedundantEncodingsAndStopBehindTheValue) {
  // The explicit size keeps the zero byte, at which a plain literal would end. The input holds
  // three values: 80 80 00, 40 and ff 7f.
  const std::string input("\x80\x80\x00\x40\xFF\x7F", 6);
  const auto read = common::runByteReader(input, [](common::ByteReader& in) {
    std::vector<Integer> out;
    out.push_back(decodeULEB128(in));
    EXPECT_EQ(in.bytesRead(), 3u);
    out.push_back(decodeULEB128(in));
    out.push_back(decodeSLEB128(in));
    return out;
  });
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ((*read)[0], 0);
  EXPECT_EQ((*read)[1], 64);
  EXPECT_EQ((*read)[2], -1);
  EXPECT_EQ(*common::runByteReader(std::string("\x80\x80\x00", 3), decodeSLEB128), 0);
  EXPECT_EQ(*common::runByteReader("\x40", decodeSLEB128), -64);
}

// A set continuation bit promises another byte. Ten ff bytes get past the nine-group word loop, so
// that case runs out of input in the loop for longer numbers.
TEST(Leb128, TruncatedInputFailsWithNotEnoughBytes) {
  EXPECT_EQ(common::runByteReader("\x80", decodeULEB128).error(), "not enough bytes");
  EXPECT_EQ(common::runByteReader("", decodeSLEB128).error(), "not enough bytes");
  EXPECT_EQ(
      common::runByteReader("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", decodeSLEB128).error(),
      "not enough bytes");
}

// A 1 MB encoding: 0x7f in every group but the last, 0x01 there. It decodes
// to 2^(7n-6) - 1 unsigned and, since the last group's sign bit is clear,
// the same signed; read group by group into a growing number, it took
// minutes.
TEST(Leb128, AMegabyteEncodingDecodesInOnePass) {
  constexpr std::size_t groups = 1 << 20;
  std::string input(groups - 1, '\xff');
  input += '\x01';
  const Integer expected = (Integer(1) << static_cast<mp_bitcnt_t>(7 * groups - 6)) - 1;
  for (const auto decoder : {decodeULEB128, decodeSLEB128}) {
    common::ByteReader in(input);
    EXPECT_TRUE(decoder(in) == expected);
    EXPECT_TRUE(in.isEmpty());
  }
  // The only set bit is the sign bit of the last group, worth 2^(7n-1) for n groups; subtracting
  // 2^(7n) for the sign leaves -2^(7n-1).
  std::string negative(groups - 1, '\x80');
  negative += '\x40';
  common::ByteReader in(negative);
  EXPECT_TRUE(decodeSLEB128(in) == -(Integer(1) << static_cast<mp_bitcnt_t>(7 * groups - 1)));
}

// The limit counts bits without the sign: 2^128 - 1 has 128 and is printed in full, 2^128 has 129
// and is described.
TEST(Leb128, MessagesShowHugeNumbersByTheirSize) {
  EXPECT_EQ(shortIntegerText(Integer(-12345)), "-12345");
  const Integer two128 = Integer(1) << 128;
  EXPECT_EQ(shortIntegerText(two128 - 1), "340282366920938463463374607431768211455");
  EXPECT_EQ(shortIntegerText(two128), "a 129-bit number");
  EXPECT_EQ(shortIntegerText(-(Integer(1) << 7340026)), "a negative 7340027-bit number");
}

} // namespace
} // namespace vornale::file::dwarf
