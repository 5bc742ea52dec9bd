#pragma once
// The Nut's addresses as the debugger handles them: code addresses of 16
// bits with the bank of a bank-switched page, data addresses of 12 bits
// (the RAM registers) without a bank; their texts for the console and the
// machine interface, and their plain numbers, which carry the bank above
// the 16 address bits. An address is never cut to its space: one past it
// stays as it is, for the memory access and the breakpoints to refuse.

#include "common/address.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/target/driver.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vornale::debugger::target::nut {

// "0x%04x" without a bank. With a bank: "%x:0x%04x" on the console, and on
// the machine interface "0x%05x" of the plain number, bank and address in
// one.
std::string nutShowAddress(kernel::interaction::Interpreter interpreter, Address address,
                           std::optional<Bank> bank);

// A code address: the number, in the bank given. Without a bank, a number
// with a bank of 1 to 4 in bits 16 and up (as the machine interface writes
// a banked code address) is the address below them in that bank.
FullAddress codeAddress(Address address, std::optional<Bank> bank);

// A data address: the number, in the bank given.
FullAddress dataAddress(Address address, std::optional<Bank> bank);

// A code address keeps its number and its bank, a data address its number
// and no bank; an address inside the CPU stays as it is.
FullAddress normalizeAddress(const FullAddress& address);

// The bank shifted above the 16 address bits, or-ed with the address; the
// address alone without a bank.
std::int64_t addressToNumberNut(const FullAddress& address);

// The code address that a number with the bank in bits 16 and up names:
// its low 16 bits, in that bank when it is 1 to 4, else in no bank.
FullAddress labelAddress(std::uint64_t value);

// The code address of a plain number: as labelAddress, but a number
// without a bank of 1 to 4 takes the default bank of its page.
FullAddress numberToCodeAddressNut(const BankAtAddress& defaultBank, std::int64_t number);

} // namespace vornale::debugger::target::nut
