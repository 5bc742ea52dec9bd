#pragma once
// How a target describes itself to the debugger kernel besides its driver:
// the target description (how its addresses are written, parsed and
// normalised, its soft-breakpoint word, its register types, its C type
// configuration, its Lua functions), the conversion between addresses and
// plain numbers, and the decoding styles of its disassembly.

#include "common/address.hpp"
#include "debugger/expression/syntax/parser_config.hpp"
#include "debugger/expression/target_type_config.hpp"
#include "debugger/kernel/disassembler/style.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/register.hpp"
#include "debugger/target/types.hpp"
#include "object/assembler/as_config.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::target {

struct DebuggerConfig {
  // Shared: every evaluation keeps a copy of the description.
  std::shared_ptr<const translator::assembler::AsConfig<TargetRegister>> asConfig =
      std::make_shared<const translator::assembler::AsConfig<TargetRegister>>();
  // Code words one soft breakpoint occupies.
  std::int64_t softBreakpointSize = 1;
  // The word written at an address to plant a soft breakpoint.
  UBaseVal softBreakpointOpcode = 0;
  // The bytes in which a memory read gives one code word whole.
  std::int64_t codeWordBytes = 1;
  // The return addresses that the processor's return stack of the core
  // holds, the most recent first; unset for a target without one.
  std::function<std::vector<FullAddress>(const Core&)> returnAddresses;
  // How many addresses that stack holds: a push onto a full one loses its
  // oldest.
  std::size_t returnStackDepth = 0;
  // The address of the call that a return address held there returns from:
  // the instruction that returns to it, as the target's decoder reads it
  // from the core's memory, when it is a call; none for an address that
  // follows no call (a data word pushed on the stack, an address in no
  // code). Given the address of an instruction at or before the return
  // address, the words are decoded forward from it, as a listing from there
  // reads them; without it, back from the return address. Unset for a
  // target without a return stack.
  std::function<std::optional<FullAddress>(const Core&, const FullAddress&,
                                           const std::optional<FullAddress>&)>
      callReturningTo;
  // The code address as each bank of its page that the core's memory holds
  // names it, the address as given first; the address alone on a page
  // without banks. Unset for a target without banks.
  std::function<std::vector<FullAddress>(const Core&, const FullAddress&)> addressInEachBank;
  // The text of an address for the console or the machine interface.
  std::function<std::string(kernel::interaction::Interpreter, const FullAddress&)> showFullAddress;
  // A full address of the target from its parts.
  std::function<FullAddress(MemoryKind, AddressVal, std::optional<Bank>)> createAddress;
  expression::AddressParser codeAddressParser{};
  expression::AddressParser dataAddressParser{};
  // The target's canonical form of an address.
  std::function<FullAddress(const FullAddress&)> normalizeAddress;
  // The default disassembly style of every address.
  std::function<std::function<kernel::disassembler::DisassembleStyle(const FullAddress&)>(
      const Driver&)>
      disassembleStyleAt;
  // The target's own functions offered to Lua scripts.
  std::function<std::vector<lua::TargetFunction>(const Driver&)> luaTargetFunctions;
  // Target commands offered to Lua scripts in adapted form.
  std::function<std::vector<lua::AdaptedTargetFunction>(const Driver&)> luaAdaptedTargetFunctions;
  // Whether the target may run when no program has been loaded.
  bool allowRunWithoutDebugee = false;
  // The C type configuration, given the loaded program's debug information
  // (null when there is none).
  std::function<expression::TargetTypeConfig(const kernel::ProgramDebugInfo*)> targetTypeConfig;
  // The annotated C type of a register in an expression.
  std::function<expression::DQT(TargetRegister)> registerType;
  // Whether a register holds an array of values, addressed with an index.
  std::function<bool(TargetRegister)> registerArray;
  // A register's own text form of its values, where it has one; the value
  // display's register format shows a value read from it that way.
  std::function<std::optional<RegisterPrettyPrint>(TargetRegister)> registerPrettyPrint;

  // Made, copied and destroyed in its .cpp, not in every source that uses it.
  DebuggerConfig();
  DebuggerConfig(const DebuggerConfig& other);
  DebuggerConfig(DebuggerConfig&& other) noexcept;
  DebuggerConfig& operator=(const DebuggerConfig& other);
  DebuggerConfig& operator=(DebuggerConfig&& other) noexcept;
  ~DebuggerConfig();
};

// The bits in which a memory read gives one unit at the address: a code
// word's `codeWordBytes` bytes, a data unit's low 8.
std::int64_t memoryUnitBits(const DebuggerConfig& config, const FullAddress& address);

// What the kernel keeps to turn addresses into plain numbers and back.
struct AddressConversion {
  std::function<std::int64_t(const FullAddress&)> addressToNumber;
  std::function<FullAddress(std::int64_t)> numberToCodeAddress;
};

struct DecodeStyle {
  bool exposeSoftBreakpoint = false;
  bool dataMode = false;
  bool xdataMode = false;
  friend constexpr bool operator==(const DecodeStyle&, const DecodeStyle&) = default;
};

inline constexpr DecodeStyle defaultDecodeStyle{false, false, false};
// Exposes planted soft breakpoints; otherwise the default style.
inline constexpr DecodeStyle decodeSoftBreakpoint{true, false, false};

} // namespace vornale::debugger::target
