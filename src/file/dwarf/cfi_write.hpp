#pragma once
// Writing call-frame information: the bytes of call-frame instructions in a
// .debug_frame instruction stream, the instruction that states one standard
// register rule, and the instructions derived from the frame states that a
// compiler back end attaches to the instructions of compiled functions.
//
// No alignment factor is applied: every offset and advance is written as the
// instruction carries it (the common information entry declares factors of 1).

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/integer.hpp"
#include "common/overloaded.hpp"
#include "file/dwarf/cfi.hpp"
#include "file/dwarf/expression.hpp"
#include "file/dwarf/expression_write.hpp"
#include "file/dwarf/leb128.hpp"
#include "object/assembler/as_config.hpp"
#include "object/expr/expr.hpp"
#include "object/relocation.hpp"
#include "object/stack_ident.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file::dwarf {

// The bytes of one expression of a call-frame instruction.
template <typename Ref> using CFIExprEncoder = std::function<common::Bytes(const XDwarfExpr<Ref>&)>;

// The toolchain's own instruction takes the first opcode of the user range.
inline constexpr std::uint8_t opcodeOffsetExtendedSfInc = 0x1c;

// The instruction that states a standard rule for the register. The four
// rules that depend on a stack layout have none (internal error).
template <typename A, typename R, typename Ref>
DW_CFA<Ref, R, A> baseEncodeRegister(const std::pair<R, RegisterRule<R, XDwarfExpr<Ref>>>& rule) {
  using Out = DW_CFA<Ref, R, A>;
  const R r = rule.first;
  return std::visit(
      common::overloaded{[&](const RR_Undefined&) -> Out { return DW_CFA_undefined<R>{r}; },
                         [&](const RR_SameValue&) -> Out { return DW_CFA_same_value<R>{r}; },
                         [&](const RR_Offset& x) -> Out {
                           return DW_CFA_offset<R>{r, x.n};
                         },
                         [&](const RR_ValOffset& x) -> Out {
                           return DW_CFA_val_offset<R>{r, x.n};
                         },
                         [&](const RR_Register<R>& x) -> Out {
                           return DW_CFA_register<R>{r, x.reg};
                         },
                         [&](const RR_Expr<XDwarfExpr<Ref>>& x) -> Out {
                           return DW_CFA_expression<Ref, R>{r, x.expr};
                         },
                         [&](const RR_ValExpr<XDwarfExpr<Ref>>& x) -> Out {
                           return DW_CFA_val_expression<Ref, R>{r, x.expr};
                         },
                         [&](const auto&) -> Out {
                           common::internalError(
                               "baseEncodeRegister: no call-frame instruction for the rule " +
                               std::string(ruleName(rule.second)) + " of register " +
                               std::to_string(common::ordinal(r)));
                         }},
      rule.second);
}

