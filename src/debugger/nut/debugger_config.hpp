#pragma once
// What the debugger kernel knows of the simulated HP-41 besides its driver:
// how Nut addresses are written, read and normalised, the soft-breakpoint
// word, the register arrays and the default disassembly styles; and the
// expression parser configuration built from the same address functions.

#include "common/language.hpp"
#include "debugger/expression/syntax/parser_config.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/nut/command.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/types.hpp"
#include "object/assembler/as_config.hpp"
#include "object/nut/options.hpp"
#include "simulator/key.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace vornale::debugger::target::nut {

// Runs one simulator command against the core's state: an error text, or
// success.
using CommandExecutor = std::function<std::expected<void, std::string>(const Command&)>;
// A front end's key transition: key code, pressed or released, and the
// front end's timestamp in milliseconds; a code that is no key of the
// calculator is refused.
using KeyEventHandler = std::function<std::expected<void, std::string>(
    std::int64_t, simulator::KeyStatus, std::uint64_t)>;
// Presses a key now and releases it after the hold time in milliseconds;
// yields the timestamp given to the press, or the refusal of the code.
using KeyPressHandler =
    std::function<std::expected<std::uint64_t, std::string>(std::int64_t, std::uint64_t)>;

// The soft breakpoint replaces one ROM word by this one.
inline constexpr UBaseVal nutSoftBreakpointOpcode = 0x080;

// The target description of the simulator from the run's options, the Nut
// assembler configuration, the simulator-command executor and the front
// end's two key handlers. Building it calls none of them.
DebuggerConfig newDebuggerConfig(const translator::target::nut::NutOptions& options,
                                 translator::assembler::AsConfig<TargetRegister> asConfig,
                                 CommandExecutor doCommand, KeyEventHandler keyEvent,
                                 KeyPressHandler keyPressed);

// The usual expression parser configuration of the Nut for `language`
// under the run's options: address literals are code addresses with an
// optional bank, made by the debugger configuration's `createAddress`; the
// registers are those of the Nut assembler configuration; the target's
// qualifier words are those of Plain and PlainFunction.
expression::ParserConfig<TargetRegister>
parserConfigNut(common::Language language, const translator::target::nut::NutOptions& options);

} // namespace vornale::debugger::target::nut
