#pragma once
// Nut instruction decoding: the 10-bit words of Nut code, as they stand in
// memory, to the instruction items the assembler encodes them from. The
// simulator decodes every instruction it executes with `decode`, and the
// debugger's disassembly uses the same function, so execution and display
// agree on what a word means (the processor holds the items of the
// one-word instructions, decoded once, and decodes the words after them
// with the same functions). Also the entries of a function address table
// (`decodeFAT`), plain constant words (`decodeCon`) and the 16-bit address
// operations with which the decoder reaches the words after the first.
//
// Decoding keeps no state: it reads memory only through the caller's fetch,
// and only the words the item needs. The second word is read only for a
// long jump or call and for a load immediate, the third only after a long
// jump or call to one of the relative-call targets, and the peripheral
// words only after a peripheral select.

#include "common/address.hpp"
#include "object/nut/instruction.hpp"
#include "translator/target/nut/disassembly.hpp"

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// 16-bit code addresses: the word after 0xFFFF lies at 0x0000.
namespace vornale::debugger {
template <> inline constexpr bool isAddressWord<std::uint16_t> = true;
} // namespace vornale::debugger

namespace vornale::debugger::target::nut {

// The type of the two assembler items that the decoder never yields (an
// equate's expression and a directive): no value of it can be built.
struct Never {
  Never() = delete;
  friend bool operator==(const Never&, const Never&) = default;
};
void showsPrec(std::string& out, int prec, const Never& never);
translator::target::nut::DisasmLine disassembleDirective(const Never& never);

using DecodedInstr = translator::target::nut::InstrNut<std::uint16_t, Never, Never>;

} // namespace vornale::debugger::target::nut

// The decoded item's special members, text form and equality visit every
// alternative: they are compiled once, in decoded_instr.cpp.
namespace vornale::translator::target::nut {
extern template debugger::target::nut::DecodedInstr::InstrNut(
    const debugger::target::nut::DecodedInstr& other);
extern template debugger::target::nut::DecodedInstr::InstrNut(
    debugger::target::nut::DecodedInstr&& other) noexcept;
extern template debugger::target::nut::DecodedInstr&
debugger::target::nut::DecodedInstr::operator=(const debugger::target::nut::DecodedInstr& other);
extern template debugger::target::nut::DecodedInstr& debugger::target::nut::DecodedInstr::operator=(
    debugger::target::nut::DecodedInstr&& other) noexcept;
extern template debugger::target::nut::DecodedInstr::~InstrNut();
extern template void showsPrec(std::string& out, int prec,
                               const debugger::target::nut::DecodedInstr& instr);
extern template bool equalInstr(const debugger::target::nut::DecodedInstr& a,
                                const debugger::target::nut::DecodedInstr& b,
                                const std::equal_to<std::uint16_t>& operandEqual);
} // namespace vornale::translator::target::nut