namespace cfi_write_detail {

template <typename R> common::Integer dwarfNumber(R r) {
  return common::integerFromInt64(common::ordinal(r));
}

template <typename State> void putAdvance(State& s, std::int64_t d) {
  if (d < 0)
    common::internalError("DW_CFA_advance_loc: negative delta " + std::to_string(d));
  if (d < 0x40) {
    s.putWord8(static_cast<std::uint8_t>(0x40 + d));
  } else if (d < 0x100) {
    s.putWord8(0x02);
    s.putWord8(static_cast<std::uint8_t>(d));
  } else if (d < 0x10000) {
    s.putWord8(0x03);
    s.putWord16(static_cast<std::uint16_t>(d));
  } else if (d < 0x100000000) {
    s.putWord8(0x04);
    s.putWord32(static_cast<std::uint32_t>(d));
  } else {
    common::internalError("DW_CFA_advance_loc: no encoding for the delta " + std::to_string(d));
  }
}

// The byte length as unsigned LEB128, then the bytes.
template <typename State> void putBlock(State& s, const common::Bytes& block) {
  putBlockLength(s, block);
  s.putLazyByteString(block);
}

template <typename State, typename Ref, typename R, typename A>
void encodeOne(State& s, const CFIExprEncoder<Ref>& encodeExpr, const DW_CFA<Ref, R, A>& i) {
  auto uleb = [&](const common::Integer& v) { encodeULEB128(s, v); };
  auto sleb = [&](const common::Integer& v) { encodeSLEB128(s, v); };
  auto reg = [&](R r) { uleb(dwarfNumber(r)); };
  auto opReg = [&](std::uint8_t opcode, R r) {
    s.putWord8(opcode);
    reg(r);
  };
  std::visit(
      common::overloaded{
          [&](const DW_CFA_set_loc<A>& x) {
            s.putWord8(0x01);
            s.putAddress(x.address);
          },
          [&](const DW_CFA_advance_loc& x) { putAdvance(s, x.delta); },
          [&](const DW_CFA_def_cfa<R>& x) {
            opReg(0x0c, x.reg);
            uleb(x.offset);
          },
          [&](const DW_CFA_def_cfa_sf<R>& x) {
            opReg(0x12, x.reg);
            sleb(x.offset);
          },
          [&](const DW_CFA_def_cfa_register<R>& x) { opReg(0x0d, x.reg); },
          [&](const DW_CFA_def_cfa_offset& x) {
            s.putWord8(0x0e);
            uleb(x.offset);
          },
          [&](const DW_CFA_def_cfa_offset_sf& x) {
            s.putWord8(0x13);
            sleb(x.offset);
          },
          [&](const DW_CFA_def_cfa_expression<Ref>& x) {
            s.putWord8(0x0f);
            putBlock(s, encodeExpr(x.expr));
          },
          [&](const DW_CFA_undefined<R>& x) { opReg(0x07, x.reg); },
          [&](const DW_CFA_same_value<R>& x) { opReg(0x08, x.reg); },
          [&](const DW_CFA_offset<R>& x) {
            const auto n = common::ordinal(x.reg);
            if (n < 0x40)
              s.putWord8(static_cast<std::uint8_t>(0x80 + n));
            else
              opReg(0x05, x.reg);
            uleb(x.offset);
          },
          [&](const DW_CFA_offset_extended_sf<R>& x) {
            opReg(0x11, x.reg);
            sleb(x.offset);
          },
          [&](const DW_CFA_val_offset<R>& x) {
            opReg(0x14, x.reg);
            uleb(x.offset);
          },
          [&](const DW_CFA_val_offset_sf<R>& x) {
            opReg(0x15, x.reg);
            sleb(x.offset);
          },
          [&](const DW_CFA_register<R>& x) {
            opReg(0x09, x.reg);
            reg(x.reg2);
          },
          [&](const DW_CFA_expression<Ref, R>& x) {
            opReg(0x10, x.reg);
            putBlock(s, encodeExpr(x.expr));
          },
          [&](const DW_CFA_val_expression<Ref, R>& x) {
            opReg(0x16, x.reg);
            putBlock(s, encodeExpr(x.expr));
          },
          [&](const DW_CFA_restore<R>& x) {
            const auto n = common::ordinal(x.reg);
            if (n < 0x40)
              s.putWord8(static_cast<std::uint8_t>(0xc0 + n));
            else
              opReg(0x06, x.reg);
          },
          [&](const DW_CFA_restore_extended<R>&) {
            common::internalError(
                "DW_CFA_restore_extended has no encoding: a restore is written as DW_CFA_restore");
          },
          [&](const DW_CFA_remember_state&) { s.putWord8(0x0a); },
          [&](const DW_CFA_restore_state&) { s.putWord8(0x0b); },
          [&](const DW_CFA_nop&) { s.putWord8(0x00); },
          [&](const DW_CFA_offset_extended_sf_inc<R>& x) {
            opReg(opcodeOffsetExtendedSfInc, x.reg);
            sleb(x.offset);
          }},
      i);
}

} // namespace cfi_write_detail

// Writes the instructions in list order, each completely before the next;
// no padding, length or terminator (an empty list writes nothing). Register
// operands are written as their DWARF numbers (their ordinals); expressions
// as the byte length (unsigned LEB128) and the bytes that encodeExpr gives.
template <typename State, typename Ref, typename R, typename A>
void encodeCFI(State& s, const CFIExprEncoder<Ref>& encodeExpr,
               const std::vector<DW_CFA<Ref, R, A>>& instructions) {
  for (const auto& i : instructions)
    cfi_write_detail::encodeOne(s, encodeExpr, i);
}

