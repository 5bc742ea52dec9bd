#pragma once
// The debug context that every node of a function's control-flow graph
// carries, and the code generated from it after: the source position of the
// code, the lexical blocks active there, where each live variable is held,
// the frame state at that point and the stack frames it refers to. Two
// version numbers let a consumer see cheaply whether the live variables or
// the frame state changed from one node to the next. Also the place of a
// variable (Location) and the version number (Incarnation).
//
// Values are immutable: an accessor given a new value returns a copy with
// that one field replaced.

#include "common/loc.hpp"
#include "common/show.hpp"
#include "file/dwarf/cfi.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/il/lexical_block.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"

#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file::dwarf {
// What the call-frame writer reads of a context (file/dwarf/cfi_write.hpp,
// which whoever hands contexts to the writer includes).
template <typename R, typename Ref, typename Frames> struct DebugContextCFI;
} // namespace vornale::file::dwarf

namespace vornale::translator::compiler {

// A version number with the integer's equality and arithmetic (wrapping at
// 64 bits).
struct Incarnation {
  std::int64_t number;
  friend bool operator==(const Incarnation&, const Incarnation&) = default;
};

Incarnation operator+(Incarnation a, Incarnation b);
Incarnation operator-(Incarnation a, Incarnation b);
Incarnation operator*(Incarnation a, Incarnation b);
Incarnation operator-(Incarnation a);
Incarnation abs(Incarnation a);
// -1, 0 or 1.
Incarnation signum(Incarnation a);

// The version of no frame state, the call-frame writer's starting point.
// Contexts start at version 1, so the first one a consumer meets counts as
// changed.
inline constexpr Incarnation undefinedIncarnation{0};

// "Incarnation 7", "Incarnation (-2)"; parenthesised as a constructor
// argument.
void showsPrec(std::string& out, int prec, const Incarnation& i);

// Where a variable lives: in a register, or in its stack slot, found
// through the stack frames. Every register place orders below the stack.
template <typename R> struct LocationReg {
  R reg;
  friend bool operator==(const LocationReg&, const LocationReg&) = default;
  friend auto operator<=>(const LocationReg&, const LocationReg&) = default;
};
struct LocationStack {
  friend bool operator==(const LocationStack&, const LocationStack&) = default;
  friend auto operator<=>(const LocationStack&, const LocationStack&) = default;
};
template <typename R> using Location = std::variant<LocationReg<R>, LocationStack>;

// The place with f applied to its register; the stack stays the stack.
template <typename R, typename F>
auto mapLocation(F&& f, const Location<R>& location)
    -> Location<std::remove_cvref_t<std::invoke_result_t<F&, const R&>>> {
  if (const auto* r = std::get_if<LocationReg<R>>(&location))
    return LocationReg<std::remove_cvref_t<std::invoke_result_t<F&, const R&>>>{f(r->reg)};
  return LocationStack{};
}

// The place with its register replaced by `reg`.
template <typename R2, typename R>
Location<R2> replaceLocationRegister(const R2& reg, const Location<R>& location) {
  return mapLocation([&reg](const R&) { return reg; }, location);
}

// Lexical block identifiers compare for equality only; sets of them are
// ordered by their numbers.
struct LexicalBlockOrder {
  bool operator()(const il::LexicalBlockIdent& a, const il::LexicalBlockIdent& b) const {
    return a.unLexicalBlockIdent < b.unLexicalBlockIdent;
  }
};
using LexicalBlockSet = std::set<il::LexicalBlockIdent, LexicalBlockOrder>;

// Generic over the register type of variable places, a type that only
// tells instantiations apart, the register type of the frame state and the
// type of its expression rules. A context built without arguments is the
// unknown context: no position, no active block, no live variable, no frame
// state, no stack frames, both versions 1.
template <typename LocReg, typename Tag, typename FrameReg, typename Expr> struct DebugContext {
  using LiveInfo = il::VarIdentSSAMap<Location<LocReg>>;
  using FrameState = file::dwarf::CFI<FrameReg, Expr>;
  using Frames = cg::StackFrames<FrameReg>;

  common::Pos<> _sourceLoc = common::unknownLoc;
  LexicalBlockSet _activeLexicalBlock;
  LiveInfo _liveInfo;
  Incarnation _liveIncarnation{1};
  FrameState _cfi;
  Incarnation _cfiIncarnation{1};
  Frames _stackFramesCFI;

  const common::Pos<>& sourceLoc() const { return _sourceLoc; }
  DebugContext sourceLoc(common::Pos<> pos) const { return with(&DebugContext::_sourceLoc, pos); }
  const LexicalBlockSet& activeLexicalBlock() const { return _activeLexicalBlock; }
  DebugContext activeLexicalBlock(LexicalBlockSet blocks) const {
    return with(&DebugContext::_activeLexicalBlock, std::move(blocks));
  }
  const LiveInfo& liveInfo() const { return _liveInfo; }
  DebugContext liveInfo(LiveInfo info) const {
    return with(&DebugContext::_liveInfo, std::move(info));
  }
  Incarnation liveIncarnation() const { return _liveIncarnation; }
  DebugContext liveIncarnation(Incarnation i) const {
    return with(&DebugContext::_liveIncarnation, i);
  }
  const FrameState& cfi() const { return _cfi; }
  DebugContext cfi(FrameState state) const { return with(&DebugContext::_cfi, std::move(state)); }
  Incarnation cfiIncarnation() const { return _cfiIncarnation; }
  DebugContext cfiIncarnation(Incarnation i) const {
    return with(&DebugContext::_cfiIncarnation, i);
  }
  const Frames& stackFramesCFI() const { return _stackFramesCFI; }
  DebugContext stackFramesCFI(Frames frames) const {
    return with(&DebugContext::_stackFramesCFI, std::move(frames));
  }

private:
  template <typename T> DebugContext with(T DebugContext::*member, T value) const {
    DebugContext d = *this;
    d.*member = std::move(value);
    return d;
  }
};

// The context of the nodes that the graph machinery makes on its own.
template <typename LocReg, typename Tag, typename FrameReg, typename Expr>
inline const DebugContext<LocReg, Tag, FrameReg, Expr> unknownDebugContext{};

// The context at the start of a function's code: its position, its one
// active block, the rest as in the unknown context.
template <typename LocReg, typename Tag, typename FrameReg, typename Expr>
DebugContext<LocReg, Tag, FrameReg, Expr> newDebugContext(common::Pos<> pos,
                                                          il::LexicalBlockIdent block) {
  DebugContext<LocReg, Tag, FrameReg, Expr> d;
  d._sourceLoc = std::move(pos);
  d._activeLexicalBlock = {block};
  return d;
}

namespace debug_context_detail {
[[noreturn]] void nothingToMerge();
} // namespace debug_context_detail

// The context where control flow joins: the first predecessor's, active in
// the blocks of all of them. The others' live variables and frame states
// are not consulted. There is always a predecessor; none is an internal
// error.
template <typename LocReg, typename Tag, typename FrameReg, typename Expr>
DebugContext<LocReg, Tag, FrameReg, Expr>
mergeDebugContexts(const std::vector<DebugContext<LocReg, Tag, FrameReg, Expr>>& contexts) {
  if (contexts.empty())
    debug_context_detail::nothingToMerge();
  DebugContext<LocReg, Tag, FrameReg, Expr> merged = contexts.front();
  for (const auto& d : contexts)
    merged._activeLexicalBlock.insert(d._activeLexicalBlock.begin(), d._activeLexicalBlock.end());
  return merged;
}

// "<" + the position's record form + " (block fromList [...])>", the blocks
// in ascending order; never parenthesised. Live variables, versions, frame
// state and stack frames are not shown.
template <typename LocReg, typename Tag, typename FrameReg, typename Expr>
void showsPrec(std::string& out, int, const DebugContext<LocReg, Tag, FrameReg, Expr>& d) {
  out += '<';
  common::shows(out, 0, d._sourceLoc);
  out += " (block ";
  common::shows(out, 0, d._activeLexicalBlock);
  out += ")>";
}

// What the call-frame writer reads of the context: the frame state, its
// stack frames and its version.
template <typename LocReg, typename Tag, typename FrameReg, typename Ref>
file::dwarf::DebugContextCFI<FrameReg, Ref, cg::StackFrames<FrameReg>>
toCFIContext(const DebugContext<LocReg, Tag, FrameReg, file::dwarf::XDwarfExpr<Ref>>& d) {
  return {d._cfi, d._stackFramesCFI, d._cfiIncarnation.number};
}

} // namespace vornale::translator::compiler
