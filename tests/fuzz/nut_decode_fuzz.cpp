// Fuzz target of the Nut instruction decoder: the input, two bytes per
// word (big-endian, low 10 bits kept, at most one page of 4096 words), is
// placed in a 64K-word memory from address 0xF000 on, so that items near its
// end wrap round to address 0; every other word ends a peripheral sequence,
// so that a sequence the input leaves open ends where the input does. The
// decoder walks the input as a listing does, item after item, decoding each
// as an instruction, and decodes every input address as a function address
// table entry and as a constant; each item is rendered in both mnemonic
// sets. Its words must be the words it fetched, in order, and it must fetch
// no other. (A peripheral sequence that never ends is the unit tests'
// concern: decoding one reads 65,536 words.)

#include "debugger/cpu/decode.hpp"
#include "fuzz_check.hpp"
#include "translator/target/nut/disassembly.hpp"
#include "translator/target/nut/operand_module.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace nut = vornale::translator::target::nut;
using vornale::debugger::target::nut::decode;
using vornale::debugger::target::nut::decodeCon;
using vornale::debugger::target::nut::decodeFAT;
using vornale::debugger::target::nut::DecodeResult;

constexpr std::uint16_t base = 0xF000;
constexpr std::size_t maxWords = 4096;
// A word with bit 0 set.
constexpr std::uint16_t sequenceEnd = 0x001;

// The memory, counting the fetches of one item and checking that they
// run from its first address on, one after another.
struct Memory {
  std::vector<std::uint16_t> words = std::vector<std::uint16_t>(0x10000, 0);
  mutable std::uint16_t next = 0;
  mutable std::size_t fetches = 0;
  void start(std::uint16_t at) const {
    next = at;
    fetches = 0;
  }
  std::uint16_t operator()(std::uint16_t address) const {
    check(address == next);
    ++next;
    ++fetches;
    return words[address];
  }
};

void checkItem(const Memory& memory, std::uint16_t at, const DecodeResult& r) {
  check(r.count >= 1 && static_cast<std::size_t>(r.count) == r.words.size());
  check(memory.fetches <= r.words.size());
  for (std::size_t i = 0; i < memory.fetches; ++i) {
    const std::uint64_t word = memory.words[static_cast<std::uint16_t>(at + i)];
    check(r.words[i] == (i == 0 ? word & 0x3FF : word));
  }
  const auto text = [](std::uint16_t v) { return std::to_string(v); };
  for (const nut::OperandModule& module : {nut::operandModuleHP, nut::operandModuleJDA}) {
    const nut::NutDisasmContext<std::uint16_t> context{text, text, text, module};
    check(nut::disassemble(text, context, r.item).size() == 1);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Memory memory;
  std::fill(memory.words.begin(), memory.words.end(), sequenceEnd);
  const std::size_t count = std::min(size / 2, maxWords);
  for (std::size_t i = 0; i < count; ++i)
    memory.words[static_cast<std::uint16_t>(base + i)] =
        static_cast<std::uint16_t>(((data[2 * i] << 8) | data[2 * i + 1]) & 0x3FF);
  for (std::size_t i = 0; i < count;) {
    const auto at = static_cast<std::uint16_t>(base + i);
    memory.start(at);
    const DecodeResult item = decode(memory, at);
    checkItem(memory, at, item);
    i += static_cast<std::size_t>(item.count);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::uint16_t>(base + i);
    memory.start(at);
    checkItem(memory, at, decodeFAT(memory, at));
    memory.start(at);
    checkItem(memory, at, decodeCon(memory, at));
  }
  return 0;
}
