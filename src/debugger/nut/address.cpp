#include "debugger/nut/address.hpp"

#include <fmt/format.h>

namespace vornale::debugger::target::nut {
namespace {

constexpr std::uint64_t codeMask = 0xFFFF;
constexpr int bankShift = 16;

// The bank above the address bits; two's complement for a negative bank.
// Added, so that the word after a bank's last address (as the end of a
// read names it) is one more.
std::uint64_t bankedNumber(Address address, Bank bank) {
  return (static_cast<std::uint64_t>(bank.unBank) << bankShift) + address._unAddress;
}

// The code address that the machine interface's form of a banked address
// names: a bank of 1 to 4 in bits 16 and up, the address below.
std::optional<FullAddress> bankedNumberAddress(std::uint64_t value) {
  const std::uint64_t bank = value >> bankShift;
  if (bank < 1 || bank > 4)
    return std::nullopt;
  return FullAddress{Address{value & codeMask}, MemoryKind::Code,
                     Bank{static_cast<std::int64_t>(bank)}};
}

} // namespace

std::string nutShowAddress(kernel::interaction::Interpreter interpreter, Address address,
                           std::optional<Bank> bank) {
  if (!bank)
    return fmt::format("0x{:04x}", address._unAddress);
  if (interpreter == kernel::interaction::Interpreter::MI)
    return fmt::format("0x{:05x}", bankedNumber(address, *bank));
  return fmt::format("{:x}:0x{:04x}", bank->unBank, address._unAddress);
}

FullAddress codeAddress(Address address, std::optional<Bank> bank) {
  if (!bank)
    if (const auto banked = bankedNumberAddress(address._unAddress))
      return *banked;
  return {address, MemoryKind::Code, bank};
}

FullAddress dataAddress(Address address, std::optional<Bank> bank) {
  return {address, MemoryKind::Data, bank};
}

FullAddress normalizeAddress(const FullAddress& address) {
  switch (address._memory) {
  case MemoryKind::Code: return codeAddress(address._address, address._bank);
  case MemoryKind::Data: return dataAddress(address._address, std::nullopt);
  case MemoryKind::CpuInternal: return address;
  }
  return address;
}

std::int64_t addressToNumberNut(const FullAddress& address) {
  if (!address._bank)
    return static_cast<std::int64_t>(address._address._unAddress);
  return static_cast<std::int64_t>(bankedNumber(address._address, *address._bank));
}

FullAddress labelAddress(std::uint64_t value) {
  const std::uint64_t bank = value >> bankShift;
  return codeAddress(Address{value & codeMask},
                     bank >= 1 && bank <= 4 ? std::optional{Bank{static_cast<std::int64_t>(bank)}}
                                            : std::nullopt);
}

FullAddress numberToCodeAddressNut(const BankAtAddress& defaultBank, std::int64_t number) {
  FullAddress address = labelAddress(static_cast<std::uint64_t>(number));
  if (!address._bank)
    address._bank = defaultBank(address);
  return address;
}

} // namespace vornale::debugger::target::nut
