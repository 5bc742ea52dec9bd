#pragma once
// What the tests of the call-frame adapter share: a test target that keeps
// everything on the C stack, a function that saves two registers, the
// frame instructions of two blocks of that function and their encoding.

#include "file/dwarf/cfi.hpp"
#include "file/dwarf/cfi_write.hpp"
#include "object/assembler/as_config.hpp"
#include "translator/compiler/cg/stack.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/debug_context.hpp"
#include "translator/compiler/function.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::cg::stack_cfi_test {

using test_targets::PairReg;
using Ref = std::uint64_t;
using DwarfExpr = file::dwarf::XDwarfExpr<Ref>;
using Frames = StackFrames<PairReg>;
using State = file::dwarf::CFI<PairReg, DwarfExpr>;
using WriterContext = file::dwarf::DebugContextCFI<PairReg, Ref, Frames>;
using Instruction = file::dwarf::DW_CFA<Ref, PairReg, RelSymbol>;
struct Tag {};
using Context = DebugContext<int, Tag, PairReg, DwarfExpr>;
using TestFunction = Function<int, int, int, int, PairReg>;

// The stacks of the test target: the C stack alone, from the stack pointer
// p23 up: the automatic variables, the saved registers, the call-frame
// address and the return address.
const StackConfiguration& savingStacks();

// Both registers keep their values at entry.
std::map<PairReg, file::dwarf::RegisterRule<PairReg, DwarfExpr>> entryRules();

// A function "saving" that saves r0 and then r1 (one byte each) and has
// four bytes of automatic variables, its return-address block made by
// `returnAddress`. With a 2-byte return address its frame is AutoArea at
// 0, the saves at 4 (r1 at 4, r0 at 5), StackCFA and the return address
// at 6.
TestFunction
savingFunction(const std::function<StackBlock<PairReg>(const TestFunction&)>& returnAddress);

struct Written {
  std::vector<Instruction> instructions;
  std::int64_t length;
};

// The frame instructions of a function of two blocks over the frames: the
// first (6 code units) in the entry state, the second, of `secondSize`
// units, with r0 and r1 saved. `node` makes a writer node of a size and a
// context, which `compiler` reads.
template <typename Node>
Written
writeTwoBlocks(const file::dwarf::CFICompiler<PairReg, Ref, Frames, Node>& compiler,
               const Frames& frames, std::int64_t secondSize,
               const std::function<Node(std::int64_t size, const WriterContext& context)>& node) {
  const State entry = State{}.registerRules(entryRules());
  const State saved = entry.registerRules({{PairReg::r0, file::dwarf::RR_SavedRegisters{}},
                                           {PairReg::r1, file::dwarf::RR_SavedRegisters{}}});
  const Context first = Context{}.cfi(entry).stackFramesCFI(frames);
  const Context second = first.cfi(saved).cfiIncarnation(first.cfiIncarnation() + Incarnation{1});
  const auto at = [&](std::int64_t size, const Context& d) { return node(size, toCFIContext(d)); };
  using Element = file::dwarf::BlockElementCFI<PairReg, Ref, Frames, Node>;
  const std::vector<Element> blocks = {
      Element{
          {at(0, first), {at(2, first), at(3, first)}, at(1, first)}, 1, 0, toCFIContext(first)},
      Element{{at(0, second), {at(secondSize, second)}, at(0, second)}, 0, 6, toCFIContext(second)},
  };
  assembler::AsConfig<PairReg> config{};
  config.dwarfConfig.dwStackPointer = PairReg::p23;
  const auto out = file::dwarf::writeCFI(
      config, compiler,
      std::vector<file::dwarf::CompiledFunctionCFI<PairReg, Ref, Frames, Node>>{
          {file::dwarf::FunctionCFI{common::Symbol("saving"), false}, blocks}});
  EXPECT_EQ(out.size(), 1u);
  return {std::get<2>(out.at(0)).instructions, std::get<1>(out.at(0))};
}

// The little-endian bytes of the instructions, in hexadecimal.
std::string encoded(const std::vector<Instruction>& instructions);

} // namespace vornale::translator::compiler::cg::stack_cfi_test
