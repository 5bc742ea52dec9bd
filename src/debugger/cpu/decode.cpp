/*
 * Turns Nut instruction words into instruction items for the decoding templates of the header.
 * shapeOf looks at the first word and tells the caller which further words to fetch; then single,
 * longTransfer, peripheralSelect or one of the other builders makes the item. The low two bits of
 * a word choose its class, and the class functions split the remaining bits through switches and
 * small tables. Nothing here reads memory or keeps state. The functions for a first word expect it
 * already reduced to 10 bits.
 */
#include "debugger/cpu/decode.hpp"

#include "translator/target/nut/code_generator.hpp"

#include <cstddef>
#include <utility>

namespace vornale::debugger::target::nut {

using namespace translator::target::nut;
using enum Reg;
using enum Field;

void showsPrec(std::string&, int, const Never&) {}

// A call would need a Never value, and none can be built; the function exists so that templates
// over the directive type compile.
DisasmLine disassembleDirective(const Never&) { std::unreachable(); }

namespace {

// Inverts digitCodes: if digitCodes[n] is c, entry c becomes n. This needs the 16 codes to be a
// permutation of 0 to 15; with a duplicate, one number would be lost and some entry would stay 0.
constexpr std::array<std::uint16_t, 16> invertedDigitCodes() {
  std::array<std::uint16_t, 16> numbers{};
  for (std::size_t number = 0; number < 16; ++number)
    numbers[static_cast<std::size_t>(digitCodes[number])] = static_cast<std::uint16_t>(number);
  return numbers;
}

using O = std::uint16_t;
using Item = DecodedInstr;

// The mask keeps the index inside the table for whatever code is passed.
std::uint16_t digitNumber(std::uint16_t code) { return digitNumbers[code & 0xF]; }

// The field of bits 4..2 of a register instruction.
Field fieldSelect(std::uint16_t w) {
  static constexpr Field fields[8] = {Field_PT, Field_X,  Field_WPT, Field_W,
                                      Field_PQ, Field_XS, Field_M,   Field_S};
  return fields[(w >> 2) & 7];
}

// Class 2: the opcode of bits 9..5 over the field of bits 4..2.
Item registerInstruction(std::uint16_t w) {
  const Field f = fieldSelect(w);
  // With a 10-bit word the opcode is 0 to 31, so default stands for 31 alone. Example: 0x00E has
  // opcode 0 and field bits 3, which gives CLR of A over Field_W.
  switch (w >> 5) {
  case 0: return CLR{Reg_A, f};
  case 1: return CLR{Reg_B, f};
  case 2: return CLR{Reg_C, f};
  case 3: return SWAP{Reg_A, Reg_B, f};
  case 4: return MOVE{Reg_A, Reg_B, f};
  case 5: return SWAP{Reg_A, Reg_C, f};
  case 6: return MOVE{Reg_B, Reg_C, f};
  case 7: return SWAP{Reg_B, Reg_C, f};
  case 8: return MOVE{Reg_C, Reg_A, f};
  case 9: return ADD{Reg_A, Reg_A, Reg_B, f};
  case 10: return ADD{Reg_A, Reg_A, Reg_C, f};
  case 11: return INC{Reg_A, f};
  case 12: return SUB{Reg_A, Reg_A, Reg_B, f};
  case 13: return DEC{Reg_A, f};
  case 14: return SUB{Reg_A, Reg_A, Reg_C, f};
  case 15: return ADD{Reg_C, Reg_C, Reg_C, f};
  case 16: return ADD{Reg_C, Reg_A, Reg_C, f};
  case 17: return INC{Reg_C, f};
  case 18: return SUB{Reg_C, Reg_A, Reg_C, f};
  case 19: return DEC{Reg_C, f};
  case 20: return NEG{Reg_C, f};
  case 21: return COMPLEMENT{Reg_C, f};
  case 22: return IFNE0{Reg_B, f};
  case 23: return IFNE0{Reg_C, f};
  case 24: return IFLT{Reg_A, Reg_C, f};
  case 25: return IFLT{Reg_A, Reg_B, f};
  case 26: return IFNE0{Reg_A, f};
  case 27: return IFNE{Reg_A, Reg_C, f};
  case 28: return LSR{Reg_A, f};
  case 29: return LSR{Reg_B, f};
  case 30: return LSR{Reg_C, f};
  default: return LSL{Reg_A, f};
  }
}

// Class 3: the short jump; bits 9..3 are a 7-bit two's complement
// displacement, held as a 16-bit one.
Item shortJump(std::uint16_t w) {
  // Seven bits remain, 0 to 127, and 64 or more means a backward jump. Example: 0x3FB gives 127,
  // extended to 0xFFFF, which is -1 in 16-bit address arithmetic; its bit 2 is clear, so the first
  // member is false.
  const auto offset = static_cast<std::uint16_t>(w >> 3);
  return GO<O>{(w & 4) != 0, static_cast<std::uint16_t>(offset >= 64 ? offset | 0xFF80 : offset)};
}

Item subclass0(std::uint16_t w, std::uint16_t n) {
  switch (n) {
  case 0: return NOP{};
  case 1: return WMLDL{};
  case 2: return BREAK{};
  case 3: return INVALID{w};
  // The operands do not follow n: 5 gives 3 and 6 gives 2.
  case 4: return ENROM{1};
  case 5: return ENROM{3};
  case 6: return ENROM{2};
  case 7: return ENROM{4};
  // n is 8 to 15 here, so the operand is 0 to 7.
  default: return HPIL_C<O>{static_cast<std::uint16_t>(n - 8)};
  }
}

// The registers of the moves and exchanges of subclass 6, by the word's
// bits 9..8, with their field.
struct RegisterTransfer {
  Reg first;
  Reg second;
  Field field;
};

Item subclass6(std::uint16_t w, std::uint16_t n) {
  static constexpr RegisterTransfer transfers[4] = {{Reg_C, Reg_G, Field_PT2},
                                                    {Reg_C, Reg_M, Field_W},
                                                    {Reg_ST, Reg_T, Field_NIL},
                                                    {Reg_C, Reg_ST, Field_ST}};
  // The upper two bits of n choose the row and the lower two the operation. Example: 0x198 has n =
  // 6, so row 1 and operation 2, the move with M first and C second.
  const RegisterTransfer& t = transfers[n >> 2];
  switch (n & 3) {
  case 0: return INVALID{w};
  case 1: return MOVE{t.first, t.second, t.field};
  case 2: return MOVE{t.second, t.first, t.field};
  default: return SWAP{t.first, t.second, t.field};
  }
}

Item subclass8(std::uint16_t n) {
  switch (n) {
  case 0: return SPOPND{};
  // decodeWords does not come here for 0x060, since shapeOf gives that word a shape of its own;
  // this case answers a direct call of single.
  case 1: return POWOFF{};
  case 2: return SLCTP{};
  case 3: return SLCTQ{};
  case 4: return PQEQ{};
  case 5: return LLD{};
  case 6: return CLRABC{};
  case 7: return GOTOC{};
  case 8: return CKEY{};
  case 9: return SETHEX{true};
  case 10: return SETHEX{false};
  case 11: return DISOFF{};
  case 12: return DISTOG{};
  case 13: return RTNC{true};
  case 14: return RTNC{false};
  default: return RTN{};
  }
}

Item subclass12(std::uint16_t w, std::uint16_t n) {
  switch (n) {
  case 1: return MOVE{Reg_C, Reg_N, Field_W};
  case 2: return MOVE{Reg_N, Reg_C, Field_W};
  case 3: return SWAP{Reg_C, Reg_N, Field_W};
  case 5: return PUSH{};
  case 6: return POP{};
  case 8: return GOTOKEY{};
  case 9: return RAMSLCT{};
  case 11: return WRITEDATA{};
  case 12: return CXISA{};
  case 13: return OR{};
  case 14: return AND{};
  case 15: return PRPHSLCT{};
  default: return INVALID{w}; // 0, 7 and 10; 4 (load immediate) has a shape of its own
  }
}

// Class 0: by the subclass of bits 5..2 and the number n of bits 9..6.
Item miscellaneous(std::uint16_t w) {
  const auto n = static_cast<std::uint16_t>(w >> 6);
  // In subclasses 1, 2, 3, 5 and 7 the value 15 is not a digit code but a separate instruction.
  // Example: 0x3C4 is subclass 1 with n = 15, hence CLRST and not CLRF. Subclasses 11 and 15
  // translate all 16 codes, while 4, 10 and 14 use n untranslated.
  const bool last = n == 15;
  switch ((w >> 2) & 0xF) {
  case 0: return subclass0(w, n);
  case 1: return last ? Item{CLRST{}} : Item{CLRF<O>{digitNumber(n)}};
  case 2: return last ? Item{RSTKB{}} : Item{SETF<O>{digitNumber(n)}};
  case 3: return last ? Item{CHKKB{}} : Item{FSET<O>{digitNumber(n)}};
  case 4: return LC<O>{n};
  case 5: return last ? Item{DECPT{}} : Item{PTEQ<O>{digitNumber(n)}};
  case 6: return subclass6(w, n);
  case 7: return last ? Item{INCPT{}} : Item{PT<O>{digitNumber(n)}};
  case 8: return subclass8(n);
  case 10: return WRITE<O>{n};
  case 11: return FI<O>{digitNumber(n)};
  case 12: return subclass12(w, n);
  // Only the read treats 0 specially; a write with n = 0 stays WRITE of 0.
  case 14: return n == 0 ? Item{READDATA{}} : Item{READ<O>{n}};
  case 15: return RCR<O>{digitNumber(n)};
  default: return INVALID{w}; // 13, and 9 (the select) has a shape of its own
  }
}

// The eleven targets of a long jump or call that take a third word, and the
// relative jump or call it makes: within the third word's 4K page (one of
// its four quarters) or within its own 1K quarter.
enum class Relative : std::uint8_t { RGO, RXQ, RGOQ, RXQQ };

struct RelativeCall {
  std::uint16_t target;
  Relative kind;
  std::uint16_t quarter; // of the page; unused by the quarter-bound forms
};

constexpr RelativeCall relativeCalls[11] = {
    {0x23D0, Relative::RGO, 0x000},  {0x23D9, Relative::RGO, 0x400},
    {0x23E2, Relative::RGO, 0x800},  {0x23EB, Relative::RGO, 0xC00},
    {0x23D2, Relative::RXQ, 0x000},  {0x23DB, Relative::RXQ, 0x400},
    {0x23E4, Relative::RXQ, 0x800},  {0x23ED, Relative::RXQ, 0xC00},
    {0x0FD9, Relative::RGOQ, 0x000}, {0x0FDA, Relative::RGOQ, 0x000},
    {0x0FDE, Relative::RXQQ, 0x000},
};

// Null means an ordinary long jump or call that ends after its second word.
const RelativeCall* findRelativeCall(std::uint16_t target) {
  for (const RelativeCall& call : relativeCalls)
    if (call.target == target)
      return &call;
  return nullptr;
}

// A word after a peripheral select, by its bits 5..1.
Item peripheralItem(std::uint16_t v) {
  const auto value = static_cast<std::uint16_t>(v >> 6);
  // Bit 0 is left out of the choice because it only marks the end of the sequence. An unknown word
  // still gives an item, so items and words stay matched one to one.
  switch ((v >> 1) & 0x1F) {
  case 1: return PFLG<O>{value};
  case 29: return CDATAP<O>{value};
  default: return INVALID{v};
  }
}

} // namespace

// Stands outside the unnamed namespace because it defines the array that the header declares
// extern.
const std::array<std::uint16_t, 16> digitNumbers = invertedDigitCodes();

namespace decode_detail {

// The two exact comparisons rely on w having no bits above the tenth. Every word of classes 2 and
// 3 is complete in itself.
Shape shapeOf(std::uint16_t w) {
  switch (w & 3) {
  case 1: return Shape::LongTransfer;
  case 0:
    if (w == 0x060)
      return Shape::PowerOff;
    if (w == 0x130)
      return Shape::LoadImmediate;
    // Bits 9..6 hold the number selected. Example: 0x064 has subclass 9 and selects 1.
    if (((w >> 2) & 0xF) == 9)
      return Shape::PeripheralSelect;
    return Shape::OneWord;
  default: return Shape::OneWord;
  }
}

// Meant for words of shape OneWord: a class 1 word would fall into default and be read as class 0.
DecodedInstr single(std::uint16_t w) {
  switch (w & 3) {
  case 2: return registerInstruction(w);
  case 3: return shortJump(w);
  default: return miscellaneous(w);
  }
}

DecodedInstr powerOff() { return POWOFF{}; }

// The operand is the second word as fetched, not cut to 10 bits.
DecodedInstr loadImmediate(std::uint16_t v) { return LDI<O>{v}; }

// The first word gives the low byte and the second the high byte, each from bits 9..2. Example:
// 0x341 gives 0xD0 and 0x08C gives 0x23, so the target is 0x23D0, which is in relativeCalls and
// therefore asks for a third word.
std::uint16_t longTarget(std::uint16_t w, std::uint16_t w2) {
  return static_cast<std::uint16_t>((((w2 >> 2) & 0xFF) << 8) | ((w >> 2) & 0xFF));
}

DecodedInstr longTransfer(std::uint16_t w, std::uint16_t w2) {
  // withLongTransfer passes either a GOLONG or a GOSUB record; the generic lambda turns both into
  // the same item type.
  return withLongTransfer(w, w2, [](const auto& transfer) { return DecodedInstr{transfer}; });
}

bool isRelativeCallTarget(std::uint16_t target) { return findRelativeCall(target) != nullptr; }

// target must have passed isRelativeCallTarget, since the row found is used without a null test.
DecodedInstr relativeTransfer(DecodedInstr transfer, std::uint16_t target, std::uint16_t third,
                              std::uint16_t w3) {
  const RelativeCall* call = findRelativeCall(target);
  const auto offset = static_cast<std::uint16_t>(w3 & 0x3FF);
  // The page form takes the top 4 bits of the third word's address and the quarter from the table;
  // the quarter form takes the top 6 bits of the address. Example: with third 0x8902 and w3 0x025,
  // target 0x23D9 leads to 0x8425, and target 0x0FD9 leads to 0x8825.
  const auto inPage = static_cast<std::uint16_t>((third & 0xF000) | call->quarter | offset);
  const auto inQuarter = static_cast<std::uint16_t>((third & 0xFC00) | offset);
  Item shown = [&]() -> Item {
    switch (call->kind) {
    case Relative::RGO: return RGO<O>{inPage};
    case Relative::RXQ: return RXQ<O>{inPage};
    case Relative::RGOQ: return RGOQ<O>{inQuarter};
    default: return RXQQ<O>{inQuarter};
    }
  }();
  return DisasmWrapper<O, Never, Never>{std::move(transfer), std::move(shown), 3};
}

// words must hold at least the select word, or size() - 1 would wrap round. The ending word gets
// an item like the others. Example: {0x064, 0x003} becomes a select of 1 with the single item PFLG
// of 0.
DecodedInstr peripheralSelect(const std::vector<std::uint64_t>& words) {
  std::vector<DecodedInstr> items;
  items.reserve(words.size() - 1);
  for (std::size_t i = 1; i < words.size(); ++i)
    items.push_back(peripheralItem(static_cast<std::uint16_t>(words[i])));
  return SELP<O, Never, Never>{std::move(items), static_cast<std::uint16_t>(words.front() >> 6)};
}

DecodedInstr invalid(std::uint16_t w) { return INVALID{w}; }

// Each word gives its low byte, the first the high half. Bits 9..8 of the first word choose the
// kind, and only binary 10 means FATRPN. Example: 0x201 and 0x034 give FATRPN of 0x0134, while
// 0x001 and 0x034 give FAT of the same value.
DecodedInstr functionAddressEntry(std::uint16_t w1, std::uint16_t w2) {
  const auto value = static_cast<std::uint16_t>(((w1 & 0xFF) << 8) | (w2 & 0xFF));
  if ((w1 & 0x300) == 0x200)
    return FATRPN<O>{value};
  return FAT<O>{value};
}

DecodedInstr constant(std::uint16_t w) { return CON<O>{{w}}; }

} // namespace decode_detail

} // namespace vornale::debugger::target::nut
