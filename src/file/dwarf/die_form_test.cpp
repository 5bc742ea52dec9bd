/*
 * Runs the form readers and the value writers on short hex samples and compares values, byte
 * counts, chosen forms and error texts. readForm drives one reader over a byte string, and written
 * drives one writer into a Builder and shows the form it chose with its bytes. throughBytes joins
 * both sides: it writes an entry's fields through the attribute table, then rebuilds the entry
 * from those bytes with the forms the writers reported. Byte order and offset size enter the
 * readers through context, so a case that departs from 32-bit little endian passes its own.
 */
#include "file/dwarf/die_form.hpp"

#include "common/exception.hpp"
#include "file/dwarf/die_table.hpp"
#include "file/dwarf/die_test_samples.hpp"
#include "file/dwarf/expression_read.hpp"
#include "file/dwarf/put_state.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace die_form_test {
namespace {

using R = std::uint64_t;
using F = DW_FORM;
using test_bytes::hex;
using test_bytes::unhex;
using translator::clang::Endian;

// The address size is not set here and keeps the default of 4, which the malformed expression test
// repeats when it calls readDwarfExpr directly.
FormContext context(Endian endian = Endian::LittleEndian, std::int64_t sizeDWARF = 32) {
  return {endian, common::BitSize{sizeDWARF}, newDecoders(endian)};
}

struct Read {
  std::expected<DW_Value<R>, std::string> value;
  std::uint64_t consumed = 0;
};

Read readForm(F::Name form, const std::string& hexBytes, FormContext c = context()) {
  // Built outside runByteReader, so an internal error from decodeForm reaches the test as an
  // exception and not as an error text in Read.
  const FormReader reader = decodeForm(c, F(form));
  const common::Bytes input = unhex(hexBytes);
  std::uint64_t consumed = 0;
  auto value = common::runByteReader(input, [&](common::ByteReader& in) {
    auto v = reader(in);
    // Reached only when the reader returns a value; after a failed read the count stays 0 and says
    // nothing about how far the reader got.
    consumed = in.bytesRead();
    return v;
  });
  return {std::move(value), consumed};
}

DW_Value<R> expr(std::vector<DW_OP<R>> ops) {
  return DW_Value_Expr<R>{DwarfExpr<R>(std::move(ops))};
}

TEST(DecodeForm, ReadsEachFormAndConsumesItsBytes) {
  struct Case {
    F::Name form;
    Endian endian;
    std::string bytes;
    DW_Value<R> value;
    std::uint64_t consumed;
  };
  const auto L = Endian::LittleEndian;
  const auto B = Endian::BigEndian;
  // The first row sums 0x65, 0x0e << 7 and 0x26 << 14 to 624485. In the ten-byte row the last
  // group is shifted by 63, so its bit 0x20 lands above bit 63 and drops out, leaving 5. A flag is
  // true for any nonzero byte tried here, while flag_present is true even for 00 but still
  // consumes that byte. Bytes 34 12 give 0x1234 or 0x3412 depending on the byte order.
  const std::vector<Case> cases = {
      {F::DW_FORM_udata, L, "e5 8e 26", DW_Value_UInt{624485}, 3},
      {F::DW_FORM_udata, L, "c0 00", DW_Value_UInt{64}, 2},
      {F::DW_FORM_udata, L, "85 80 80 80 80 80 80 80 80 20", DW_Value_UInt{5}, 10},
      {F::DW_FORM_sdata, L, "7f", DW_Value_Int{-1}, 1},
      {F::DW_FORM_sdata, L, "80 7f", DW_Value_Int{-128}, 2},
      {F::DW_FORM_data1, L, "fe", DW_Value_UInt{0xFE}, 1},
      {F::DW_FORM_data2, L, "34 12", DW_Value_UInt{0x1234}, 2},
      {F::DW_FORM_data2, B, "34 12", DW_Value_UInt{0x3412}, 2},
      {F::DW_FORM_data4, B, "00 00 01 2c", DW_Value_UInt{0x12C}, 4},
      {F::DW_FORM_ref1, L, "ff", DW_Value_Reference<R>{0xFF}, 1},
      {F::DW_FORM_ref2, L, "34 12", DW_Value_Reference<R>{0x1234}, 2},
      {F::DW_FORM_ref2, B, "34 12", DW_Value_Reference<R>{0x3412}, 2},
      {F::DW_FORM_ref4, L, "00 00 01 2c", DW_Value_Reference<R>{0x2C010000}, 4},
      {F::DW_FORM_ref8, B, "00 00 00 01 00 00 00 02", DW_Value_Reference<R>{0x100000002}, 8},
      {F::DW_FORM_flag, L, "00", DW_Value_Bool{false}, 1},
      {F::DW_FORM_flag, L, "02", DW_Value_Bool{true}, 1},
      {F::DW_FORM_flag_present, L, "00", DW_Value_Bool{true}, 1},
      {F::DW_FORM_block, L, "03 aa bb cc", DW_Value_Block{unhex("aa bb cc")}, 4},
      {F::DW_FORM_block, L, "00", DW_Value_Block{""}, 1},
      {F::DW_FORM_exprloc, L, "01 9c", expr({op<R>(OpKind::DW_OP_call_frame_cfa)}), 2},
      {F::DW_FORM_exprloc, L, "00", expr({}), 1},
      {F::DW_FORM_sec_offset, L, "10 00 00 00", DW_Value_UInt{16}, 4},
      {F::DW_FORM_string, L, "61 62 00", DW_Value_String{"ab"}, 3},
      {F::DW_FORM_rnglistx, L, "02", DW_Value_RangeListIndex{{2}}, 1},
      {F::DW_FORM_loclistx, L, "00", DW_Value_LocationListIndex{{0}}, 1},
  };
  for (const auto& c : cases) {
    // The extra byte 99 belongs to no value. Without it, a reader that simply took the rest of the
    // input would still report the expected count.
    const auto got = readForm(c.form, c.bytes + " 99", context(c.endian));
    // The streamed error() is evaluated only when the assertion fails, which is the only time an
    // error exists.
    ASSERT_TRUE(got.value.has_value()) << common::show(F(c.form)) << ": " << got.value.error();
    EXPECT_EQ(*got.value, c.value) << common::show(F(c.form)) << " on " << c.bytes;
    EXPECT_EQ(got.consumed, c.consumed) << common::show(F(c.form)) << " on " << c.bytes;
  }
}

TEST(DecodeForm, SectionOffsetsAreEightBytesIn64BitDwarf) {
  const auto c = context(Endian::LittleEndian, 64);
  // These four bytes are a complete offset in 32-bit DWARF, so the failure shows that the width
  // comes from the context.
  EXPECT_EQ(readForm(F::DW_FORM_sec_offset, "10 00 00 00", c).value,
            std::unexpected(std::string("not enough bytes")));
  const auto got = readForm(F::DW_FORM_sec_offset, "10 00 00 00 00 00 00 00", c);
  EXPECT_EQ(got.value, DW_Value<R>{DW_Value_UInt{16}});
  EXPECT_EQ(got.consumed, 8u);
}

TEST(DecodeForm, EveryFormFailsWhenTheInputEndsInsideItsValue) {
  // Values are cut in different places: a block of length 3 with two bytes, a LEB128 number such
  // as 83 whose continuation bit promises another byte, or no input at all. An exprloc of length 2
  // with one byte reports the short input too, not a message of the expression decoder.
  const std::vector<std::pair<F::Name, std::string>> cases = {
      {F::DW_FORM_block, "03 aa bb"},
      {F::DW_FORM_block, ""},
      {F::DW_FORM_block, "83"},
      {F::DW_FORM_data2, "34"},
      {F::DW_FORM_data4, "01 02 03"},
      {F::DW_FORM_string, "61 62"},
      {F::DW_FORM_data1, ""},
      {F::DW_FORM_flag, ""},
      {F::DW_FORM_sdata, "80"},
      {F::DW_FORM_udata, "ff ff"},
      {F::DW_FORM_ref1, ""},
      {F::DW_FORM_ref2, "01"},
      {F::DW_FORM_ref4, "01 02"},
      {F::DW_FORM_ref8, "01 02 03 04 05 06 07"},
      {F::DW_FORM_sec_offset, "10 00"},
      {F::DW_FORM_exprloc, "02 9c"},
      {F::DW_FORM_exprloc, ""},
      {F::DW_FORM_flag_present, ""},
      {F::DW_FORM_loclistx, "80"},
      {F::DW_FORM_rnglistx, ""},
  };
  for (const auto& [form, bytes] : cases)
    EXPECT_EQ(readForm(form, bytes).value, std::unexpected(std::string("not enough bytes")))
        << common::show(F(form)) << " on " << bytes;
}

// The prefix 01 limits the expression to the byte 08. The 99 after it lies outside and must not be
// taken as the missing operand. The expected message comes from decoding 08 alone, so the test
// does not depend on its wording.
TEST(DecodeForm, AMalformedExpressionFailsWithTheExpressionDecodersMessage) {
  // DW_OP_const1u without its operand byte.
  const auto got = readForm(F::DW_FORM_exprloc, "01 08 99");
  ASSERT_FALSE(got.value.has_value());
  EXPECT_EQ(got.value.error(),
            readDwarfExpr(Endian::LittleEndian, common::BitSize{32}, 4, unhex("08")).error());
  EXPECT_NE(got.value.error(), "");
}

TEST(DecodeForm, FormsWithoutReaderAreInternalErrorsBeforeAnyRead) {
  // Only decodeForm is called, never the reader it would return, so a throw here must come before
  // any input exists.
  for (const auto form : {F::DW_FORM_addr, F::DW_FORM_data8, F::DW_FORM_strp, F::DW_FORM_ref_udata,
                          F::DW_FORM_implicit_const, F::Unknown_DW_FORM})
    EXPECT_THROW(decodeForm(context(), F(form)), common::MyException) << common::show(F(form));
  EXPECT_THROW(decodeForm(context(Endian::LittleEndian, 16), F(F::DW_FORM_sec_offset)),
               common::MyException);
}

using test_samples::Builder;

// Takes the reference number itself as the offset, so the bytes of a reference can be read
// straight off the test value.
const OffsetLookup<R> identity = [](const R& r) { return r; };

// Shows the form reported by the writer, not the one requested, because references and location
// lists change it. The attribute matters for DW_FORM_sec_offset, where it selects the section.
std::string written(F::Name form, const DW_Value<R>& v, DW_AT::Name at = DW_AT::DW_AT_name,
                    const OffsetLookup<R>& lookup = identity) {
  Builder b;
  const auto w = formValueWriter<Builder, R>(standardEncoders<Builder>(true), common::BitSize{32},
                                             DW_AT(at), F(form), v, lookup);
  w.write(b);
  return common::show(w.form) + ": " + hex(b.out);
}

TEST(FormValueWriter, WritesTheBytesTheReaderReads) {
  // The form goes out as signed LEB128, where bit 6 of the last byte is the sign. So 63 fits in
  // 3f, but 64 needs a closing 00 to stay positive, and 0x2040 splits into the groups 40, 40 and
  // 0. The unsigned reader gets the same numbers back, since the extra group adds nothing.
  EXPECT_EQ(written(F::DW_FORM_udata, DW_Value_UInt{63}), "DW_FORM_udata: 3f");
  EXPECT_EQ(written(F::DW_FORM_udata, DW_Value_UInt{64}), "DW_FORM_udata: c0 00");
  EXPECT_EQ(written(F::DW_FORM_udata, DW_Value_UInt{0x2040}), "DW_FORM_udata: c0 c0 00");
  EXPECT_EQ(written(F::DW_FORM_sdata, DW_Value_Int{-128}), "DW_FORM_sdata: 80 7f");
  EXPECT_EQ(written(F::DW_FORM_flag_present, DW_Value_Bool{true}), "DW_FORM_flag_present: 01");
  EXPECT_EQ(written(F::DW_FORM_flag, DW_Value_Bool{false}), "DW_FORM_flag: 00");
  EXPECT_EQ(written(F::DW_FORM_string, DW_Value_String{"int"}), "DW_FORM_string: 69 6e 74 00");
  EXPECT_EQ(written(F::DW_FORM_block, DW_Value_Block{unhex("aa bb")}), "DW_FORM_block: 02 aa bb");
  EXPECT_EQ(written(F::DW_FORM_rnglistx, DW_Value_RangeListIndex{{3}}), "DW_FORM_rnglistx: 03");
  EXPECT_EQ(written(F::DW_FORM_exprloc, DW_Value_LocationListIndex{{5}}), "DW_FORM_loclistx: 05");
  EXPECT_EQ(written(F::DW_FORM_exprloc, expr({op<R>(OpKind::DW_OP_call_frame_cfa)})),
            "DW_FORM_exprloc: 01 9c");
  // Needs one of the base attributes; the default DW_AT_name has no section and would raise an
  // internal error.
  EXPECT_EQ(written(F::DW_FORM_sec_offset, DW_Value_UInt{16}, DW_AT::DW_AT_rnglists_base),
            "DW_FORM_sec_offset: 10 00 00 00");
}

TEST(FormValueWriter, ReferencesTakeTheSmallestFormOfTheirOffset) {
  // Table rows name DW_FORM_ref1 for references of every size. The values step across the limits:
  // 0xFF is the last offset of one byte, 0x100 takes two, 0x10000 four and 0x100000000 eight.
  EXPECT_EQ(written(F::DW_FORM_ref1, DW_Value_Reference<R>{0xFF}), "DW_FORM_ref1: ff");
  EXPECT_EQ(written(F::DW_FORM_ref1, DW_Value_Reference<R>{0x100}), "DW_FORM_ref2: 00 01");
  EXPECT_EQ(written(F::DW_FORM_ref1, DW_Value_Reference<R>{0x10000}), "DW_FORM_ref4: 00 00 01 00");
  EXPECT_EQ(written(F::DW_FORM_ref1, DW_Value_Reference<R>{0x100000000}),
            "DW_FORM_ref8: 00 00 00 00 01 00 00 00");
  // The expression's references go out as the lookup's offsets, its prefix
  // is the length under that lookup.
  const auto call4 = expr({op<R>(OpKind::DW_OP_call4, OpRef<R>{2})});
  // Reference 2 becomes offset 0x200, stored as 00 02 00 00. The prefix 05 counts the opcode and
  // those four bytes.
  EXPECT_EQ(written(F::DW_FORM_exprloc, call4, DW_AT::DW_AT_location,
                    [](const R& r) { return r * 0x100; }),
            "DW_FORM_exprloc: 05 99 00 02 00 00");
}

// A value kind is never converted, even if the number would fit: an unsigned 1 is refused by
// DW_FORM_sdata. DW_FORM_data1 can be read but has no writer.
TEST(FormValueWriter, WrongValuesAndFormsWithoutWriterAreInternalErrors) {
  EXPECT_THROW(written(F::DW_FORM_exprloc, DW_Value_UInt{1}), common::MyException);
  EXPECT_THROW(written(F::DW_FORM_sdata, DW_Value_UInt{1}), common::MyException);
  EXPECT_THROW(written(F::DW_FORM_data1, DW_Value_UInt{1}), common::MyException);
  EXPECT_THROW(written(F::DW_FORM_sec_offset, DW_Value_UInt{1}, DW_AT::DW_AT_name),
               common::MyException);
}

TEST(SectionOffsets, SectionsOfTheBaseAttributes) {
  EXPECT_STREQ(secOffsetSection(DW_AT(DW_AT::DW_AT_addr_base)), ".debug_addr");
  EXPECT_STREQ(secOffsetSection(DW_AT(DW_AT::DW_AT_rnglists_base)), ".debug_rnglists");
  EXPECT_STREQ(secOffsetSection(DW_AT(DW_AT::DW_AT_loclists_base)), ".debug_loclists");
}

TEST(ExprLength, CountsReferencesAtOffsetOne) {
  // DW_OP_const_type takes its reference as unsigned LEB128: one byte at 1.
  EXPECT_EQ(exprLength(common::BitSize{32}, DwarfExpr<R>({op<R>(OpKind::DW_OP_call_frame_cfa)})),
            1u);
  // DW_OP_call4 has a fixed operand of four bytes, so the length is 1 + 4 whatever offset the
  // lookup gives.
  EXPECT_EQ(
      exprLength(common::BitSize{32}, DwarfExpr<R>({op<R>(OpKind::DW_OP_call4, OpRef<R>{9})})), 5u);
}

// Writes every present field of the entry through its row's form and reads
// the bytes back from the tag's starting record through the rows the
// decoder finds for the forms written.
XDIE<R> throughBytes(const XDIE<R>& die, Endian endian, std::string* bytesOut = nullptr) {
  const DW_Tag tag = dieTag(die);
  Builder b;
  // Must be set before the first write and match the order given to the reader below; otherwise
  // multi-byte references would come back byte-swapped.
  b.words = wordWriters(endian);
  std::vector<std::pair<DW_AT, DW_FORM>> specs;
  // A row whose field is absent yields no value, so it leaves neither bytes nor a spec. On the way
  // back that field keeps what startingRecord gave it.
  for (const auto& row : attributeTable<R>(tag))
    if (const auto v = row.read(die)) {
      const auto w =
          formValueWriter<Builder, R>(standardEncoders<Builder>(true), common::BitSize{32},
                                      row.attribute, row.form, *v, identity);
      w.write(b);
      // Keeps the form actually written. With row.form, a reference at 0x100 would be read as one
      // byte and every later field would start at the wrong place.
      specs.emplace_back(row.attribute, w.form);
    }
  if (bytesOut)
    *bytesOut = b.out;
  const FormContext c = context(endian);
  auto read = common::runByteReader(b.out, [&](common::ByteReader& in) {
    XDIE<R> out = startingRecord<R>(tag);
    // Values carry no names or separators, so they have to be read in exactly the order they were
    // written.
    for (const auto& [at, form] : specs) {
      const auto row = rowFor<R>(tag, at, form);
      // Turns a missing row into a failed read, so its message leaves through the same error path
      // as short input.
      if (!row)
        common::ByteReader::fail(row.error());
      out = row->write(decodeForm(c, form)(in), out);
    }
    // Catches a field that read fewer bytes than were written, even when the values happen to
    // agree.
    if (!in.isEmpty())
      common::ByteReader::fail("bytes left over");
    return out;
  });
  if (!read)
    throw std::runtime_error(read.error());
  return *read;
}

TEST(FormRoundTrip, EveryKindReadsBackFromItsBytes) {
  // Each set pushes the references into another form, so the decoder's row lookup is tried with
  // ref1, ref2 and ref4 for the same entries.
  const std::vector<std::function<R(int)>> refSets = {
      [](int i) { return R(i + 1); },      // one-byte references
      [](int i) { return R(0x100 + i); },  // two-byte references
      [](int i) { return R(0x10000 + i); } // four-byte references
  };
  for (const auto endian : {Endian::LittleEndian, Endian::BigEndian})
    for (const auto& refs : refSets)
      for (const auto& die : test_samples::everyKind<R>(refs))
        EXPECT_EQ(throughBytes(die, endian), die)
            << "kind " << die.index() << " " << common::show(dieTag(die));
}

TEST(FormRoundTrip, BaseTypeBytes) {
  DIE_BaseType t{};
  t._type_name = "int";
  t._type_byte_size = 2;
  std::string bytes;
  EXPECT_EQ(throughBytes(t, Endian::LittleEndian, &bytes), XDIE<R>{t});
  // Just the name with its closing zero and the size: throughBytes writes field values without an
  // abbreviation code in front.
  EXPECT_EQ(hex(bytes), "69 6e 74 00 02");
}

} // namespace
} // namespace die_form_test
} // namespace vornale::file::dwarf
