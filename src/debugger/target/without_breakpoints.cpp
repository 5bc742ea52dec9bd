/*
 * Takes breakpoint words out of a core's memory and puts them back, in two pairs. One pair empties
 * the rendezvous' records and later computes the locations afresh from the table; the other leaves
 * the records standing and corrects them only when the words found on writing again differ.
 */
#include "debugger/target/without_breakpoints.hpp"

#include "debugger/target/breakpoint_table.hpp"

#include <algorithm>
#include <cstdint>

namespace vornale::debugger::target {

bool without_breakpoints_detail::wordsWritten(const Driver& driver) {
  return atomically(
      [&](Transaction& tx) { return !driver.rendezvous->restoreOpcodesList.look(tx).empty(); });
}

bool liftBreakpoints(const Driver& driver, const Core& core) {
  Rendezvous& rendezvous = *driver.rendezvous;
  // The list is copied out before it is emptied, because the driver call after the transaction
  // still needs the words.
  const AddressWords lifted = atomically([&](Transaction& tx) {
    AddressWords words = rendezvous.restoreOpcodesList.read(tx);
    rendezvous.restoreOpcodesList.write(tx, {});
    rendezvous.installedBreakpoints.write(tx, {});
    return words;
  });
  if (lifted.empty())
    return false;
  driver.resetBreakpoints(core, lifted);
  return true;
}

AddressWords liftBreakpointsIn(const Driver& driver, const Core& core, const FullAddress& first,
                               std::uint64_t count) {
  const std::uint64_t from = first._address._unAddress;
  const std::uint64_t to = from + count;
  // A range whose end wraps past the largest number counts as empty, like a count of zero.
  if (count == 0 || to < from)
    return {};
  const auto number = [](const auto& entry) { return entry.first._address._unAddress; };
  AddressWords lifted = atomically([&](Transaction& tx) {
    const AddressWords& written = driver.rendezvous->restoreOpcodesList.look(tx);
    AddressWords within;
    // The search and the early stop need the list in ascending order of address number. From
    // 0x4000 with a count of 4 the loop stops at 0x4004, and an entry of another memory in between
    // is skipped.
    for (auto entry = std::ranges::lower_bound(written, from, {}, number);
         entry != written.end() && number(*entry) < to; ++entry)
      if (entry->first._memory == first._memory)
        within.push_back(*entry);
    return within;
  });
  if (!lifted.empty())
    driver.resetBreakpoints(core, lifted);
  return lifted;
}

void plantLiftedBreakpoints(const DebuggerConfig& config, const Driver& driver, const Core& core,
                            const AddressWords& lifted) {
  AddressWords writes;
  writes.reserve(lifted.size());
  for (const auto& [address, word] : lifted)
    writes.emplace_back(address, config.softBreakpointOpcode);
  const AddressWords found = driver.setBreakpoints(core, writes);
  if (found == lifted)
    return;
  // The action wrote under a breakpoint, or the word could not be written
  // again: the restore list takes the words found, and loses the addresses
  // that hold no breakpoint word now.
  atomically([&](Transaction& tx) {
    driver.rendezvous->restoreOpcodesList.modify(tx, [&](AddressWords written) {
      // With 0x2A0 lifted at 0x4002 and 0x2A1 found there, the old pair is dropped and the new one
      // added; the sort then restores the order that liftBreakpointsIn searches by.
      std::erase_if(written, [&](const auto& entry) {
        return std::ranges::find(lifted, entry.first, &AddressWords::value_type::first) !=
               lifted.end();
      });
      written.insert(written.end(), found.begin(), found.end());
      std::ranges::stable_sort(written, {}, &AddressWords::value_type::first);
      return written;
    });
  });
}

void reinstallBreakpoints(const DebuggerConfig& config, const Driver& driver, const Core& core) {
  const BankAtAddress bankAt = driver.defaultBankAtAddress(core);
  const BreakpointLocations locations = atomically(
      [&](Transaction& tx) { return breakpointLocations(tx, *driver.rendezvous, bankAt); });
  installBreakpoints(config, driver, core, kernel::interaction::noTokenPlus, locations);
}

} // namespace vornale::debugger::target
