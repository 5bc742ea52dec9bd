/*
 * Checks the instruction decoder against words written out by hand, complete sweeps of encodings
 * and the edges of the 16-bit address space. Apart from the digit table and the address
 * arithmetic, each test lays words into a recording memory, passes it to a decode function as the
 * fetch callable, and compares parts of the result: the word count, the words and the item.
 * Several tests then read the memory's record, because which addresses were fetched, and in what
 * order, is part of the expected behaviour. The record is not cleared between decodes, so each
 * decode gets a memory of its own.
 */
#include "debugger/cpu/decode.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <vector>

namespace vornale::debugger::target::nut {

// Failure messages print instructions in their text form.
void PrintTo(const DecodedInstr& i, std::ostream* os) { *os << common::show(i); }

namespace {

using namespace translator::target::nut;
using enum Reg;
using enum Field;
using O = std::uint16_t;

// Words placed from an address on (every other word 0), with a record of
// every address the decoder fetched.
class Memory {
public:
  // The 16-bit address wraps as it is stepped, so words may run over the end of the address space:
  // three words from 0xFFFE land at 0xFFFE, 0xFFFF and 0x0000.
  Memory(std::uint16_t at, const std::vector<std::uint16_t>& words) {
    for (std::uint16_t w : words)
      words_[at++] = w;
  }
  // Records the address before the lookup, so reading an unset address, which gives 0, counts as a
  // fetch too.
  std::uint16_t operator()(std::uint16_t address) const {
    fetched_.push_back(address);
    const auto found = words_.find(address);
    return found == words_.end() ? 0 : found->second;
  }
  const std::vector<std::uint16_t>& fetched() const { return fetched_; }

private:
  std::map<std::uint16_t, std::uint16_t> words_;
  // Mutable because the call operator is const and the tests hold their memories as const objects.
  mutable std::vector<std::uint16_t> fetched_;
};

// The expected words are kept apart from the memory because they can differ: power off reports 0
// for its second word whatever memory holds there, and a first word of 0x458 is reported as 0x058,
// its low ten bits.
struct DecodeCase {
  std::uint16_t address;
  std::vector<std::uint16_t> memory;
  std::int64_t count;
  std::vector<std::uint64_t> words;
  DecodedInstr item;
};

// The expected item for a three-word relative jump or call: first the long call or jump that the
// first two words encode, then the relative form with its target resolved. The 3 equals the count
// of the cases that use it.
DecodedInstr wrapper(DecodedInstr executed, DecodedInstr shown) {
  return DisasmWrapper<O, Never, Never>{std::move(executed), std::move(shown), 3};
}

// A short jump holds a signed seven-bit displacement above its low three bits: 0x203 >> 3 is 0x40,
// so -64 or 0xFFC0. A long target takes its low byte from the first word and its high byte from
// the second, each shifted right by two. A relative target joins the third word to the 1024-word
// page that this word itself lies in: from 0x1FFE the third word is at 0x2000, so 0x3FF gives
// 0x23FF, while from 0x1FFD it is at 0x1FFF, so 0x200 gives 0x1E00.
TEST(Decode, EdgeCasesGiveTheCountWordsAndItem) {
  const DecodeCase cases[] = {
      {0, {0x000}, 1, {0x000}, NOP{}},
      {0, {0x004}, 1, {0x004}, CLRF<O>{3}},
      {0, {0x384}, 1, {0x384}, CLRF<O>{0}},
      {0, {0x3C4}, 1, {0x3C4}, CLRST{}},
      {0, {0x3FC}, 1, {0x3FC}, RCR<O>{15}},
      {0, {0x0C0}, 1, {0x0C0}, INVALID{0x0C0}},
      {0, {0x003}, 1, {0x003}, GO<O>{false, 0x0000}},
      {0, {0x3FF}, 1, {0x3FF}, GO<O>{true, 0xFFFF}},
      {0, {0x203}, 1, {0x203}, GO<O>{false, 0xFFC0}},
      {0, {0x001, 0x000}, 2, {0x001, 0x000}, GOSUB<O>{false, 0x0000}},
      {0, {0x001, 0x003}, 2, {0x001, 0x003}, GOLONG<O>{true, 0x0000}},
      {0, {0x3FD, 0x3FC}, 2, {0x3FD, 0x3FC}, GOSUB<O>{false, 0xFFFF}},
      {0x1000,
       {0x341, 0x08C, 0x123},
       3,
       {0x341, 0x08C, 0x123},
       wrapper(GOSUB<O>{false, 0x23D0}, RGO<O>{0x1123})},
      {0x1FFE,
       {0x341, 0x08C, 0x3FF},
       3,
       {0x341, 0x08C, 0x3FF},
       wrapper(GOSUB<O>{false, 0x23D0}, RGO<O>{0x23FF})},
      {0x1FFD,
       {0x3B5, 0x08F, 0x200},
       3,
       {0x3B5, 0x08F, 0x200},
       wrapper(GOLONG<O>{true, 0x23ED}, RXQ<O>{0x1E00})},
      {0x27BD,
       {0x365, 0x03C, 0x282},
       3,
       {0x365, 0x03C, 0x282},
       wrapper(GOSUB<O>{false, 0x0FD9}, RGOQ<O>{0x2682})},
      {0x4000,
       {0x379, 0x03E, 0x015},
       3,
       {0x379, 0x03E, 0x015},
       wrapper(GOLONG<O>{false, 0x0FDE}, RXQQ<O>{0x4015})},
      {0, {0x37D, 0x03C}, 2, {0x37D, 0x03C}, GOSUB<O>{false, 0x0FDF}},
      {0, {0x060, 0x3FF}, 2, {0x060, 0x000}, POWOFF{}},
      {0, {0x130, 0x2AB}, 2, {0x130, 0x2AB}, LDI<O>{0x2AB}},
      {0,
       {0x024, 0x101},
       2,
       {0x024, 0x101},
       SELP<O, Never, Never>{std::vector<DecodedInstr>{INVALID{0x101}}, 0}},
      {0,
       {0x3E4, 0x002, 0x3BB},
       3,
       {0x3E4, 0x002, 0x3BB},
       SELP<O, Never, Never>{std::vector<DecodedInstr>{PFLG<O>{0}, CDATAP<O>{14}}, 15}},
      {0xFFFF, {0x130, 0x2AB}, 2, {0x130, 0x2AB}, LDI<O>{0x2AB}},
      {0, {0x458}, 1, {0x058}, MOVE{Reg_C, Reg_G, Field_PT2}},
  };
  for (const DecodeCase& c : cases) {
    const Memory memory(c.address, c.memory);
    const DecodeResult r = decode(memory, c.address);
    EXPECT_EQ(r.count, c.count) << common::show(c.item);
    EXPECT_EQ(r.words, c.words) << common::show(c.item);
    EXPECT_EQ(r.item, c.item);
  }
}

// In the one-word table this is the whole instruction; in the function address table test it is
// the first of two words.
struct WordCase {
  std::uint16_t word;
  DecodedInstr item;
};

// Bits 6 to 9 are a parameter that some items take as it stands and others through the digit
// table: 0x3E8 writes register 15 directly, but 0x08C has code 2, which means flag 5. In the
// arithmetic words bits 2 to 4 choose the field: 0x21A >> 2 ends in 6, the field M.
TEST(Decode, OneWordItemsOfEverySubclassAndClass) {
  const WordCase cases[] = {
      {0x040, WMLDL{}},
      {0x080, BREAK{}},
      {0x100, ENROM{1}},
      {0x140, ENROM{3}},
      {0x180, ENROM{2}},
      {0x1C0, ENROM{4}},
      {0x200, HPIL_C<O>{0}},
      {0x3C0, HPIL_C<O>{7}},
      {0x048, SETF<O>{4}},
      {0x3C8, RSTKB{}},
      {0x08C, FSET<O>{5}},
      {0x3CC, CHKKB{}},
      {0x3D0, LC<O>{15}},
      {0x014, PTEQ<O>{3}},
      {0x3D4, DECPT{}},
      {0x01C, PT<O>{3}},
      {0x3DC, INCPT{}},
      {0x018, INVALID{0x018}},
      {0x098, MOVE{Reg_G, Reg_C, Field_PT2}},
      {0x0D8, SWAP{Reg_C, Reg_G, Field_PT2}},
      {0x158, MOVE{Reg_C, Reg_M, Field_W}},
      {0x1D8, SWAP{Reg_C, Reg_M, Field_W}},
      {0x258, MOVE{Reg_ST, Reg_T, Field_NIL}},
      {0x298, MOVE{Reg_T, Reg_ST, Field_NIL}},
      {0x2D8, SWAP{Reg_ST, Reg_T, Field_NIL}},
      {0x318, INVALID{0x318}},
      {0x358, MOVE{Reg_C, Reg_ST, Field_ST}},
      {0x398, MOVE{Reg_ST, Reg_C, Field_ST}},
      {0x3D8, SWAP{Reg_C, Reg_ST, Field_ST}},
      {0x020, SPOPND{}},
      {0x260, SETHEX{true}},
      {0x2A0, SETHEX{false}},
      {0x360, RTNC{true}},
      {0x3A0, RTNC{false}},
      {0x3E0, RTN{}},
      {0x3E8, WRITE<O>{15}},
      {0x0EC, FI<O>{10}},
      {0x030, INVALID{0x030}},
      {0x070, MOVE{Reg_C, Reg_N, Field_W}},
      {0x0F0, SWAP{Reg_C, Reg_N, Field_W}},
      {0x1F0, INVALID{0x1F0}},
      {0x2B0, INVALID{0x2B0}},
      {0x3F0, PRPHSLCT{}},
      {0x034, INVALID{0x034}},
      {0x3F4, INVALID{0x3F4}},
      {0x038, READDATA{}},
      {0x078, READ<O>{1}},
      {0x002, CLR{Reg_A, Field_PT}},
      {0x0F6, SWAP{Reg_B, Reg_C, Field_XS}},
      {0x21A, ADD{Reg_C, Reg_A, Reg_C, Field_M}},
      {0x29E, NEG{Reg_C, Field_S}},
      {0x36E, IFNE{Reg_A, Reg_C, Field_W}},
      {0x3F2, LSL{Reg_A, Field_PQ}},
      {0x017, GO<O>{true, 0x0002}},
  };
  for (const WordCase& c : cases) {
    const Memory memory(0x8000, {c.word});
    const DecodeResult r = decode(memory, std::uint16_t{0x8000});
    EXPECT_EQ(r.count, 1) << common::hex3(c.word);
    EXPECT_EQ(r.item, c.item) << common::hex3(c.word);
  }
}

// The index is the code in the instruction and the element is the digit it stands for, so code 14
// means digit 0, as in 0x384 above. Each number from 0 to 15 occurs once, which is what makes the
// table an inverse.
TEST(Decode, DigitNumbersInvertTheAssemblersDigitCodes) {
  const std::array<std::uint16_t, 16> expected = {3, 4, 5, 10, 8, 6,  11, 14,
                                                  2, 9, 7, 13, 1, 12, 0,  15};
  EXPECT_EQ(digitNumbers, expected);
}

// The number of words the first word w gives when every word after it is
// 0x001 (ending a peripheral sequence at once, and making no long target a
// relative-call target).
std::int64_t expectedCount(std::uint16_t w) {
  // Sixteen words share these low six bits, one for each peripheral number in bits 6 to 9.
  const bool select = (w & 0x3F) == 0x24;
  return (w & 3) == 1 || w == 0x060 || w == 0x130 || select ? 2 : 1;
}

// Starting at 0x2FFF puts the second word across a page boundary. The words that follow are 0x001,
// so a long target has the high byte 0, which none of the relative-call targets has, and no third
// word is due.
TEST(Decode, EveryFirstWordDecodesAndFetchesOnlyTheWordsItNeeds) {
  for (std::uint16_t w = 0; w < 1024; ++w) {
    const Memory memory(0x2FFF, {w, 0x001, 0x001, 0x001});
    const DecodeResult r = decode(memory, std::uint16_t{0x2FFF});
    ASSERT_EQ(r.count, expectedCount(w)) << common::hex3(w);
    EXPECT_EQ(static_cast<std::int64_t>(r.words.size()), r.count) << common::hex3(w);
    EXPECT_EQ(r.words.front(), w);
    // Leaves out 0x060, which counts two words but must not fetch the second.
    const bool second = (w & 3) == 1 || w == 0x130 || (w & 0x3F) == 0x24;
    const std::vector<std::uint16_t> fetched =
        second ? std::vector<std::uint16_t>{0x2FFF, 0x3000} : std::vector<std::uint16_t>{0x2FFF};
    EXPECT_EQ(memory.fetched(), fetched) << common::hex3(w);
  }
}

// Splits each of the 65,536 targets over two words and tries the four kinds of long jump and call,
// held in the low two bits of the second word. Target 0x23D0 with kind 0 becomes 0x341, 0x08C. A
// target joins the set when a decode with it fetched three words.
TEST(Decode, OnlyTheElevenRelativeCallTargetsFetchAThirdWord) {
  std::set<std::uint16_t> third;
  for (std::uint32_t t = 0; t < 0x10000; ++t) {
    for (std::uint16_t kind : {0, 1, 2, 3}) {
      const auto w = static_cast<std::uint16_t>(((t & 0xFF) << 2) | 1);
      const auto w2 = static_cast<std::uint16_t>(((t >> 8) << 2) | kind);
      const Memory memory(0x5000, {w, w2, 0x155});
      const DecodeResult r = decode(memory, std::uint16_t{0x5000});
      if (memory.fetched().size() == 3) {
        third.insert(static_cast<std::uint16_t>(t));
        EXPECT_EQ(r.count, 3);
      } else {
        EXPECT_EQ(memory.fetched().size(), 2u);
      }
    }
  }
  const std::set<std::uint16_t> targets = {0x23D0, 0x23D9, 0x23E2, 0x23EB, 0x23D2, 0x23DB,
                                           0x23E4, 0x23ED, 0x0FD9, 0x0FDA, 0x0FDE};
  EXPECT_EQ(third, targets);
}

// The word after it would be at 0x0000 and holds 0x123, yet the result must show 0 in its place
// and the record must hold one address.
TEST(Decode, PowerOffDoesNotFetchTheWordAfterIt) {
  const Memory memory(0xFFFF, {0x060, 0x123});
  EXPECT_EQ(decode(memory, std::uint16_t{0xFFFF}).words, (std::vector<std::uint64_t>{0x060, 0}));
  EXPECT_EQ(memory.fetched(), std::vector<std::uint16_t>{0xFFFF});
}

// A peripheral word with bit 0 set ends the sequence, so 0x002 at 0xFFFF continues it and 0x00B at
// 0x0000 ends it.
TEST(Decode, APeripheralSequenceWrapsRoundTheAddressSpace) {
  const Memory memory(0xFFFE, {0x064, 0x002, 0x00B});
  const DecodeResult r = decode(memory, std::uint16_t{0xFFFE});
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.item, DecodedInstr(SELP<O, Never, Never>{
                        std::vector<DecodedInstr>{PFLG<O>{0}, INVALID{0x00B}}, 1}));
  EXPECT_EQ(memory.fetched(), (std::vector<std::uint16_t>{0xFFFE, 0xFFFF, 0x0000}));
}

// Every other address reads 0, which has bit 0 clear and never ends the sequence. The decoder must
// stop at its bound and fall back to a single invalid word, so that a caller stepping by the count
// goes on with the very next word.
TEST(Decode, AnUnterminatedPeripheralSequenceIsAnInvalidSelectWord) {
  const Memory memory(0x1234, {0x024});
  const DecodeResult r = decode(memory, std::uint16_t{0x1234});
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.words, std::vector<std::uint64_t>{0x024});
  EXPECT_EQ(r.item, DecodedInstr(INVALID{0x024}));
  EXPECT_EQ(static_cast<std::int64_t>(memory.fetched().size()), 1 + maxPeripheralWords);
}

