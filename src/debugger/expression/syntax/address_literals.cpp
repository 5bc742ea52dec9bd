/*
 * Combines a bank literal and a number literal into one code address through the configuration's
 * address function, the number passed as unsigned.
 */
#include "debugger/expression/syntax/address_literals.hpp"

namespace vornale::debugger::expression {

TermLitAddress bankedAddress(const CreateAddress& createAddress, const TermLitInt& bank,
                             const TermLitInt& address) {
  return TermLitAddress{
      createAddress(MemoryKind::Code, common::toUnsigned(address.value), Bank{bank.value})};
}

} // namespace vornale::debugger::expression