// --- Instructions from compiled code ----------------------------------------
//
// A compiler back end hands each function's blocks in final code order; every
// low-level node carries a debug context whose frame state says where the CFA
// and the saved registers are at that instruction. writeCFI walks the nodes,
// and wherever a node's state differs from the one established so far it
// appends the instructions that move the unwinder from the old state to the
// new one: an advance of the location, the CFA change, the changed register
// rules. The records below are what the derivation reads of the back end.

using translator::compiler::cg::StackRegionIdent;

// The incarnation of nodes that carry no frame state.
inline constexpr std::int64_t undefinedIncarnation = 0;

// What the derivation reads of a node's debug context: its frame state, the
// stack frames against which the state's stack-relative rules are resolved,
// and the number that changes whenever the frame state changes.
template <typename R, typename Ref, typename Frames> struct DebugContextCFI {
  CFI<R, XDwarfExpr<Ref>> _cfi;
  Frames _stackFramesCFI;
  std::int64_t _cfiIncarnation = undefinedIncarnation;
};

// What the derivation reads of the compiler configuration and of the stack
// layout of the back end.
template <typename R, typename Ref, typename Frames, typename Node> struct CFICompiler {
  // The stack that holds a region, by the compiler's stack configuration.
  std::function<StackIdent(StackRegionIdent)> stackOfConfig;
  // The size of the node's instruction, in code units.
  std::function<std::int64_t(const Node&)> instrSize;
  // The node's debug context.
  std::function<const DebugContextCFI<R, Ref, Frames>&(const Node&)> dctxNode;
  // The rules in force at function entry (the common information entry's).
  std::map<R, RegisterRule<R, XDwarfExpr<Ref>>> initialRegisterCFI;
  // The offset of a region from the frame base.
  std::function<translator::expr::Expr(StackRegionIdent, const Frames&)> offsetTo;
  // The offset of a register's save slot in a save region.
  std::function<std::int64_t(StackRegionIdent, R, const Frames&)> offsetToSaveRegister;
  // The stack that holds a region of the frames; none when they lack it.
  std::function<std::optional<StackIdent>(StackRegionIdent, const Frames&)> stackOf;
  // The size of a region of the frames; none when they lack it.
  std::function<std::optional<std::int64_t>(StackRegionIdent, const Frames&)> stackRegionSize;
};

template <typename Node> struct BlockCFI {
  Node entry;
  std::vector<Node> body;
  Node exit;
};

// One block of a function: the block, the size of its exit node, the code
// offset at which it starts and the debug context at its entry.
template <typename R, typename Ref, typename Frames, typename Node> struct BlockElementCFI {
  BlockCFI<Node> block;
  std::int64_t exitSize = 0;
  std::int64_t startOffset = 0;
  std::optional<DebugContextCFI<R, Ref, Frames>> entryContext;
};

// What the derivation reads of a compiled function.
struct FunctionCFI {
  common::Symbol _funName;
  bool _functionUsingVLA = false;
};

template <typename R, typename Ref, typename Frames, typename Node>
using CompiledFunctionCFI =
    std::pair<FunctionCFI, std::vector<BlockElementCFI<R, Ref, Frames, Node>>>;

// One frame description entry's input: the start symbol, the code length
// and the instructions.
template <typename Ref, typename R>
using CFIWriterEntry =
    std::tuple<translator::RelSymbol, std::int64_t, CFA<Ref, R, translator::RelSymbol>>;

// The scan state of one function.
template <typename R, typename Ref> struct ScanCFI {
  // The first frame state met in the function.
  std::optional<CFI<R, XDwarfExpr<Ref>>> _firstCFI;
  // The state that the instructions emitted so far establish.
  std::optional<CFI<R, XDwarfExpr<Ref>>> _currentCFI;
  std::int64_t _currentIncarnation = undefinedIncarnation;
  // The code offset up to which the emitted instructions have advanced.
  std::int64_t _previousOffset = 0;
  std::vector<DW_CFA<Ref, R, translator::RelSymbol>> _table;
};

