/*
 * Answers the debugger's questions about instructions, calls and returns from a core's simulated
 * state. Each service enters the state through `coreStateVar`, decodes the words it needs and
 * matches on the decoded instruction. A relative jump or call spans several words and arrives as a
 * DisasmWrapper: `shown` is the sequence as a whole, `instruction` the long call it starts with,
 * `count` its length. Services that start from a bare 16-bit number let codeFullAddress add the
 * bank from the state, while those given a full address keep its bank where they can.
 */
#include "debugger/nut/debugger_services.hpp"

#include "debugger/cpu/decode.hpp"
#include "debugger/nut/memory_access.hpp"
#include "simulator/rom.hpp"

namespace vornale::debugger::target::nut {

namespace tn = translator::target::nut;

namespace {

using O = std::uint16_t;

// Whether the instruction leaves the straight path when the carry has this value. Conditional
// transfers are taken when their `onCarry` equals it.
bool takenWith(const DecodedInstr& instruction, bool carry) {
  if (const auto* go = instruction.get<tn::GO<O>>())
    return go->onCarry == carry;
  if (const auto* golong = instruction.get<tn::GOLONG<O>>())
    return golong->onCarry == carry;
  if (const auto* gosub = instruction.get<tn::GOSUB<O>>())
    return gosub->onCarry == carry;
  if (const auto* rtnc = instruction.get<tn::RTNC>())
    return rtnc->onCarry == carry;
  // A sequence is judged by the instruction it is shown as, not by the long call it starts with.
  if (const auto* wrapper = instruction.get<tn::DisasmWrapper<O, Never, Never>>())
    return takenWith(*wrapper->shown, carry);
  if (instruction.get<tn::GOTOC>() || instruction.get<tn::GOTOKEY>() || instruction.get<tn::RTN>())
    return true;
  // These have no `onCarry` to compare; they count as taken when the carry is clear.
  if (instruction.get<tn::RXQ<O>>() || instruction.get<tn::RGO<O>>() ||
      instruction.get<tn::RGOQ<O>>() || instruction.get<tn::RXQQ<O>>())
    return !carry;
  return false;
}

// The stop address of a call to step over, as a 16-bit code address.
std::optional<std::uint16_t> stepOverTarget(const DecodeResult& decoded, std::uint16_t pc,
                                            bool carry) {
  // The cast wraps at the end of the code space: two words after 0xFFFF is 0x0001.
  const auto after = [pc](std::int64_t words) { return static_cast<std::uint16_t>(pc + words); };
  if (const auto* gosub = decoded.item.get<tn::GOSUB<O>>()) {
    // A call whose condition fails simply falls through, so there is nothing to step over.
    if (gosub->onCarry != carry)
      return std::nullopt;
    return after(decoded.count);
  }
  if (const auto* wrapper = decoded.item.get<tn::DisasmWrapper<O, Never, Never>>()) {
    // RGO and RGOQ jump and do not come back, so the stop is their destination. Other sequences
    // stop behind their last word: three words at 0x5040 give 0x5043.
    if (const auto* rgo = wrapper->shown->get<tn::RGO<O>>())
      return rgo->value;
    if (const auto* rgoq = wrapper->shown->get<tn::RGOQ<O>>())
      return rgoq->value;
    return after(wrapper->count);
  }
  // Everything else, GOLONG included, leaves no return to wait for.
  return std::nullopt;
}

// Whether the item, decoded `words` words before a return address, is a
// call that returns to that address: a GOSUB pushes the address after its
// two words, also as the long call that starts a relative sequence; the
// routine of a relative call sequence returns after the sequence's three.
bool callReturningAfter(const DecodeResult& decoded, std::int64_t words) {
  const auto isGosub = [](const DecodedInstr& item) { return item.get<tn::GOSUB<O>>() != nullptr; };
  // At a distance of two the wrapper's `instruction` is tested, not `shown`, because the return
  // address pushed by the long call itself is what counts.
  if (words == 2) {
    if (const auto* wrapper = decoded.item.get<tn::DisasmWrapper<O, Never, Never>>())
      return isGosub(*wrapper->instruction);
    return isGosub(decoded.item);
  }
  const auto* wrapper = decoded.item.get<tn::DisasmWrapper<O, Never, Never>>();
  // The count must match the distance exactly. The jumps RGO and RGOQ are left out, as nothing
  // returns behind them.
  return wrapper && wrapper->count == words &&
         (wrapper->shown->get<tn::RXQ<O>>() || wrapper->shown->get<tn::RXQQ<O>>());
}

} // namespace

// Yields the decoded instruction and the address after it, or an error text for a code address
// outside the code space.
std::expected<std::pair<FullAddress, std::optional<DecodedInstr>>, std::string>
fetchInstructionNut(const Core& core, const FullAddress& address) {
  return core.coreStateVar->with(
      [&](const NutState& state)
          -> std::expected<std::pair<FullAddress, std::optional<DecodedInstr>>, std::string> {
        if (address._memory == MemoryKind::Code && !inCodeSpace(address))
          return std::unexpected(cannotAccessMemory(address));
        const auto fetch = [&](const FullAddress& at) {
          return simulator::fetchExplicit(state._mem, at);
        };
        DecodeResult decoded = decode(fetch, address);
        // Only the number advances; memory kind and bank are copied. A two-word instruction at
        // 2:0x8123 is followed by 2:0x8125.
        FullAddress next = address;
        next._address._unAddress += static_cast<std::uint64_t>(decoded.count);
        return std::pair{next, std::optional<DecodedInstr>{std::move(decoded.item)}};
      });
}

// Yields where to stop after the call at `address`, passed through `adjust`, or nothing if no call
// would be made there.
std::optional<FullAddress>
stepOverCallNut(const std::function<FullAddress(const FullAddress&)>& adjust, const Core& core,
                const FullAddress& address) {
  return core.coreStateVar->with([&](const NutState& state) -> std::optional<FullAddress> {
    // Only the low 16 bits are used; the words are then read through the pages as the state has
    // them, not in the bank of `address`.
    const auto pc = static_cast<std::uint16_t>(address._address._unAddress);
    const auto fetch = [&](std::uint16_t at) {
      return simulator::fetchHelper(simulator::romPage, state._mem, at);
    };
    // Every call starts with a long transfer's word: a word of another
    // shape is no call, and is not decoded.
    namespace d = decode_detail;
    // The mask keeps the 10 bits of a ROM word.
    if (d::shapeOf(static_cast<std::uint16_t>(fetch(pc) & 0x3FF)) != d::Shape::LongTransfer)
      return std::nullopt;
    const std::optional<std::uint16_t> stop = stepOverTarget(decode(fetch, pc), pc, state._carry);
    if (!stop)
      return std::nullopt;
    return adjust(codeFullAddress(*stop, state));
  });
}

// Both parts are read in one access, so the calls and the watch describe the same moment.
OpenCalls openCallsNut(const Core& core) {
  return core.coreStateVar->with([](const NutState& state) {
    return OpenCalls{openCalls(state), watchingReturn(state)};
  });
}

// An empty `call` ends the watch. Otherwise the return address is cut to its 16-bit number,
// without its bank.
void watchReturnNut(const Core& core, const std::optional<WatchedCall>& call) {
  core.coreStateVar->update([&call](NutState& state) {
    if (call)
      watchCallReturn(state, static_cast<std::uint16_t>(call->returnAddress._address._unAddress),
                      call->code);
    else
      stopWatchingReturn(state);
  });
}

// Uses the carry as it is now, so the answer holds only until another instruction changes it.
bool branchWillTakeNut(const Core& core, const DecodedInstr& instruction) {
  return core.coreStateVar->with(
      [&](const NutState& state) { return takenWith(instruction, state._carry); });
}

// Lists every level of the stack in its stored order, whether or not a call filled it. The stack
// holds bare numbers, so the banks are those active now and may differ from those at the time of
// the call.
std::vector<FullAddress> returnAddressesNut(const Core& core) {
  return core.coreStateVar->with([](const NutState& state) {
    std::vector<FullAddress> addresses;
    for (const std::uint16_t held : state._stack)
      addresses.push_back(codeFullAddress(held, state));
    return addresses;
  });
}

std::optional<FullAddress> callReturningToNut(const Core& core, const FullAddress& returnAddress,
                                              const std::optional<FullAddress>& from) {
  if (returnAddress._memory != MemoryKind::Code || !inCodeSpace(returnAddress))
    return std::nullopt;
  const std::uint64_t target = returnAddress._address._unAddress;
  return core.coreStateVar->with([&](const NutState& state) -> std::optional<FullAddress> {
    // The program's words, not the breakpoints planted over them while it
    // runs.
    const auto fetch = [&](const FullAddress& at) {
      return simulator::fetchExplicitProgram(state._mem, at);
    };
    if (from) {
      // Decoding forward needs `from` to be the start of an instruction. For a return to 0x5043, a
      // GOSUB qualifies at 0x5041 and a relative call at 0x5040. A start at or past the target
      // finds nothing.
      for (FullAddress at = *from; at._address._unAddress < target;) {
        const DecodeResult decoded = decode(fetch, at);
        if (callReturningAfter(decoded, static_cast<std::int64_t>(target - at._address._unAddress)))
          return at;
        at._address._unAddress += static_cast<std::uint64_t>(decoded.count);
      }
      // Having a known start, the walk is final: the backward search below is not tried.
      return std::nullopt;
    }
    const auto returnWord = static_cast<std::uint16_t>(target);
    // Without a start, the words before the return address are tried as they stand, the two-word
    // call first.
    for (const std::int64_t words : {2, 3}) {
      // A call at 0xFFFF returns to 1. A call on another page than its
      // return address is read in the bank its own page has active.
      const auto at = static_cast<std::uint16_t>(returnWord - words);
      FullAddress call = returnAddress;
      call._address._unAddress = at;
      // The page is the top four bits: a return to 0x6001 has its two-word call at 0x5FFF, on page
      // 5, where the bank of page 6 means nothing.
      if ((at >> 12) != (returnWord >> 12))
        call = codeFullAddress(at, state);
      if (callReturningAfter(decode(fetch, call), words))
        return call;
    }
    return std::nullopt;
  });
}

// The given address comes first and unchanged, followed by the same number in the page's other
// banks.
std::vector<FullAddress> addressInEachBankNut(const Core& core, const FullAddress& address) {
  if (!inCodeSpace(address))
    return {address};
  return core.coreStateVar->with([&](const NutState& state) {
    std::vector<FullAddress> named{address};
    const simulator::RomPages& page =
        simulator::romPageAt(state._mem, address._address._unAddress >> 12);
    if (!simulator::isBanked(page))
      return named;
    // For 2:0x8123 on a page with banks 1 and 2 only bank 1 is added. An address without a bank
    // equals none of them, so all are added.
    for (const std::int64_t bank : simulator::pageBanks(page))
      if (address._bank != Bank{bank}) {
        FullAddress other = address;
        other._bank = Bank{bank};
        named.push_back(other);
      }
    return named;
  });
}

} // namespace vornale::debugger::target::nut