TEST(Decode, APeripheralSequenceMayEndWithTheLastWordOfTheBound) {
  // The select word at 0x1234 and 65,535 words after it, every address but
  // the select's own: the last one, at 0x1233, ends the sequence.
  const Memory memory(0x1233, {0x001, 0x024});
  const DecodeResult r = decode(memory, std::uint16_t{0x1234});
  // This count is 65,536, one more than a 16-bit integer can hold.
  EXPECT_EQ(r.count, 1 + maxPeripheralWords);
  EXPECT_EQ(r.words.back(), 0x001u);
}

// The address is built from the low bytes, high byte first: 0x2AB and 0x0CD give 0xABCD. The top
// two bits of the first word choose the kind, and here 0x2AB alone gives the FATRPN item.
TEST(DecodeFAT, EntriesPointToMachineCodeOrKeystrokePrograms) {
  const WordCase cases[] = {
      {0x2AB, FATRPN<O>{0xABCD}},
      {0x1AB, FAT<O>{0xABCD}},
      {0x3AB, FAT<O>{0xABCD}},
  };
  for (const WordCase& c : cases) {
    // The last case also sets the top two bits of the second word, which must not reach the
    // address.
    const Memory memory(0xFFFF,
                        {c.word, c.word == 0x3AB ? std::uint16_t{0x3CD} : std::uint16_t{0x0CD}});
    const DecodeResult r = decodeFAT(memory, std::uint16_t{0xFFFF});
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.words.front(), c.word);
    EXPECT_EQ(r.item, c.item);
  }
}

