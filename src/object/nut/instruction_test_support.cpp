#include "translator/target/nut/test_types.hpp"

namespace vornale::translator::target::nut {

// What test_types.hpp declares of the tests' instruction, compiled once for
// all the tests that use it.
template testing::Instr::InstrNut(const testing::Instr& other);
template testing::Instr::InstrNut(testing::Instr&& other) noexcept;
template testing::Instr& testing::Instr::operator=(const testing::Instr& other);
template testing::Instr& testing::Instr::operator=(testing::Instr&& other) noexcept;
template testing::Instr::~InstrNut();
template void showsPrec<testing::Operand, testing::Operand, testing::Directive>(
    std::string& out, int prec, const testing::Instr& instr);
template bool equalInstr<testing::Operand, testing::Operand, testing::Directive,
                         std::equal_to<testing::Operand>>(
    const testing::Instr& a, const testing::Instr& b,
    const std::equal_to<testing::Operand>& operandEqual);

} // namespace vornale::translator::target::nut
