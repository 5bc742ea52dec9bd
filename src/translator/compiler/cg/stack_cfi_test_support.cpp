/*
 * Builds the fixture the call-frame tests run on and turns the resulting instructions into
 * readable bytes. `savingFunction` starts from the empty frames of `savingStacks`, inserts one
 * block after another and stores the result in the function.
 */
#include "translator/compiler/cg/stack_cfi_test_support.hpp"

#include "common/base_types.hpp"
#include "file/dwarf/cfi_test_types.hpp"
#include "file/dwarf/test_hex.hpp"
#include "object/alignment.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

namespace vornale::translator::compiler::cg::stack_cfi_test {

using R = StackRegionIdent;

// The list runs upward from the stack pointer, so its order fixes the offsets: 4 bytes of AutoArea
// put the saves at 4, and their 2 bytes put StackCFA at 6. The static object makes the returned
// reference valid after the call.
const StackConfiguration& savingStacks() {
  static const StackConfiguration stacks = {
      {StackIdent::CStack,
       Alignment{1},
       std::nullopt,
       {R::AutoArea, R::SavedRegisters, R::StackCFA, R::ReturnAddress},
       common::StorageSize{0}}};
  return stacks;
}

std::map<PairReg, file::dwarf::RegisterRule<PairReg, DwarfExpr>> entryRules() {
  return {{PairReg::r0, file::dwarf::RR_SameValue{}}, {PairReg::r1, file::dwarf::RR_SameValue{}}};
}

TestFunction
savingFunction(const std::function<StackBlock<PairReg>(const TestFunction&)>& returnAddress) {
  TestFunction f{};
  f._funDecl._funName = "saving";
  // Set before `returnAddress(f)` runs, since that callback receives the function and may read its
  // type.
  f._funDecl._funType = type_test::pointerTo(
      type_test::plain(FunType<NoAnnotation>{type_test::intType, {}, {}, {}, {}}));
  Frames frames = newStackFrames<PairReg>(savingStacks(), {});
  frames = insertStackBlock(returnAddress(f), frames);
  // Four bytes with no variable placed in them; the size alone moves the regions above.
  frames = insertStackBlock(
      StackBlock<PairReg>{R::AutoArea, AutoSlots{{}, {4}}, Alignment{1}, std::nullopt}, frames);
  // Offsets count from the start of the block: r1 takes byte 0 and r0 byte 1, which fills the
  // block size of 2.
  frames =
      insertCompleteRegisterSaveBlock(savingStacks(), R::SavedRegisters, common::StorageSize{2},
                                      {{PairReg::r0, {1}}, {PairReg::r1, {0}}}, frames);
  f._functionStackFrames = frames;
  return f;
}

std::string encoded(const std::vector<Instruction>& instructions) {
  auto r = file::dwarf::cfi_testing::runner(clang::Endian::LittleEndian, 2)(
      file::dwarf::cfi_testing::TestRecord{}, [&](file::dwarf::cfi_testing::TestState& s) {
        // The instructions under test hold no DWARF expressions, so a call of this encoder fails
        // the test instead of passing unnoticed as empty bytes.
        file::dwarf::encodeCFI(s, file::dwarf::CFIExprEncoder<Ref>([](const DwarfExpr&) {
                                 ADD_FAILURE() << "no expression is written";
                                 return common::Bytes{};
                               }),
                               instructions);
        return s.getOffset();
      });
  return file::dwarf::test_bytes::hex(r.bytes);
}

} // namespace vornale::translator::compiler::cg::stack_cfi_test