// Uses 0x130 because the ordinary decoder takes it as the start of a two-word load; here it must
// stay one word with one fetch.
TEST(DecodeCon, ShowsTheWordAsAConstant) {
  const Memory memory(7, {0x130});
  const DecodeResult r = decodeCon(memory, std::uint16_t{7});
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.words, std::vector<std::uint64_t>{0x130});
  EXPECT_EQ(r.item, DecodedInstr(CON<O>{{0x130}}));
  EXPECT_EQ(memory.fetched(), std::vector<std::uint16_t>{7});
}

// Counts are reduced modulo 0x10000 whatever their type: 0x1'0000'0005 adds just 5. A narrow
// negative count must keep its sign, so 5 minus an 8-bit -3 is 8.
TEST(MemoryAddress16, WrapsForCountsOfEveryIntegerType) {
  EXPECT_EQ(addAddress(std::uint16_t{0xFFFF}, 1), 0x0000);
  EXPECT_EQ(addAddress(std::uint16_t{0x0001}, -2), 0xFFFF);
  EXPECT_EQ(addAddress(std::uint16_t{0x1000}, std::uint64_t{0x1'0000'0005}), 0x1005);
  EXPECT_EQ(subAddress(std::uint16_t{0x0000}, 1), 0xFFFF);
  EXPECT_EQ(subAddress(std::uint16_t{0x0005}, std::int8_t{-3}), 0x0008);
  EXPECT_EQ(addressBits<std::uint64_t>(std::uint16_t{0xABCD}), 0xABCDu);
  EXPECT_EQ(addressBits<std::uint8_t>(std::uint16_t{0xABCD}), 0xCDu);
}

} // namespace
} // namespace vornale::debugger::target::nut
