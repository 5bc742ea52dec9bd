#pragma once
// Types that the kernel's records carry but whose modules are not in the code
// base yet, declared here in the namespaces of their future modules. Fields
// hold them as `std::shared_ptr<const T>`, absent when null, and function
// types only name them in their signatures. A module that defines one of
// them deletes its declaration here; what holds it may then hold it by
// value. The core handle and the rendezvous stay declared here although
// they are defined: their own headers include the records that carry them;
// so do the target description's records, which the kernel's records hold
// by reference. Where a failed assertion sits is defined with semihosting,
// whose header the stop records that carry it do not include.

#include <cstdint>

namespace vornale::simulator {
struct AttachedPlugin; // the load handle of a plug-in module
} // namespace vornale::simulator

namespace vornale::debugger::target {
struct Core;              // the handle of one target core (target/core.hpp)
struct Rendezvous;        // the state that the kernel and the target share
struct AddressConversion; // the conversion between addresses and numbers (target/description.hpp)
struct DebuggerConfig;    // what the debugger knows of its target (target/description.hpp)
struct AssertInfo;        // where the program reported a failed assertion (target/semihosting.hpp)
} // namespace vornale::debugger::target

namespace vornale::translator::target::nut {
enum class Reg : std::uint8_t;
} // namespace vornale::translator::target::nut

namespace vornale::debugger::kernel {
using target::DebuggerConfig;
template <typename R> struct DebugInfo; // the debug information of a program (debug_info.hpp)
// The debug information of the loaded program, for the debugger's target.
using ProgramDebugInfo = DebugInfo<translator::target::nut::Reg>;
} // namespace vornale::debugger::kernel

namespace vornale::debugger::lua {
// A target function offered to Lua scripts: its name, argument alternatives
// and result count; and a target command offered in adapted form.
struct TargetFunction;
struct AdaptedTargetFunction;
} // namespace vornale::debugger::lua