namespace cfi_write_detail {

template <typename R, typename Ref, typename Frames, typename Node> class FunctionScan {
public:
  using State = CFI<R, XDwarfExpr<Ref>>;
  using Rules = typename State::Rules;
  using Context = DebugContextCFI<R, Ref, Frames>;

  FunctionScan(R stackPointer, const CFICompiler<R, Ref, Frames, Node>& compiler, bool usingVLA)
      : stackPointer_(stackPointer), compiler_(compiler), usingVLA_(usingVLA) {}

  // The per-node step at running offset o.
  void step(const Context& d, std::int64_t o) {
    if (d._cfiIncarnation == scan_._currentIncarnation)
      return;
    if (const std::int64_t delta = o - scan_._previousOffset; delta > 0) {
      emit(DW_CFA_advance_loc{delta});
      scan_._previousOffset = o;
    }
    if (!scan_._firstCFI) {
      emit(DW_CFA_def_cfa<R>{stackPointer_,
                             common::integerFromInt64(returnAddressSize(d._stackFramesCFI))});
      changedRules(d._cfi._registerRules, compiler_.initialRegisterCFI, d._stackFramesCFI, false);
      scan_._firstCFI = d._cfi;
    } else {
      encodeDifference(*scan_._currentCFI, d._cfi, d._stackFramesCFI);
    }
    scan_._currentCFI = d._cfi;
    scan_._currentIncarnation = d._cfiIncarnation;
  }

  bool metFrameState() const { return scan_._firstCFI.has_value(); }

  // The instructions, with the advance to the function's end offset.
  std::vector<DW_CFA<Ref, R, translator::RelSymbol>> finish(std::int64_t end) {
    if (const std::int64_t delta = end - scan_._previousOffset; delta > 0)
      emit(DW_CFA_advance_loc{delta});
    return std::move(scan_._table);
  }

private:
  template <typename I> void emit(I instruction) {
    scan_._table.emplace_back(std::move(instruction));
  }

  std::int64_t constantOffset(StackRegionIdent region, const Frames& frames) const {
    const translator::expr::Expr e = compiler_.offsetTo(region, frames);
    if (const auto* v = e.get<translator::expr::Value>())
      return v->value;
    common::internalError("call-frame information: the offset of " + common::show(region) +
                          " is not a constant");
  }

  // The size of the return-address region when it lives on the stack of the
  // automatic variables, else 0.
  std::int64_t returnAddressSize(const Frames& frames) const {
    const auto size = compiler_.stackRegionSize(StackRegionIdent::ReturnAddress, frames);
    const auto stack = compiler_.stackOf(StackRegionIdent::ReturnAddress, frames);
    if (!size || !stack)
      common::internalError("call-frame information: the frame has no ReturnAddress region");
    return *stack == compiler_.stackOfConfig(StackRegionIdent::AutoArea) ? *size : 0;
  }

  void encodeRule(R r, const RegisterRule<R, XDwarfExpr<Ref>>& rule, const Frames& frames) {
    const auto fromCFA = [&](std::int64_t offset) -> common::Integer {
      return common::integerFromInt64(offset) -
             common::integerFromInt64(constantOffset(StackRegionIdent::StackCFA, frames));
    };
    const auto returnAddress = [&] {
      return constantOffset(StackRegionIdent::ReturnAddress, frames);
    };
    std::visit(
        common::overloaded{
            [&](const RR_SavedRegisters&) {
              const std::int64_t slot =
                  compiler_.offsetToSaveRegister(StackRegionIdent::SavedRegisters, r, frames);
              emit(DW_CFA_offset_extended_sf<R>{r, fromCFA(slot)});
            },
            [&](const RR_SavedReturn& x) {
              emit(DW_CFA_offset_extended_sf<R>{r, fromCFA(returnAddress()) +
                                                       common::integerFromInt64(x.x)});
            },
            [&](const RR_SavedReturnInc&) {
              emit(DW_CFA_offset_extended_sf_inc<R>{r, fromCFA(returnAddress())});
            },
            [&](const RR_OffsetInc&) {
              common::internalError("call-frame information: no encoding for the rule "
                                    "RR_OffsetInc of register " +
                                    std::to_string(common::ordinal(r)));
            },
            [&](const auto&) {
              scan_._table.push_back(baseEncodeRegister<translator::RelSymbol>(std::pair{r, rule}));
            }},
        rule);
  }

  // The instructions for the rules that differ from the reference, in register
  // order. With restores, a register that lost its rule is restored to its
  // initial rule, so that the unwinder does not keep the stale one.
  void changedRules(const Rules& rules, const Rules& reference, const Frames& frames,
                    bool restores) {
    auto n = rules.begin();
    auto ref = reference.begin();
    while (n != rules.end() || ref != reference.end()) {
      if (ref == reference.end() || (n != rules.end() && n->first < ref->first)) {
        encodeRule(n->first, n->second, frames);
        ++n;
      } else if (n == rules.end() || ref->first < n->first) {
        if (restores)
          emit(DW_CFA_restore<R>{ref->first});
        ++ref;
      } else {
        if (n->second != ref->second)
          encodeRule(n->first, n->second, frames);
        ++n;
        ++ref;
      }
    }
  }

  R cfaRegister(const State& state) const { return state._framePointer.value_or(stackPointer_); }

  // The CFA offset of a state from its dynamic offset; none when the dynamic
  // offset is an expression.
  std::optional<std::int64_t> cfaOffset(const State& state, StackIdent stack,
                                        const Frames& frames) const {
    std::int64_t n = 0;
    if (const auto it = state._dynamicOffset.find(stack); it != state._dynamicOffset.end()) {
      const auto* count = std::get_if<DynStackCount>(&it->second);
      if (count == nullptr)
        return std::nullopt;
      n = count->count;
    }
    if (usingVLA_)
      return std::min(n, constantOffset(StackRegionIdent::StackCFA, frames));
    return n + returnAddressSize(frames);
  }

  void diffCFA(const State& old, const State& now, const Frames& frames) {
    const StackIdent stack = compiler_.stackOfConfig(StackRegionIdent::AutoArea);
    const R q = cfaRegister(now);
    if (const auto it = now._dynamicOffset.find(stack); it != now._dynamicOffset.end()) {
      if (const auto* e = std::get_if<DynStackExprCFI<R, XDwarfExpr<Ref>>>(&it->second)) {
        emit(DW_CFA_def_cfa_expression<Ref>{e->expr(q)});
        return;
      }
    }
    const std::int64_t b = *cfaOffset(now, stack, frames);
    const std::optional<std::int64_t> a = cfaOffset(old, stack, frames);
    if (!a || *a != b || cfaRegister(old) != q)
      emit(DW_CFA_def_cfa<R>{q, common::integerFromInt64(b)});
  }

  void encodeDifference(const State& old, const State& now, const Frames& frames) {
    diffCFA(old, now, frames);
    changedRules(now._registerRules, old._registerRules, frames, true);
  }

  R stackPointer_;
  const CFICompiler<R, Ref, Frames, Node>& compiler_;
  bool usingVLA_;
  ScanCFI<R, Ref> scan_;
};

} // namespace cfi_write_detail

