#include "translator/target/nut/test_types.hpp"

namespace vornale::translator::target::nut {

// The copying and moving constructors and the destructor, which the tests
// use. No test assigns an instruction, so the two assignments, which
// test_types.hpp declares with the rest, are not compiled: they took a
// third of this source's compile time. A test that assigns one adds them here.
template testing::Instr::InstrNut(const testing::Instr& other);
template testing::Instr::InstrNut(testing::Instr&& other) noexcept;
template testing::Instr::~InstrNut();
template void showsPrec<testing::Operand, testing::Operand, testing::Directive>(
    std::string& out, int prec, const testing::Instr& instr);
template bool equalInstr<testing::Operand, testing::Operand, testing::Directive,
                         std::equal_to<testing::Operand>>(
    const testing::Instr& a, const testing::Instr& b,
    const std::equal_to<testing::Operand>& operandEqual);

} // namespace vornale::translator::target::nut
