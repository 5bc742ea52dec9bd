/*
 * Checks the coding operations of a configuration by the exact bytes they write and the exact
 * values they read. Configurations come from configFor; a write runs inside bytesOf and is
 * compared as spaced hex text, while an expected error is compared through the message failureOf
 * gives. The fixture keeps one target in both byte orders, with 10-bit units stored in two bytes,
 * so that value bits and extra bits share a unit. The later tests build other unit widths, where
 * the operations take other paths: plain parts, whole-byte units and units read without masking.
 */
#include "translator/assembler/unit_encoding.hpp"

#include "translator/assembler/test_config.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::assembler {
namespace {

using namespace testing;
using clang::Endian;
using target::nut::CPU;

// The cast keeps a byte of 0x80 or more from being formatted as a negative number where char is
// signed: 0xFD has to read "FD".
std::string hexBytes(const std::string& bytes) {
  std::string out;
  for (const char c : bytes)
    out += fmt::format("{}{:02X}", out.empty() ? "" : " ", static_cast<unsigned char>(c));
  return out;
}

// Built from a range, not from a literal, so that zero bytes count: raw({0x00, 0x48}) has two
// bytes.
std::string raw(std::initializer_list<unsigned char> bytes) { return {bytes.begin(), bytes.end()}; }

class NutUnits : public ::testing::Test {
protected:
  // Only the byte order differs between the two, so a difference in their output comes from it
  // alone.
  const AsConfig<Reg> big = configFor(nutRecord(CPU::Nut));
  const AsConfig<Reg> little = configFor(nutRecord(CPU::Nut), Endian::LittleEndian);