// One frame description entry's input per function, in input order: the
// function's symbol, its code length (the offset after the last block's exit
// node) and its call-frame instructions. A block after the first without an
// entry debug context, once the function has met a frame state, a region
// offset that is not a constant, a frame without a return-address region and
// a rule without an encoding are internal errors.
template <typename R, typename Ref, typename Frames, typename Node>
std::vector<CFIWriterEntry<Ref, R>>
writeCFI(const translator::assembler::AsConfig<R>& config,
         const CFICompiler<R, Ref, Frames, Node>& compiler,
         const std::vector<CompiledFunctionCFI<R, Ref, Frames, Node>>& functions) {
  std::vector<CFIWriterEntry<Ref, R>> out;
  out.reserve(functions.size());
  for (const auto& [function, blocks] : functions) {
    const translator::RelSymbol start = translator::RelNamedSymbol{function._funName};
    cfi_write_detail::FunctionScan<R, Ref, Frames, Node> scan(config.dwarfConfig.dwStackPointer,
                                                              compiler, function._functionUsingVLA);
    std::int64_t offset = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const auto& element = blocks[b];
      offset = element.startOffset;
      if (b > 0 && scan.metFrameState()) {
        if (!element.entryContext)
          common::internalError("call-frame information: a block of " + function._funName.text() +
                                " has no entry debug context");
        scan.step(*element.entryContext, offset);
      }
      for (const Node& node : element.block.body) {
        scan.step(compiler.dctxNode(node), offset);
        offset += compiler.instrSize(node);
      }
      scan.step(compiler.dctxNode(element.block.exit), offset);
      offset += element.exitSize;
    }
    out.emplace_back(start, offset, CFA<Ref, R, translator::RelSymbol>{scan.finish(offset)});
  }
  return out;
}

} // namespace vornale::file::dwarf