namespace vornale::debugger::target::nut {

// The decoded item: the number of memory words it occupies, those words in
// address order (the first reduced to its low 10 bits, the others as
// fetched) and the instruction.
struct DecodeResult {
  std::int64_t count;
  std::vector<std::uint64_t> words;
  DecodedInstr item;
};

// The number that a digit code of a pointer, flag or register operand
// stands for: the inverse of the assembler's digit codes.
extern const std::array<std::uint16_t, 16> digitNumbers;

// The longest peripheral sequence: a select is followed by at most this
// many peripheral words, the last of them with bit 0 set.
inline constexpr std::int64_t maxPeripheralWords = 65535;

namespace decode_detail {

// What the first word w decides, and the words it needs after it.
enum class Shape : std::uint8_t {
  OneWord,  // the item is `single(w)`
  PowerOff, // two words, the second not fetched
  LoadImmediate,
  LongTransfer,
  PeripheralSelect,
};
Shape shapeOf(std::uint16_t w);

// The item of a word of shape OneWord.
DecodedInstr single(std::uint16_t w);
DecodedInstr powerOff();
DecodedInstr loadImmediate(std::uint16_t v);

std::uint16_t longTarget(std::uint16_t w, std::uint16_t w2);
// The plain long jump or call of the words w and w2, handed to `use` as
// the instruction's own record: the processor executes it so, with no item
// built.
template <typename Use>
decltype(auto) withLongTransfer(std::uint16_t w, std::uint16_t w2, const Use& use) {
  namespace in = translator::target::nut;
  const bool onCarry = (w2 & 1) != 0;
  const std::uint16_t target = longTarget(w, w2);
  if ((w2 & 2) != 0)
    return use(in::GOLONG<std::uint16_t>{onCarry, target});
  return use(in::GOSUB<std::uint16_t>{onCarry, target});
}
// The plain long jump or call of the words w and w2.
DecodedInstr longTransfer(std::uint16_t w, std::uint16_t w2);
// Whether a long jump or call to `target` takes a third word.
bool isRelativeCallTarget(std::uint16_t target);
// The long transfer wrapped with the relative jump or call that the third
// word w3, at the address whose number is `third`, makes of it.
DecodedInstr relativeTransfer(DecodedInstr transfer, std::uint16_t target, std::uint16_t third,
                              std::uint16_t w3);

// Whether a word after a peripheral select ends the sequence.
inline bool endsPeripheralSequence(std::uint16_t v) { return (v & 1) != 0; }
// The select of words[0] with the peripheral items of the words after it.
DecodedInstr peripheralSelect(const std::vector<std::uint64_t>& words);
DecodedInstr invalid(std::uint16_t w);

DecodedInstr functionAddressEntry(std::uint16_t w1, std::uint16_t w2);
DecodedInstr constant(std::uint16_t w);

} // namespace decode_detail

// The item that starts at `address`, with each word it occupies handed to
// `occupied` in address order (the first reduced to its low 10 bits, the
// others as fetched). fetch(a) gives the 16-bit word stored at a. A
// peripheral select with no ending word among the next maxPeripheralWords
// words decodes as INVALID of the select word, one word long. Every word
// decodes; nothing fails.
template <typename A, typename Fetch, typename Occupied>
requires std::convertible_to<std::invoke_result_t<const Fetch&, const A&>, std::uint16_t>
    DecodedInstr decodeWords(const Fetch& fetch, const A& address, const Occupied& occupied) {
  namespace d = decode_detail;
  const auto w = static_cast<std::uint16_t>(static_cast<std::uint16_t>(fetch(address)) & 0x3FF);
  switch (d::shapeOf(w)) {
  case d::Shape::OneWord: occupied(w); return d::single(w);
  case d::Shape::PowerOff:
    occupied(w);
    occupied(0);
    return d::powerOff();
  case d::Shape::LoadImmediate: {
    const std::uint16_t v = fetch(addAddress(address, 1));
    occupied(w);
    occupied(v);
    return d::loadImmediate(v);
  }
  case d::Shape::LongTransfer: {
    const std::uint16_t w2 = fetch(addAddress(address, 1));
    occupied(w);
    occupied(w2);
    DecodedInstr transfer = d::longTransfer(w, w2);
    const std::uint16_t target = d::longTarget(w, w2);
    if (!d::isRelativeCallTarget(target))
      return transfer;
    const A third = addAddress(address, 2);
    const std::uint16_t w3 = fetch(third);
    occupied(w3);
    return d::relativeTransfer(std::move(transfer), target, addressBits<std::uint16_t>(third), w3);
  }
  case d::Shape::PeripheralSelect: break;
  }
  // The peripheral items are built only once the ending word is found, so
  // an unterminated sequence builds none.
  std::vector<std::uint64_t> words{w};
  A at = address;
  for (std::int64_t k = 1; k <= maxPeripheralWords; ++k) {
    at = addAddress(at, 1);
    const std::uint16_t v = fetch(at);
    words.push_back(v);
    if (d::endsPeripheralSequence(v)) {
      for (const std::uint64_t word : words)
        occupied(word);
      return d::peripheralSelect(words);
    }
  }
  occupied(w);
  return d::invalid(w);
}

// The item that starts at `address` with the words it occupies.
template <typename A, typename Fetch>
requires std::convertible_to<std::invoke_result_t<const Fetch&, const A&>, std::uint16_t>
    DecodeResult decode(const Fetch& fetch, const A& address) {
  std::vector<std::uint64_t> words;
  DecodedInstr item =
      decodeWords(fetch, address, [&words](std::uint64_t word) { words.push_back(word); });
  const auto count = static_cast<std::int64_t>(words.size());
  return {count, std::move(words), std::move(item)};
}

// The function address table entry of the word at `address` and the next.
template <typename A, typename Fetch>
requires std::convertible_to<std::invoke_result_t<const Fetch&, const A&>, std::uint16_t>
    DecodeResult decodeFAT(const Fetch& fetch, const A& address) {
  const auto w1 = static_cast<std::uint16_t>(static_cast<std::uint16_t>(fetch(address)) & 0x3FF);
  const std::uint16_t w2 = fetch(addAddress(address, 1));
  return {2, {w1, w2}, decode_detail::functionAddressEntry(w1, w2)};
}

// The word at `address` shown as a constant.
template <typename A, typename Fetch>
requires std::convertible_to<std::invoke_result_t<const Fetch&, const A&>, std::uint16_t>
    DecodeResult decodeCon(const Fetch& fetch, const A& address) {
  const auto w = static_cast<std::uint16_t>(static_cast<std::uint16_t>(fetch(address)) & 0x3FF);
  return {1, {w}, decode_detail::constant(w)};
}

} // namespace vornale::debugger::target::nut
