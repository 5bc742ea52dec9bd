#pragma once
// Types that the kernel's records carry but whose modules are not in the code
// base yet, declared here in the namespaces of their future modules. Fields
// hold them as `std::shared_ptr<const T>`, absent when null, and function
// types only name them in their signatures. A module that defines one of
// them deletes its declaration here; what holds it may then hold it by
// value. The core handle stays declared here although it is defined: its
// own header includes the records that carry it.

#include <cstdint>

namespace vornale::simulator {
struct AttachedPlugin; // the load handle of a plug-in module
} // namespace vornale::simulator

namespace vornale::debugger {
struct LocationDesc;  // a user's location specification
struct TargetView;    // register and memory access of a core or frame
struct AddSourceFile; // registers one source file of a loaded program
struct SourceFiles;   // the source-file table of a loaded program
} // namespace vornale::debugger

namespace vornale::debugger::target {
struct Core;              // the handle of one target core (target/core.hpp)
struct Rendezvous;        // the state that the kernel and the target share
struct AddressConversion; // the conversion between addresses and numbers
struct RemoteState;       // the connection state of a remote target
struct AssertInfo;        // where the program reported a failed assertion
} // namespace vornale::debugger::target

namespace vornale::debugger::expression {
// The context an expression is evaluated in, over the target's registers.
template <typename R> struct EvalContext;
struct TypedTree;           // the type checker's typed tree of an expression
struct DisplayExpression;   // an auto-display expression
struct EvalFrame;           // the frame a variable object is evaluated in
struct DQT;                 // a qualified C type with its type annotation
struct DisplayedValue;      // an evaluated value with its display form
struct Variable;            // a variable object
struct ChangedVariable;     // a variable object that changed, with what changed
struct VariableAttributes;  // the attributes of a variable object
struct VarNode;             // a node of the variable-object tree with its links
struct VarTree;             // the variable-object tree
struct ValueAssembleModule; // the target's value assembly operations
} // namespace vornale::debugger::expression

namespace vornale::debugger::kernel {
struct DebuggerConfig;                      // what the debugger knows of its target
struct DebugInfo;                           // the debug information of the loaded program
struct DisassembleRange;                    // what a disassembly covers
struct DisassembleMode;                     // what a disassembly line shows
enum class DisassembleStyle : std::uint8_t; // how a disassembly shows one item
} // namespace vornale::debugger::kernel

namespace vornale::debugger::kernel::interaction {
struct MatchInfo; // the console's reading of one command line
} // namespace vornale::debugger::kernel::interaction

namespace vornale::debugger::lua {
struct KeptLuaState; // one Lua instance with its lock
// A breakpoint callback: its owner (a Lua instance or a plug-in) and the
// function that decides at a hit whether to stop.
struct BreakpointCallBack;
} // namespace vornale::debugger::lua