  // `size` counts storage units, not bytes: size 2 gives four bytes here.
  static std::string units(const AsConfig<Reg>& c, const ExtraBits& extras, std::uint64_t size,
                           std::int64_t value) {
    return hexBytes(
        bytesOf([&](common::ByteBuilder& out) { c.encodeUnitPrime(out, extras, {size}, value); }));
  }
  static std::string fill(const AsConfig<Reg>& c, std::int64_t value) {
    return hexBytes(bytesOf([&](common::ByteBuilder& out) { c.fillUnit(out, value); }));
  }
};

TEST_F(NutUnits, WritesTenBitWordsAsSixteenBitUnitsInBothByteOrders) {
  struct Case {
    std::uint64_t size;
    std::int64_t value;
    std::string bigBytes;
    std::string littleBytes;
  };
  // A value is cut into 10-bit digits: 0x12345 is 0x48 * 1024 + 0x345, hence the units 0048 and
  // 0345. Little endian reverses the units as well as the bytes in each. A negative value fills
  // its units in two's complement: -2 in 20 bits is 0xFFFFE, the digits 3FF and 3FE. Size 0 writes
  // nothing.
  const Case cases[] = {
      {1, 0x3FF, "03 FF", "FF 03"},
      {1, 0, "00 00", "00 00"},
      {2, 0x12345, "00 48 03 45", "45 03 48 00"},
      {3, 0x12345, "00 00 00 48 03 45", "45 03 48 00 00 00"},
      {1, -1, "03 FF", "FF 03"},
      {2, -2, "03 FF 03 FE", "FE 03 FF 03"},
      {0, 0, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(units(big, std::nullopt, c.size, c.value), c.bigBytes) << c.value;
    EXPECT_EQ(units(little, std::nullopt, c.size, c.value), c.littleBytes) << c.value;
  }
  EXPECT_EQ(fill(big, 0x3FF), "03 FF");
  EXPECT_EQ(fill(big, 0), "00 00");
  EXPECT_EQ(fill(little, 0x155), "55 01");
}

TEST_F(NutUnits, PutsExtraBitsBackOnTheirUnits) {
  // 0xFC00 covers the six bits above the 10 value bits: 0xFC00 | 0x155 is 0xFD55.
  EXPECT_EQ(units(big, std::vector<std::int64_t>{0xFC00}, 1, 0x155), "FD 55");
  // The extra bits of the more significant unit stay on it when its digit is 0.
  EXPECT_EQ(units(big, std::vector<std::int64_t>{0, 0xFC00}, 2, 0x155), "FC 00 01 55");
  // The entries follow significance, not position in the bytes: the first belongs to the least
  // significant unit, which little endian writes first.
  EXPECT_EQ(units(little, std::vector<std::int64_t>{0, 0xFC00}, 2, 0x155), "55 01 00 FC");
  // The list may be shorter than the units. Its one entry goes to the low unit, 0x400 | 0x345 =
  // 0x745, and the high unit gets no extra bits.
  EXPECT_EQ(units(big, std::vector<std::int64_t>{0x400}, 2, 0x12345), "00 48 07 45");
}

TEST_F(NutUnits, ReadsUnitsBackWithTheirExtraBits) {
  // Extra bits of zero are still listed, one entry per unit, which differs from having no list at
  // all.
  EXPECT_EQ(big.decodeUnit(unitRel, raw({0x00, 0x48, 0x03, 0x45})),
            (DecodedUnit{std::vector<std::int64_t>{0, 0}, 0x12345}));
  EXPECT_EQ(big.decodeUnit(unitRel, raw({0xFD, 0x55})),
            (DecodedUnit{std::vector<std::int64_t>{0xFC00}, 0x155}));
  EXPECT_EQ(little.decodeUnit(unitRel, raw({0x55, 0xFD})),
            (DecodedUnit{std::vector<std::int64_t>{0xFC00}, 0x155}));
  // The address relocation takes all the bytes as one number, with no unit structure and so no
  // list.
  EXPECT_EQ(big.decodeUnit(addressRel, raw({0x00, 0x00, 0x12, 0x34})),
            (DecodedUnit{std::nullopt, 0x1234}));
  // An empty field has the value 0 under both relocations, but they stay distinct: a list without
  // entries against no list.
  EXPECT_EQ(big.decodeUnit(unitRel, ""), (DecodedUnit{std::vector<std::int64_t>{}, 0}));
  EXPECT_EQ(big.decodeUnit(addressRel, ""), (DecodedUnit{std::nullopt, 0}));
}

TEST_F(NutUnits, DecodingAndEncodingRoundTrip) {
  // Each field is read in both byte orders, so the same bytes mean different things: FD 55 is the
  // value 0x155 with extras 0xFC00 in big endian, and 0x1FD with extras 0x5400 in little endian.
  // Either way the bytes must come back.
  const std::string fields[] = {
      raw({0xFD, 0x55}),
      raw({0xFC, 0x00, 0x01, 0x55}),
      raw({0x04, 0x12, 0xF8, 0x00, 0x00, 0x01}),
      raw({0x00, 0x00}),
  };
  for (const AsConfig<Reg>* config : {&big, &little}) {
    for (const std::string& field : fields) {
      const auto [extras, value] = config->decodeUnit(unitRel, field);
      // Two bytes per unit: under unitRel the size goes to encodeUnit in units.
      const std::uint64_t units = field.size() / 2;
      EXPECT_EQ(bytesOf([&](common::ByteBuilder& out) {
                  config->encodeUnit(out, extras, unitRel, {units}, value);
                }),
                field)
          << hexBytes(field);
    }
  }
}

TEST_F(NutUnits, AddressFieldsAreWrittenAsPlainBytes) {
  // The extra bits given here must leave no trace, as an address field has no units to put them
  // on. The size counts bytes for this relocation.
  const auto address = [](const AsConfig<Reg>& c, std::uint64_t size, std::int64_t value) {
    return hexBytes(bytesOf([&](common::ByteBuilder& out) {
      c.encodeUnit(out, std::vector<std::int64_t>{0xFC00}, addressRel, {size}, value);
    }));
  };
  EXPECT_EQ(address(big, 4, 0x1234), "00 00 12 34");
  EXPECT_EQ(address(little, 4, 0x1234), "34 12 00 00");
  // Big endian has no three-byte layout. On this path the message ends in the bare number, while a
  // direct call of partWriter shows the whole StorageSize.
  EXPECT_EQ(failureOf([&] { address(big, 3, 0x1234); }),
            "internal error: unsupported endian/size in partWriter 3");
}

TEST_F(NutUnits, ValuesThatDoNotFitTheirUnitsAreErrors) {
  // 0x400 is one above the largest 10-bit value, 1023.
  EXPECT_EQ(failureOf([&] { fill(big, 0x400); }),
            "internal error: value 1024 does not fit in 1 unit of 10 bits");
  EXPECT_EQ(failureOf([&] { units(big, std::nullopt, 1, 0x12345); }),
            "internal error: value 74565 does not fit in 1 unit of 10 bits");
  // One below the smallest signed 10-bit value, -512: negative values are held to the signed
  // range, others to the unsigned one.
  EXPECT_EQ(failureOf([&] { fill(big, -513); }),
            "internal error: value -513 does not fit in 1 unit of 10 bits");
  // Fewer entries than units are accepted, more are not, since the second would have no unit to go
  // to.
  EXPECT_EQ(failureOf([&] {
              units(big, std::vector<std::int64_t>{0, 0}, 1, 1);
            }),
            "internal error: 2 extra-bit entries for 1 unit");
}

struct PartCase {
  Endian endian;
  std::uint64_t size;
  std::uint64_t value;
  std::string bytes; // empty: no such layout
};

TEST(PartWriter, WritesTheSupportedLayoutsAndRejectsTheOthers) {
  // A single byte has no order, so it is written even for PDPEndian and UnknownEndian. Sizes 3 and
  // 6 exist in little endian only. The value -2 arrives as a 64-bit number with its upper bits set
  // and still fits two bytes, as FF FE.
  const PartCase cases[] = {
      {Endian::LittleEndian, 1, 0xAB, "AB"},
      {Endian::BigEndian, 1, 0xAB, "AB"},
      {Endian::PDPEndian, 1, 0xAB, "AB"},
      {Endian::UnknownEndian, 1, 0xAB, "AB"},
      {Endian::LittleEndian, 2, 0x1234, "34 12"},
      {Endian::LittleEndian, 3, 0x123456, "56 34 12"},
      {Endian::LittleEndian, 4, 0x12345678, "78 56 34 12"},
      {Endian::LittleEndian, 6, 0x123456789ABC, "BC 9A 78 56 34 12"},
      {Endian::LittleEndian, 8, 0x0102030405060708, "08 07 06 05 04 03 02 01"},
      {Endian::BigEndian, 2, 0x1234, "12 34"},
      {Endian::BigEndian, 4, 0x12345678, "12 34 56 78"},
      {Endian::BigEndian, 8, 0x0102030405060708, "01 02 03 04 05 06 07 08"},
      {Endian::BigEndian, 2, static_cast<std::uint64_t>(-2), "FF FE"},
      {Endian::BigEndian, 3, 1, ""},
      {Endian::BigEndian, 6, 1, ""},
      {Endian::LittleEndian, 5, 1, ""},
      {Endian::PDPEndian, 2, 1, ""},
      {Endian::UnknownEndian, 4, 1, ""},
  };
  for (const PartCase& c : cases) {
    const AsConfig<Reg> config = configFor({.opcode = 8, .data = 8, .endian = c.endian});
    const auto write = [&] {
      return hexBytes(
          bytesOf([&](common::ByteBuilder& out) { config.partWriter(out, {c.size}, c.value); }));
    };
    if (c.bytes.empty())
      EXPECT_EQ(failureOf(write), "internal error: unsupported endian/size in partWriter "
                                  "StorageSize {unStorageSize = " +
                                      std::to_string(c.size) + "}");
    else
      EXPECT_EQ(write(), c.bytes);
  }
}

TEST(PartWriter, AValueWiderThanItsBytesIsAnError) {
  const AsConfig<Reg> config = configFor({.opcode = 8, .data = 8});
  // 0x12345 needs 17 bits, so even a supported layout of two bytes refuses it.
  EXPECT_EQ(failureOf([&] {
              bytesOf([&](common::ByteBuilder& out) { config.partWriter(out, {2}, 0x12345); });
            }),
            "internal error: value 0x12345 does not fit in 2 bytes");
}

TEST(WholeByteUnits, AreWrittenAsOneInteger) {
  // A 16-bit unit in two bytes has no room for extra bits, so three units go out as one six-byte
  // integer.
  const AsConfig<Reg> words = configFor({.opcode = 16, .data = 16, .endian = Endian::LittleEndian});
  EXPECT_EQ(hexBytes(bytesOf([&](common::ByteBuilder& out) {
              words.encodeUnitPrime(out, std::nullopt, {3}, 0x123456789ABC);
            })),
            "BC 9A 78 56 34 12");
  const AsConfig<Reg> bigWords = configFor({.opcode = 16, .data = 16});
  // The failure names 6, the bytes of three two-byte units. Big endian lacks that layout, though
  // three 10-bit units, written one by one, succeed in the same order.
  EXPECT_EQ(failureOf([&] {
              bytesOf([&](common::ByteBuilder& out) {
                bigWords.encodeUnitPrime(out, std::nullopt, {3}, 1);
              });
            }),
            "internal error: unsupported endian/size in partWriter 6");
}

TEST(SameSizeUnits, DecodeWithZeroExtrasAndUnmaskedUnits) {
  const AsConfig<Reg> config = configFor({.opcode = 12, .data = 12});
  // Each unit is shifted by 12 bits but keeps all its 16: 0xFFFF * 0x1000 + 1 is 0xFFFF001. The
  // bits above the twelfth thus end up in the value, and the extras are zero.
  EXPECT_EQ(config.decodeUnit(unitRel, raw({0xFF, 0xFF, 0x00, 0x01})),
            (DecodedUnit{std::vector<std::int64_t>{0, 0}, 0xFFFF001}));
  const AsConfig<Reg> bytes = configFor({.opcode = 8, .data = 8});
  EXPECT_EQ(bytes.decodeUnit(unitRel, raw({0x12, 0x34})), (DecodedUnit{std::nullopt, 0x1234}));
}

} // namespace
} // namespace vornale::translator::assembler
