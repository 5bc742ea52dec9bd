#include "debugger/nut/memory_access.hpp"

#include "common/util.hpp"
#include "debugger/nut/address.hpp"
#include "simulator/ram.hpp"
#include "simulator/rom.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace vornale::debugger::target::nut {

namespace {

constexpr const char* notDataOrCode = "address does not describe data or code memory";

// The state with its ROM replaced, every other field kept.
NutState withRom(const NutState& state, simulator::ROM rom) {
  NutState out = state;
  out._mem = std::move(rom);
  return out;
}

// Whether the state has a word at the address: every code address of the
// 16-bit space (a page without ROM reads 0, as on the bus), and the data
// registers of the RAM's layout.
bool holdsWord(const NutState& state, const FullAddress& address) {
  return address._memory == MemoryKind::Code ? inCodeSpace(address)
                                             : simulator::holdsExplicit(state._ram, address);
}

// Whether a page of the `count` code words from the address on holds the
// bank that the address names, or the address names none.
bool bankHeldOnTheWay(const simulator::ROM& rom, const FullAddress& address, std::int64_t count) {
  if (!address._bank || count <= 0)
    return true;
  const std::uint64_t first = address._address._unAddress >> 12;
  const std::uint64_t last = addAddress(address, count - 1)._address._unAddress >> 12;
  for (std::uint64_t page = first; page <= last; ++page) {
    FullAddress onPage = address;
    onPage._address._unAddress = page << 12;
    if (!romBankAbsence(rom, onPage))
      return true;
  }
  return false;
}

// The code word at the address: in the bank it names where its page holds
// that bank, else as its own page holds it.
simulator::RomWord codeWord(const simulator::ROM& rom, FullAddress address) {
  if (romBankAbsence(rom, address))
    address._bank.reset();
  return simulator::fetchExplicit(rom, address);
}

// The first of `count` consecutive addresses from `address` on that holds
// no word.
std::optional<FullAddress> firstUnheld(const NutState& state, const FullAddress& address,
                                       std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i)
    if (const FullAddress at = addAddress(address, i); !holdsWord(state, at))
      return at;
  return std::nullopt;
}

} // namespace

bool inCodeSpace(const FullAddress& address) {
  return address._memory == MemoryKind::Code && address._address._unAddress <= lastCodeAddress;
}

std::string cannotAccessMemory(const FullAddress& address) {
  return "cannot access memory at address " +
         nutShowAddress(kernel::interaction::Interpreter::Console, address._address, address._bank);
}

std::expected<std::vector<UBaseVal>, std::string>
readMemoryNut(const Core& core, const FullAddress& address, std::int64_t count) {
  if (count > maxReadWords)
    return std::unexpected("cannot read " + std::to_string(count) + " words, at most " +
                           std::to_string(maxReadWords));
  if (address._memory == MemoryKind::CpuInternal)
    return std::unexpected(notDataOrCode);
  return core.coreStateVar->with(
      [&](const NutState& state) -> std::expected<std::vector<UBaseVal>, std::string> {
        if (const auto unheld = firstUnheld(state, address, count))
          return std::unexpected(cannotAccessMemory(*unheld));
        const bool code = address._memory == MemoryKind::Code;
        if (code && !bankHeldOnTheWay(state._mem, address, count))
          return std::unexpected(cannotAccessMemory(address));
        std::vector<UBaseVal> words;
        for (std::int64_t i = 0; i < count; ++i) {
          const FullAddress at = addAddress(address, i);
          words.push_back(code ? codeWord(state._mem, at)
                               : simulator::readExplicit(state._ram, at));
        }
        return words;
      });
}

std::expected<void, std::string> writeMemoryNut(const Core& core, const FullAddress& address,
                                                const std::vector<UBaseVal>& values) {
  switch (address._memory) {
  case MemoryKind::Code: return std::unexpected("writing to code memory not supported");
  case MemoryKind::CpuInternal: return std::unexpected(notDataOrCode);
  case MemoryKind::Data: break;
  }
  return core.coreStateVar->with([&](const NutState& state) -> std::expected<void, std::string> {
    // Nothing is written unless every value has its register.
    if (const auto unheld = firstUnheld(state, address, static_cast<std::int64_t>(values.size())))
      return std::unexpected(cannotAccessMemory(*unheld));
    for (std::size_t i = 0; i < values.size(); ++i)
      simulator::writeExplicit(state._ram, addAddress(address, i), values[i]);
    return {};
  });
}

AddressWords setBreakpointsNut(const Core& core, const AddressWords& requests) {
  AddressWords previous;
  core.coreStateVar->modify([&](const NutState& state) {
    auto [rom, replaced] = simulator::setBreakpoints(state._mem, requests);
    previous = std::move(replaced);
    return withRom(state, std::move(rom));
  });
  return previous;
}

void resetBreakpointsNut(const Core& core, const AddressWords& requests) {
  core.coreStateVar->modify([&](const NutState& state) {
    return withRom(state, simulator::resetBreakpoints(state._mem, requests));
  });
}

std::optional<std::string> romBankAbsence(const simulator::ROM& rom, const FullAddress& address) {
  if (!address._bank || !inCodeSpace(address))
    return std::nullopt;
  const std::uint64_t page = address._address._unAddress >> 12;
  const simulator::RomPages& pages = simulator::romPageAt(rom, page);
  const std::vector<std::int64_t> banks = simulator::pageBanks(pages);
  if (std::ranges::find(banks, address._bank->unBank) != banks.end())
    return std::nullopt;
  if (!simulator::isBanked(pages))
    return "page " + std::to_string(page) + " has no banks";
  std::vector<std::string> shown;
  for (const std::int64_t bank : banks)
    shown.push_back(std::to_string(bank));
  return "page " + std::to_string(page) + (banks.size() == 1 ? " has bank " : " has banks ") +
         common::intercalateCommaAnd(shown);
}

std::optional<std::string> bankAbsenceNut(const Core& core, const FullAddress& address) {
  return core.coreStateVar->with(
      [&](const NutState& state) { return romBankAbsence(state._mem, address); });
}

BankAtAddress defaultBankAtAddress(const Core& core) {
  return core.coreStateVar->with(
      [](const NutState& state) { return romBankAtAddress(state._mem); });
}

BankAtAddress romBankAtAddress(const simulator::ROM& rom) {
  // Only the banked flags are kept: a copy of the ROM would keep its
  // attached module files alive with every snapshot.
  std::array<bool, simulator::romPageCount> banked{};
  for (std::size_t p = 0; p < banked.size() && p < rom._rompages.size(); ++p)
    banked[p] = simulator::isBanked(*rom._rompages[p]);
  return [banked](const FullAddress& address) -> std::optional<Bank> {
    const std::uint64_t page = address._address._unAddress >> 12;
    if (page >= banked.size() || !banked[page])
      return std::nullopt;
    return Bank{simulator::defaultBank};
  };
}

} // namespace vornale::debugger::target::nut
