#pragma once
// The code generator's views of a compiler configuration: what the
// return-address block, the leaf keys of rule matching and the call-frame
// writer read of it. The frame and tree code take the small records of
// these views, so that they need not include the configuration; here the
// configuration fills them, and the overloads let a caller pass the
// configuration itself. Type-configuration reads go through the
// configuration's first-use value, so a view fails no earlier than the
// configuration's own fields would.

#include "file/dwarf/cfi_write.hpp"
#include "file/dwarf/expression.hpp"
#include "translator/compiler/cg/register_variable.hpp"
#include "translator/compiler/cg/stack.hpp"
#include "translator/compiler/cg/stack_cfi.hpp"
#include "translator/compiler/cg/tree_language.hpp"
#include "translator/compiler/compiler_config.hpp"
#include "translator/compiler/function.hpp"

#include <cstdint>
#include <utility>

namespace vornale::translator::compiler {

namespace compiler_config_detail {
// The reference type of the DWARF expressions of the call-frame rules.
template <typename E> struct DwarfReference;
template <typename Ref> struct DwarfReference<file::dwarf::XDwarfExpr<Ref>> { using type = Ref; };
} // namespace compiler_config_detail

template <typename T>
using CFIReference = typename compiler_config_detail::DwarfReference<typename T::DwarfExpr>::type;

// What the return-address block is sized by. Reads the type configuration.
template <typename T> cg::ReturnAddressSizing returnAddressSizing(const CompilerConfig<T>& config) {
  const auto& types = config.targetTypeConfig.get();
  return {config.stackConfig, config.stackReturnSize, types.funQualifierKey, types.functionMemories,
          config.storageSizeOf};
}

template <typename T, typename Graph, typename Vars, typename LibEntry, typename LocReg, typename R>
cg::StackBlock<R> returnAddressBlock(const CompilerConfig<T>& config,
                                     const Function<Graph, Vars, LibEntry, LocReg, R>& function) {
  return cg::returnAddressBlock(returnAddressSizing(config), function);
}

// What leafNodeKey reads; the qualifier keys read the type configuration
// when first asked.
template <typename T> cg::LeafKeyConfig leafKeyConfig(const CompilerConfig<T>& config) {
  return {config.typeSize, config.typeSizeGrammar,
          [types = config.targetTypeConfig](const QualType& type) {
            return types.get().qualifierKey(type);
          },
          [types = config.targetTypeConfig](const QualType& type) {
            return types.get().funQualifierKey(type);
          }};
}

template <typename T, typename K, typename Reg, typename R, typename V>
cg::LeafKey<K> leafNodeKey(const CompilerConfig<T>& config,
                           const cg::RegisterVariables<K>& registerVariables,
                           const cg::Payload<K, Reg, R, V>& leaf) {
  return cg::leafNodeKey(leafKeyConfig(config), registerVariables, leaf);
}

// What the call-frame writer reads of the configuration, over the writer's
// nodes: `instruction` gives a node's instruction, whose size the
// configuration's instrInfo tells, and `context` its debug context.
template <typename Node, typename T, typename InstructionOf, typename ContextOf>
cg::CFIConfig<typename T::FrameRegister, CFIReference<T>, Node>
cfiConfig(const CompilerConfig<T>& config, InstructionOf instruction, ContextOf context) {
  return {config.stackConfig, config.initialRegisterCFI,
          [info = config.instrInfo, instruction = std::move(instruction)](const Node& node) {
            return info.get().instrSize(instruction(node));
          },
          std::move(context)};
}

template <typename Node, typename T, typename InstructionOf, typename ContextOf>
file::dwarf::CFICompiler<typename T::FrameRegister, CFIReference<T>,
                         cg::StackFrames<typename T::FrameRegister>, Node>
cfiCompilerFor(const CompilerConfig<T>& config, InstructionOf instruction, ContextOf context) {
  return cg::cfiCompilerFor(cfiConfig<Node>(config, std::move(instruction), std::move(context)));
}

} // namespace vornale::translator::compiler
