#pragma once
// The code-generation pass: the assembler's single walk over the token
// lines of one unit. It defines labels and symbols, executes the directives
// that shape sections, fragments, symbols and the location counter, records
// and expands macros, hands every instruction to the target's code
// generator and places the generated items while keeping the location
// counter. Expressions are only bound to the symbol scopes in force at
// their line; their values come from the reduction step.
//
// The pass never stops at a bad line: problems are recorded as errors with
// the line's position and the next line follows. Errors the pass records
// itself go in front of the error list; those that instruction entries and
// code generators queue are appended when their adjustments are applied.
//
// Generic over the instruction type, the target functions and the register
// type of the configuration. The target functions provide the fields
// `instructionTable`, `dataBuilders` (item size to data instruction),
// `instructionHook` (optional look-ahead check), `codegen` (location counter
// and node to opcode), `codegenDirective` (location counter, directive and
// node to opcode or message), `wrapDirective` and `unwrapDirective`.

#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/unicode.hpp"
#include "object/alignment.hpp"
#include "object/assembler/as_config.hpp"
#include "object/expr/operators.hpp"
#include "object/expr/range.hpp"
#include "object/expr/reduce.hpp"
#include "object/expr/utilities.hpp"
#include "object/rt_attr.hpp"
#include "object/special_symbol.hpp"
#include "object/symbol.hpp"
#include "translator/assembler/asi.hpp"
#include "translator/assembler/assembler_setup.hpp"
#include "translator/assembler/directive.hpp"
#include "translator/assembler/fragments.hpp"
#include "translator/assembler/macro.hpp"
#include "translator/assembler/reduce_code.hpp"
#include "translator/assembler/state.hpp"
#include "translator/assembler/symbol_rules.hpp"

#include <algorithm>
#include <any>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::assembler {

// The high-level-directive node builder: the nodes a symbol-binding line
// adds for its node.
template <typename Instr>
using HllDirectiveBuilder = std::function<std::vector<OpCode<Instr>>(const Node<Instr>&)>;

template <typename Instr> HllDirectiveBuilder<Instr> noHllDirectives() {
  return [](const Node<Instr>&) { return std::vector<OpCode<Instr>>{}; };
}

// The lines a line loop walks, front first: those it holds, then those
// that its source gives when the walk reaches past them. Lines come in
// batches and stay where their batch holds them; a batch goes once the walk
// has let all its lines go and moves on, so a unit's lines need not all be
// held at once. Lines stay where they are while others are added.
class LineQueue {
public:
  // The next lines, in order; none after the last.
  using BatchSource = std::function<std::optional<std::vector<TokenizedLine>>()>;
  // The next line; none after the last.
  using Source = std::function<std::optional<TokenizedLine>()>;

  explicit LineQueue(BatchSource source) : source_(std::move(source)) {}
  // Each line of the source a batch of its own, taken when the walk
  // reaches it.
  explicit LineQueue(Source source)
      : source_([source = std::move(source)]() -> std::optional<std::vector<TokenizedLine>> {
          std::optional<TokenizedLine> line = source();
          if (!line)
            return std::nullopt;
          std::vector<TokenizedLine> batch;
          batch.push_back(std::move(*line));
          return batch;
        }) {}
  explicit LineQueue(std::vector<TokenizedLine> lines) { add(std::move(lines)); }

  // Whether there is a line at the index (from the front), taken from the
  // source when it is not held yet.
  bool reaches(std::size_t index) {
    while (held_ <= index && source_) {
      std::optional<std::vector<TokenizedLine>> batch = source_();
      if (!batch)
        source_ = nullptr;
      else
        add(std::move(*batch));
    }
    return index < held_;
  }
  // A line that the walk has reached.
  const TokenizedLine& operator[](std::size_t index) const {
    index += dropped_;
    if (index < front_.size())
      return front_[index];
    index -= front_.size();
    for (std::size_t b = laterFront_;; ++b) {
      if (index < later_[b].size())
        return later_[b][index];
      index -= later_[b].size();
    }
  }
  // Lets the first lines go.
  void drop(std::size_t count) {
    held_ -= count;
    dropped_ += count;
    while (dropped_ >= front_.size() && laterFront_ < later_.size()) {
      dropped_ -= front_.size();
      front_ = std::move(later_[laterFront_++]);
    }
    // The places of the batches taken go once they are half of them (a
    // long look-ahead holds many), or at once when none is left.
    if (laterFront_ == later_.size() || laterFront_ * 2 >= later_.size() + batchesKept) {
      later_.erase(later_.begin(), later_.begin() + static_cast<std::ptrdiff_t>(laterFront_));
      laterFront_ = 0;
    }
  }

private:
  static constexpr std::size_t batchesKept = 16;

  void add(std::vector<TokenizedLine> batch) {
    const std::size_t size = batch.size();
    if (size == 0)
      return;
    // A walk that has let every held line go takes the batch as its front.
    if (held_ == 0) {
      front_ = std::move(batch);
      dropped_ = 0;
    } else {
      later_.push_back(std::move(batch));
    }
    held_ += size;
  }

  // The walk is at line `dropped_` of the front batch; the batches from
  // `laterFront_` on follow it. Most walks hold one batch at a time.
  std::vector<TokenizedLine> front_;
  std::size_t dropped_ = 0;
  std::vector<std::vector<TokenizedLine>> later_;
  std::size_t laterFront_ = 0;
  std::size_t held_ = 0;
  BatchSource source_;
};

// What the pass yields for a unit.
template <typename Instr> struct CodeGenResult {
  // In the order of the section names, each with its fragments in the
  // order they were closed.
  std::vector<Section<OpCode<Instr>>> sections;
  Environment environ;
  std::vector<RTAttr> rtAttrs;
  std::set<common::Symbol> requires_;
  std::vector<Diagnostic> warnings;
  // Newest first for the pass's own errors, then the queued ones; the run
  // driver sorts them by position.
  std::vector<Diagnostic> errors;
};

// Expansions nest at most this deep; a deeper invocation (a macro that
// invokes itself) is an error at the invoking line.
inline constexpr int maxMacroNesting = 100;
// All expansions of a unit together give at most this many lines: macros
// that each invoke the one before several times grow exponentially long
// before they nest too deep. The Nut's whole address space is 64K words, so
// no real program comes near the bound.
inline constexpr std::size_t maxMacroLines = 200'000;

namespace code_generate_detail {

// Texts of the directives that fill, by directive.
struct FillTexts {
  std::string_view keyword;
  std::string_view unsolvable;
  std::string_view negative;
};
inline constexpr FillTexts spaceTexts{".space", ".space needs a solvable argument",
                                      ".space does not accept negative size argument"};
inline constexpr FillTexts filltoTexts{".fillto", ".fillto need a solvable argument",
                                       ".fillto cannot go backwards"};

// Whether the configuration converts a count of b-bit items into a-bit
// units (dataMultplier raises an internal error otherwise).
inline bool convertibleData(common::BitSize a, common::BitSize b) {
  const auto powerOfTwo = [](std::int64_t v) { return v > 0 && (v & (v - 1)) == 0; };
  return a == b || (powerOfTwo(a.unBitSize) && powerOfTwo(b.unBitSize) && b >= a) ||
         (a.unBitSize == 8 && b.unBitSize == 24);
}

// Whether the least common multiple of the alignment and the earlier
// requests (0 counting as 1) stays within 64 bits.
inline bool combinable(std::uint64_t alignment, const std::deque<std::uint64_t>& earlier) {
  std::uint64_t lcm = alignment == 0 ? 1 : alignment;
  for (std::uint64_t a : earlier) {
    const std::uint64_t p = a == 0 ? 1 : a;
    const std::uint64_t factor = p / std::gcd(p, lcm);
    if (lcm > UINT64_MAX / factor)
      return false;
    lcm *= factor;
  }
  return true;
}

// The directory part of a file name: up to its last separator, trailing
// separators removed; empty without a separator.
inline std::string directoryOf(const std::string& file) {
  const std::size_t last = file.find_last_of('/');
  if (last == std::string::npos)
    return {};
  std::size_t end = last;
  while (end > 0 && file[end - 1] == '/')
    --end;
  return end == 0 ? std::string("/") : file.substr(0, end);
}

} // namespace code_generate_detail

template <typename Instr, typename Functions, typename Register> class CodeGenerationPass {
public:
  CodeGenerationPass(const AsConfig<Register>& config, IsLocal isTemporary,
                     const CodeKeyMap<Functions>& codeKeys, const ASI<Instr>& asi,
                     HllDirectiveBuilder<Instr> hll, const std::string& sourceFile,
                     InitialState<Instr, Functions> initial)
      : config_(config), isTemporary_(std::move(isTemporary)), codeKeys_(codeKeys), asi_(asi),
        hll_(std::move(hll)), functions_(initial.functions),
        defaultAlignment_(initial.defaultCodeAlignment),
        sourceDir_(code_generate_detail::directoryOf(sourceFile)), cg_(std::move(initial.state)),
        lc_(std::move(initial.locationCounter)) {
    nodes_.push_back(SectionStart<Instr>{
        startAddress(), ImplicitNode{SourceContext{{unitStartPosition(sourceFile)}}}});
  }

  CodeGenResult<Instr> run(LineQueue lines) {
    lineLoop(lines);
    SectionMap<Instr> sections = std::move(cg_.sections);
    const AddFragment<Instr> close = cg_.addFragment;
    auto [cg, closed] = close(std::move(cg_), std::move(sections), std::move(nodes_), lc_);
    CodeGenResult<Instr> result;
    for (auto& [name, section] : closed) {
      std::reverse(section.sectionFragments.begin(), section.sectionFragments.end());
      result.sections.push_back(std::move(section));
    }
    result.environ = std::move(cg.environ);
    for (auto& [name, attr] : cg.rtAttrs)
      result.rtAttrs.push_back(std::move(attr));
    result.requires_ = std::move(cg.requires_);
    result.warnings.assign(cg.warnings.begin(), cg.warnings.end());
    result.errors.assign(cg.errors.begin(), cg.errors.end());
    return result;
  }

private:
  using Item = OpCode<Instr>;
  using LabelNode = std::optional<Item>;

  // Where the walk goes after a line: the number of lines it took (the
  // line, and a macro definition's body), or the end of the current line
  // loop (".end").
  struct Next {
    std::size_t taken;
    bool ended = false;
  };

  static Address startAddress() { return PlacedAddress{AddressPrefix{}, 0}; }

  // ---- Diagnostics and placing ------------------------------------------------

  void recordError(const common::SourcePos& pos, std::string text) {
    cg_.errors.emplace_front(pos, std::move(text));
  }

  // A line's label node goes into the fragment once, on whichever path the
  // line takes, so it is moved there.
  void appendLabel(LabelNode& label) {
    if (label)
      nodes_.push_back(std::move(*label));
  }

  // The label node, the item, and the location counter advanced by the
  // size.
  void place(LabelNode& label, Item&& item, std::uint64_t size) {
    appendLabel(label);
    nodes_.push_back(std::move(item));
    advance(size);
  }

  // The label node, the items, and the location counter advanced by the
  // size.
  void place(LabelNode& label, std::vector<Item> items, std::uint64_t size) {
    appendLabel(label);
    for (Item& item : items)
      nodes_.push_back(std::move(item));
    advance(size);
  }

  void advance(std::uint64_t size) {
    if (!lc_.template is<expr::Reloc>())
      common::internalError("codeGenerate: the location counter is no fragment location");
    // Most items keep no copy of the location counter, which then advances
    // in place.
    lc_ = expr::stepReloc(std::move(lc_), size);
  }

  std::uint64_t offset() const {
    const auto* r = lc_.template get<expr::Reloc>();
    if (!r)
      common::internalError("codeGenerate: the location counter is no fragment location");
    return r->offset;
  }

  // The number of location units up to the end of the address space.
  std::uint64_t addressSpace() const {
    const std::int64_t bits = config_.addressSize.unBitSize;
    if (bits >= 64)
      return UINT64_MAX;
    return supported(config_.pmToIntPM)(std::uint64_t{1} << bits);
  }

  bool beyondAddressSpace(std::uint64_t size) const {
    const std::uint64_t space = addressSpace();
    return offset() > space || size > space - offset();
  }

  // ---- Expressions ------------------------------------------------------------

  // Binds the identifiers to the keys of the scopes in force, the location
  // counter "." to the place of the line's item (the current location
  // unless given), and turns section queries of a section into their special
  // symbols; resolves nothing.
  expr::Expr prepare(const expr::Expr& e) const { return prepare(e, lc_); }

  expr::Expr prepare(const expr::Expr& e, const expr::Expr& place) const {
    // A number, the most common word, binds nothing, and neither does a
    // location in a fragment (the place that relocated code keeps).
    if (e.template is<expr::Value>() || e.template is<expr::Reloc>())
      return e;
    const Environment& env = cg_.environ;
    const IsLocal& isLocal = isTemporary_;
    const common::Symbol dot = expr::locationCounterSymbol().template get<expr::Identifier>()->name;
    const auto bind = [&](const expr::Expr& n) -> expr::Expr {
      if (const auto* id = n.template get<expr::Identifier>()) {
        if (id->name == dot)
          return place;
        return expr::IdentifierKey{newKeySymbol(isLocal, env, id->name)};
      }
      if (const auto* sl = n.template get<expr::IdentifierSwitchLabel>())
        return expr::IdentifierKey{newKeySymbol(isLocal, env, sl->name)};
      if (const auto* so = n.template get<expr::SectionOperator>()) {
        std::optional<common::Symbol> section;
        if (const auto* key = so->operand.template get<expr::IdentifierKey>())
          if (const auto* plain = std::get_if<PlainSymbolKey>(&key->key))
            section = plain->name;
        if (const auto* id = so->operand.template get<expr::Identifier>())
          section = id->name;
        if (section)
          return expr::SpecialIdentifier{
              mkSpecialSymbol(so->name + "_" + std::string(section->text())), *section};
      }
      return n;
    };
    // A name alone, the next most common word, is a tree of one node,
    // which the walk would hand to the binding once.
    if (e.template is<expr::Identifier>())
      return bind(e);
    // Handed by reference, the binding needs no copy on the heap.
    return expr::reduceExpr(std::cref(bind), e);
  }

  // Prepares the expressions of the opcode in place, "." standing for the
  // place.
  void prepareOpCode(Item& op, const expr::Expr& place) const {
    auto* alt = std::get_if<AltNode<Instr>>(&op);
    if (!alt)
      return prepareExprs(op, place);
    // The alternatives are bound as well, so that the reduction can pick
    // any of them. The shared choice is copied once for all its parts.
    AltChoice<Instr> choice = alt->choice;
    choice.expr = prepare(choice.expr, place);
    Item inUse = *choice.inUse;
    prepareOpCode(inUse, place);
    choice.inUse = std::make_shared<const Item>(std::move(inUse));
    for (Item& candidate : choice.alternatives)
      prepareOpCode(candidate, place);
    alt->choice = std::move(choice);
  }

  // Prepares the expressions that updateOpCodeExprs reaches, in its order.
  // The opcode a relocation wraps is shared, so preparing it takes a copy;
  // words that are all numbers (those of nearly every instruction) bind
  // nothing, and then it stays as it is. A relocation of plain numbers (a
  // constant operand or data item) is encoded at once, as reduction would
  // encode it, and the item is then its words alone.
  void prepareExprs(Item& op, const expr::Expr& place) const {
    const auto bind = [this, &place](const expr::Expr& e) { return prepare(e, place); };
    if (auto* data = std::get_if<Data<Instr>>(&op)) {
      for (Item& element : data->elements)
        prepareExprs(element, place);
      return;
    }
    auto* relocated = std::get_if<RelocationNode<Instr>>(&op);
    if (!relocated) {
      if (!bindsNothing(op))
        updateOpCodeExprs(bind, op);
      return;
    }
    if (relocated->expr)
      relocated->expr = bind(*relocated->expr);
    for (RelocationExpr& relocation : relocated->relocations)
      relocation.relExpr = bind(relocation.relExpr);
    if (std::optional<Item> encoded = encodedNumbers(config_, *relocated)) {
      op = std::move(*encoded);
      return;
    }
    if (bindsNothing(*relocated->inner))
      return;
    Item inner = *relocated->inner;
    prepareExprs(inner, place);
    relocated->inner = std::make_shared<const Item>(std::move(inner));
  }

  // Whether the opcode is code words that are all numbers.
  static bool bindsNothing(const Item& op) {
    const auto* words = std::get_if<OpWords<Instr>>(&op);
    return words && std::ranges::all_of(words->words, [](const expr::Expr& word) {
             return word.template is<expr::Value>();
           });
  }

  // The operand prepared and reduced as far as the earlier lines allow.
  std::optional<std::int64_t> solvable(const common::SourcePos& pos, const expr::Expr& e) const {
    const expr::Expr reduced =
        reduceDownExpr(pos, knownSections<Instr>(cg_.sections), cg_.environ, prepare(e));
    if (const auto* v = reduced.template get<expr::Value>())
      return v->value;
    return std::nullopt;
  }

  // ---- The line loop ------------------------------------------------------------

  // What a line yields holds copies of what it needs from the line, so the
  // line goes as soon as it has been visited.
  void lineLoop(LineQueue& lines) {
    while (!(abandonExpansion_ && macroDepth_ > 0) && lines.reaches(0)) {
      const Next next = visitLine(lines);
      lines.drop(next.taken);
      if (next.ended)
        return;
    }
  }

  // Visits the line at the front of the lines.
  Next visitLine(LineQueue& lines) {
    const TokenizedLine& line = lines[0];
    if (line.linePositions.empty())
      common::internalError("visitLine: a line without a source position");
    // The position is made from the line table only for a message.
    if (!line.lineResult) {
      recordError(line.linePositions.front(), line.lineResult.error());
      return {1};
    }
    ResultASI<Instr> result = asi_.asi(*line.lineResult);
    if (const auto* error = std::get_if<ErrorASI>(&result)) {
      recordError(line.linePositions.front(), error->text);
      return {1};
    }
    if (const auto* label = std::get_if<LabelASI>(&result)) {
      LabelNode node = defineLabel(label->name, line, true);
      appendLabel(node);
      return {1};
    }
    if (const auto* instr = std::get_if<InstrASI<Instr>>(&result))
      return instructionLine(*instr, lines);
    return {1};
  }

  // Defines the label at the location counter; its label node when the
  // environment accepts it. A refusal is recorded only when asked for.
  LabelNode defineLabel(const common::Symbol& name, const TokenizedLine& line, bool record) {
    SymbolValue value{lc_, Local{}, std::nullopt, line.linePositions};
    // Both attempts are made in place; an unrecorded one leaves the
    // environment as it was on a refusal.
    if (record) {
      if (std::optional<std::string> refusal =
              addSymbolInPlace(isTemporary_, name, std::move(value), cg_.environ)) {
        recordError(line.linePositions.front(), std::move(*refusal));
        return std::nullopt;
      }
    } else if (tryAddSymbol(isTemporary_, name, std::move(value), cg_.environ)) {
      return std::nullopt;
    }
    // Built where it stays: the label node is moved once, into its item.
    return LabelNode(std::in_place, std::in_place_type<OpWords<Instr>>, WordList{},
                     Node<Instr>(std::in_place_type<LNode>, std::string(name.text()),
                                 SourceContext{line.linePositions}));
  }

  Next instructionLine(const InstrASI<Instr>& asiLine, LineQueue& lines) {
    const TokenizedLine& line = lines[0];
    const common::SourcePos& pos = line.linePositions.front();
    // The look-ahead check armed by an earlier line is held apart, so that
    // a check the entry arms for this line is told from it.
    std::optional<InstructionSequence<Instr>> pendingCheck =
        std::move(cg_.assemblerState.instructionSequence);
    cg_.assemblerState.instructionSequence.reset();
    const bool changePending = cg_.assemblerState.nextAssemblerState.has_value();

    EntryOutcome<Instr> outcome = asiLine.handler(asiLine.label, cg_);
    if (!outcome) {
      cg_.assemblerState.instructionSequence = std::move(pendingCheck);
      if (asiLine.label)
        defineLabel(*asiLine.label, line, false);
      recordError(pos, std::move(outcome.error()));
      return {1};
    }
    // The entry's yield is worked on where it is.
    AssemblerState<Instr>& st = outcome->state;
    std::optional<Instr>& instr = outcome->code;
    const std::optional<common::Symbol>& label = outcome->passThrough;

    // A change armed by an earlier line acts on the next instruction;
    // directive lines pass it on, so that a fragment they end still has it.
    bool changeApplied = false;
    if (instr && changePending && st.nextAssemblerState && !functions_.unwrapDirective(*instr)) {
      // The change is held apart: moving the state into it would empty the
      // function that is being called.
      const auto change = *st.nextAssemblerState;
      st = change(std::move(st), true);
      changeApplied = true;
    }
    if (instr) {
      const std::optional<InstructionSequence<Instr>>& check =
          pendingCheck ? pendingCheck : functions_.instructionHook;
      if (check) {
        const std::optional<InstructionSequence<Instr>> armed = st.instructionSequence;
        auto [checked, next] = (*check)(instr, offset(), pos, std::move(st));
        instr = std::move(checked);
        st = std::move(next);
        if (armed)
          st.instructionSequence = armed;
      }
    } else if (pendingCheck && !st.instructionSequence) {
      st.instructionSequence = std::move(pendingCheck);
    }

    // Most lines queue no adjustment, and handing the unit's state through
    // costs more than the check.
    if (!st.adjustState.empty())
      cg_ = applyStateAdjustments(std::move(cg_), st, pos);
    LabelNode labelNode;
    if (label)
      labelNode = defineLabel(*label, line, true);

    const NodeWrapper<Instr> wrapper = st.nodeWrapper;
    st.adjustState.clear();
    st.nodeWrapper = {};
    if (changeApplied)
      st.nextAssemblerState.reset();
    cg_.assemblerState = std::move(st);

    if (!instr) {
      cg_.spLastModifier = pos;
      appendLabel(labelNode);
      return {1};
    }
    // The directive stays where the instruction holds it, which the node
    // then shares. The node is built where it stays, and an instruction's
    // node is handed on to its code, which keeps it.
    const Directive* directive = functions_.unwrapDirective(*instr);
    Node<Instr> node(std::in_place_type<INode<Instr>>, std::move(*instr),
                     SourceContext{line.linePositions});
    wrapper.wrap(node);
    if (directive)
      return directiveLine(*directive, labelNode, node, lines);
    // Most states hold no code generator of their own, which is told
    // without comparing type names.
    const std::any& ownCodegen = cg_.assemblerState._tcodegen;
    const auto* own = ownCodegen.has_value()
                          ? std::any_cast<decltype(functions_.codegen)>(&ownCodegen)
                          : nullptr;
    Item op = own ? (*own)(lc_, std::move(node)) : functions_.codegen(lc_, std::move(node));
    handleCode(std::move(op), labelNode, pos);
    return {1};
  }

  // ---- Code placement -----------------------------------------------------------

  // Places the opcode of a line: registers the pending code alignment, sizes
  // the item, pads it where the configuration asks for it, and refuses
  // contents in BSS sections.
  void handleCode(Item&& op, LabelNode& label, const common::SourcePos& pos) {
    const std::optional<Alignment> savedCodeAlignment = cg_.codeAlignment;
    if (cg_.codeAlignment) {
      cg_.alignments.push_front(cg_.codeAlignment->alignTo);
      cg_.codeAlignment.reset();
    }
    const auto undoAlignment = [&] {
      if (savedCodeAlignment) {
        cg_.alignments.pop_front();
        cg_.codeAlignment = savedCodeAlignment;
      }
    };
    while (const auto* early = std::get_if<AltNodeEarly<Instr>>(&op)) {
      const ExprReducer reducer = [this, pos](const expr::Expr& e) {
        return reduceDownExpr(pos, knownSections<Instr>(cg_.sections), cg_.environ, prepare(e));
      };
      Item produced = early->produce(reducer, lc_);
      op = std::move(produced);
    }
    std::optional<std::string> kindError;
    std::uint64_t size = 0;
    if (const auto* error = std::get_if<ErrorNode<Instr>>(&op)) {
      recordError(pos, error->message);
      appendLabel(label);
      return;
    }
    if (std::holds_alternative<OpWords<Instr>>(op) ||
        std::holds_alternative<RelocationNode<Instr>>(op) ||
        std::holds_alternative<SpaceNode<Instr>>(op)) {
      if (cg_.kind != common::SectionType::TEXT)
        kindError = "instructions only allowed in TEXT sections";
    } else if (!std::holds_alternative<Data<Instr>>(op) &&
               !std::holds_alternative<AltNode<Instr>>(op)) {
      common::internalError("handleCode: a code generator made a marker item");
    }
    size = placedSize(config_, cg_.kind, op);

    std::optional<Item> paddingBefore;
    std::uint64_t padding = 0;
    if (!std::holds_alternative<Data<Instr>>(op))
      if (const std::optional<std::uint64_t> n = supported(config_.alignScaledLocation)(lc_)) {
        padding = *n;
        paddingBefore = paddingItem(*n, op);
      }
    if (cg_.kind == common::SectionType::BSS && size != 0) {
      undoAlignment();
      recordError(pos, "cannot write in BSS section");
      appendLabel(label);
      return;
    }
    // A long .con or text line may hold more words than there are addresses.
    // The item is left out, and reported once per fragment: the lines after
    // it (a runaway expansion) would only repeat the message.
    if (beyondAddressSpace(padding + size)) {
      undoAlignment();
      if (overflowedFragment_ != cg_.fragmentIds)
        recordError(pos, "code reaches beyond the address space");
      overflowedFragment_ = cg_.fragmentIds;
      appendLabel(label);
      return;
    }
    if (kindError)
      recordError(pos, *kindError);
    // The item starts after its padding; without padding it starts at the
    // location counter, which is then not copied.
    if (padding == 0)
      prepareOpCode(op, lc_);
    else
      prepareOpCode(op, expr::stepReloc(lc_, padding));
    if (!paddingBefore)
      return place(label, std::move(op), size);
    appendLabel(label);
    nodes_.push_back(std::move(*paddingBefore));
    nodes_.push_back(std::move(op));
    advance(padding + size);
  }

  // The data item of n zero words that pads before the item.
  Item paddingItem(std::uint64_t n, const Item& item) const {
    const auto builder = functions_.dataBuilders.find(config_.dataSize);
    if (builder == functions_.dataBuilders.end())
      common::internalError("handleCode: padding without a data builder for the data size");
    const std::vector<expr::Expr> zeros(n, expr::Expr(expr::Value{0}));
    const Context context = lastCodeContext(item);
    const Node<Instr> node = INode<Instr>{builder->second(zeros), context};
    return Data<Instr>{config_.dataSize.unBitSize, {OpWords<Instr>{zeros, node}}, node};
  }

  // The context of the last code or data item of the fragment, else of the
  // item itself.
  Context lastCodeContext(const Item& item) const {
    for (std::size_t at = nodes_.size(); at-- > 0;) {
      const Item& earlier = nodes_[at];
      const bool code = std::holds_alternative<OpWords<Instr>>(earlier) ||
                        std::holds_alternative<RelocationNode<Instr>>(earlier) ||
                        std::holds_alternative<Data<Instr>>(earlier);
      if (code)
        return nodeContext(sNode(earlier));
    }
    return nodeContext(sNode(item));
  }

  // ---- Directives --------------------------------------------------------------

  Next directiveLine(const Directive& directive, LabelNode& label, const Node<Instr>& node,
                     LineQueue& lines) {
    const TokenizedLine& line = lines[0];
    const common::SourcePos& pos = line.linePositions.front();
    const Next next{1};
    return std::visit(
        common::overloaded{
            [&](const ALIGN& d) { return align(d, label, node, pos), next; },
            [&](const SPACE& d) {
              return fill(code_generate_detail::spaceTexts, solvable(pos, d.size), d.fill, label,
                          node, pos),
                     next;
            },
            [&](const FILLTO& d) {
              std::optional<std::int64_t> size;
              if (const auto* v = d.target.template get<expr::Value>())
                size = static_cast<std::int64_t>(static_cast<std::uint64_t>(v->value) - offset());
              else
                size = solvable(
                    pos, expr::esub(d.target, expr::Value{static_cast<std::int64_t>(offset())}));
              return fill(code_generate_detail::filltoTexts, size, d.fill, label, node, pos), next;
            },
            [&](const EQU& d) {
              return equate(d.name, d.value, std::nullopt, label, line.linePositions), next;
            },
            [&](const EQULAB& d) {
              return equate(d.name, d.value, SymbolType{SymFunc{}}, label, line.linePositions),
                     next;
            },
            [&](const PUBLIC& d) {
              return bindings(makePublic(isTemporary_, Public{}, d.symbols, pos, std::move(cg_.environ)),
                              label, node, pos),
                     next;
            },
            [&](const PUBWEAK& d) {
              return bindings(makePublic(isTemporary_, Weak{}, d.symbols, pos, std::move(cg_.environ)), label,
                              node, pos),
                     next;
            },
            [&](const EXTERN& d) {
              return bindings(makeExtern(isTemporary_, d.symbols, pos, std::move(cg_.environ)), label, node,
                              pos),
                     next;
            },
            [&](const REQUIRE& d) {
              std::expected<Environment, SymbolFailure> env =
                  makeRequire(isTemporary_, d.symbols, pos, std::move(cg_.environ));
              cg_.requires_.insert(d.symbols.begin(), d.symbols.end());
              return bindings(std::move(env), label, node, pos), next;
            },
            [&](const RTMODEL& d) { return rtmodel(d, label, node, pos), next; },
            [&](const SECTION& d) { return section(d, label, node, pos), next; },
            [&](const SHADOW& d) {
              if (cg_.shadow)
                recordError(pos, "at most one .shadow directive can be used in a section");
              else
                cg_.shadow = ShadowRequest<Instr>{prepare(d.location), node};
              appendLabel(label);
              return next;
            },
            [&](const Code& d) { return code(d, label), next; },
            [&](const INCBIN& d) { return incbin(d, label, node, pos), next; },
            [&](const END&) {
              return Next{1, true};
            },
            [&](const EMPTY&) { return appendLabel(label), next; },
            [&](const MACRO& d) { return recordMacro(d, lines); },
            [&](const ENDM&) {
              recordError(pos, ".endm outside .macro");
              appendLabel(label);
              return next;
            },
            [&](const ARGDELIM& d) {
              cg_.delims = std::pair{d.opening, d.closing};
              appendLabel(label);
              return next;
            },
            [&](const MACRO_EXPAND& d) { return expandMacro(d, label, node, line), next; },
            [&](const auto&) {
              // The data directives: the target's directive code generator
              // makes the item, which is placed as code.
              std::expected<Item, std::string> op =
                  functions_.codegenDirective(lc_, directive, node);
              if (!op) {
                recordError(pos, std::move(op.error()));
                appendLabel(label);
              } else {
                handleCode(std::move(*op), label, pos);
              }
              return next;
            },
        },
        static_cast<const DirectiveVariant&>(directive));
  }

  // One word of fill: the value under the check of an opcode's width.
  expr::Expr fillWord(std::int64_t f) const {
    const std::int64_t bits = config_.opcodeSize.unBitSize;
    const expr::RangeInfo range = bits >= 64
                                      ? expr::RangeInfo{{INT64_MIN, INT64_MAX}, -1, std::identity{}}
                                      : expr::mixedRangeCheck(bits, std::identity{});
    return expr::RangeCheck{expr::Value{f}, range, std::nullopt};
  }

  // The item of n words of fill f: room in a BSS section, else one data
  // item whose words share one expression.
  Item fillItem(std::uint64_t n, std::int64_t f, const Node<Instr>& node) const {
    if (cg_.kind == common::SectionType::BSS)
      return SpaceNode<Instr>{n, node};
    const std::vector<expr::Expr> words(n, fillWord(f));
    return Data<Instr>{config_.opcodeSize.unBitSize, {OpWords<Instr>{words, node}}, node};
  }

  void align(const ALIGN& d, LabelNode& label, const Node<Instr>& node,
             const common::SourcePos& pos) {
    const std::optional<std::int64_t> a = solvable(pos, d.alignment);
    const std::optional<std::int64_t> f = solvable(pos, d.fill);
    if (!a)
      return recordError(pos, ".align need a solvable alignment value"), appendLabel(label);
    if (!f)
      return recordError(pos, "fill pattern must be solvable"), appendLabel(label);
    if (*a < 0)
      return recordError(pos, ".align does not accept negative argument"), appendLabel(label);
    const std::uint64_t alignment = static_cast<std::uint64_t>(*a);
    const std::uint64_t p = translator::padding(offset(), Alignment{alignment});
    if (cg_.kind == common::SectionType::BSS && *f != 0)
      return recordError(pos, "non-zero fill pattern not allowed in BSS section"),
             appendLabel(label);
    if (beyondAddressSpace(p))
      return recordError(pos, ".align reaches beyond the address space"), appendLabel(label);
    if (!code_generate_detail::combinable(alignment, cg_.alignments))
      return recordError(pos, ".align makes the alignment of the fragment exceed 64 bits"),
             appendLabel(label);
    cg_.alignments.push_front(alignment);
    place(label, fillItem(p, *f, node), p);
  }

  void fill(const code_generate_detail::FillTexts& texts, std::optional<std::int64_t> size,
            const expr::Expr& fillExpr, LabelNode& label, const Node<Instr>& node,
            const common::SourcePos& pos) {
    const std::optional<std::int64_t> f = solvable(pos, fillExpr);
    if (!size)
      return recordError(pos, std::string(texts.unsolvable)), appendLabel(label);
    if (!f)
      return recordError(pos, "fill pattern must be solvable"), appendLabel(label);
    if (*size < 0)
      return recordError(pos, std::string(texts.negative)), appendLabel(label);
    if (cg_.kind == common::SectionType::BSS && *f != 0)
      return recordError(pos, "non-zero fill pattern not allowed in BSS section"),
             appendLabel(label);
    const std::uint64_t n = static_cast<std::uint64_t>(*size);
    if (beyondAddressSpace(n))
      return recordError(pos, std::string(texts.keyword) + " reaches beyond the address space"),
             appendLabel(label);
    place(label, fillItem(n, *f, node), n);
  }

  void applyEnvironment(std::expected<Environment, SymbolFailure> result,
                        const common::SourcePos& pos) {
    if (result) {
      cg_.environ = std::move(*result);
      return;
    }
    cg_.environ = std::move(result.error().environment);
    recordError(pos, std::move(result.error().message));
  }

  void equate(const PreSymbol& name, const expr::Expr& value, std::optional<SymbolType> type,
              LabelNode& label, const PositionStack& positions) {
    const common::SourcePos& pos = positions.front();
    SymbolValue symbol{prepare(value), Local{}, std::move(type), positions};
    if (std::optional<std::string> refusal =
            addSymbolInPlace(isTemporary_, name.unPreSymbol, std::move(symbol), cg_.environ))
      recordError(pos, std::move(*refusal));
    appendLabel(label);
  }

  void bindings(std::expected<Environment, SymbolFailure> result, LabelNode& label,
                const Node<Instr>& node, const common::SourcePos& pos) {
    applyEnvironment(std::move(result), pos);
    place(label, hll_(node), 0);
  }

  void rtmodel(const RTMODEL& d, LabelNode& label, const Node<Instr>& node,
               const common::SourcePos& pos) {
    const auto known = cg_.rtAttrs.find(d.name);
    if (known == cg_.rtAttrs.end() || known->second.rtValue == d.value)
      cg_.rtAttrs.insert_or_assign(d.name, RTAttr{d.name, d.value});
    else
      recordError(pos, "attempt to re-assign RT model attribute " +
                           common::show(std::string(d.name.text())));
    place(label, hll_(node), 0);
  }

  void section(const SECTION& d, LabelNode& label, const Node<Instr>& node,
               const common::SourcePos& pos) {
    const std::string name(d.name.sectionNameSymbol.text());
    std::vector<std::string> words;
    for (const common::Symbol& w : d.attributes)
      words.emplace_back(w.text());
    if (words.empty() && sectionAttributeNames().contains(common::toLowerText(name)))
      return recordError(pos, "section type by itself not allowed, either use '" + name + "," +
                                  name +
                                  "', or specify a different section name optionally with types"),
             appendLabel(label);
    common::SectionType type = common::SectionType::TEXT;
    std::vector<FragmentAttribute> attributes;
    if (!words.empty()) {
      auto parsed = sectionAttributes(words);
      if (!parsed)
        return recordError(pos, std::move(parsed.error())), appendLabel(label);
      type = parsed->first;
      attributes = std::move(parsed->second);
    }
    if (d.name == absSectionName())
      return recordError(pos, "illegal name for relocatable section"), appendLabel(label);

    SectionMap<Instr> sections = std::move(cg_.sections);
    const AddFragment<Instr> close = cg_.addFragment;
    auto [cg, closed] = close(std::move(cg_), std::move(sections), std::move(nodes_), lc_);
    cg_ = std::move(cg);
    const FragmentID id{cg_.fragmentIds};
    if (!closed.contains(d.name))
      closed.emplace(d.name,
                     Section<OpCode<Instr>>{SectionID{static_cast<std::int64_t>(closed.size())},
                                            d.name,
                                            type,
                                            d.qualifier,
                                            {},
                                            0});
    const Section<OpCode<Instr>>& target = closed.at(d.name);
    if (target.sectionType != type)
      recordError(pos, "section types mismatch, previously with type " +
                           std::string(common::enumName(target.sectionType)) + ", now type " +
                           std::string(common::enumName(type)));
    lc_ = expr::Reloc{target.sectionId, id, 0};
    cg_.assemblerState = newAssemblerState<Instr>();
    cg_.kind = type;
    cg_.fragmentIds += 1;
    cg_.sections = std::move(closed);
    cg_.addFragment =
        newFragment<Instr>(defaultAlignment_, id, std::move(attributes), std::nullopt, d.name, pos);
    nodes_ = NodeSequence<Instr>{SectionStart<Instr>{startAddress(), node}};
    appendLabel(label);
  }

  void code(const Code& d, LabelNode& label) {
    if (d.key != cg_.currentCode) {
      const auto entry = codeKeys_.find(d.key);
      if (entry == codeKeys_.end())
        common::internalError("codeGenerate: no target functions for the code key " +
                              std::to_string(d.key));
      const auto& table = entry->second.second.instructionTable;
      cg_.table = EntryTable<Instr>(table.begin(), table.end());
      cg_.currentCode = d.key;
      cg_.codeAlignment = entry->second.first;
    }
    appendLabel(label);
  }

  void incbin(const INCBIN& d, LabelNode& label, const Node<Instr>& node,
              const common::SourcePos& pos) {
    namespace fs = std::filesystem;
    fs::path path = fs::path(sourceDir_) / d.file;
    std::error_code ec;
    if (sourceDir_.empty() || !fs::exists(path, ec) || fs::is_directory(path, ec))
      path = d.file;
    // The system's description: the failing path, operation and reason.
    const auto failed = [&](const std::string& operation, const std::string& why) {
      recordError(pos, "unable to read file '" + d.file + "': " + path.string() + ": " + operation +
                           ": " + why);
      appendLabel(label);
    };
    const std::uintmax_t bytes = fs::file_size(path, ec);
    if (ec)
      return failed("cannot open", ec.message());
    const common::BitSize unit =
        cg_.kind == common::SectionType::TEXT && config_.opcodeSize.unBitSize <= 8
            ? config_.opcodeSize
            : config_.dataSize;
    if (!code_generate_detail::convertibleData(unit, common::BitSize{8}))
      return recordError(pos, ".incbin: this target cannot hold 8-bit data"), appendLabel(label);
    if (bytes > addressSpace() || beyondAddressSpace(config_.dataMultplier(unit, {8}, bytes)))
      return recordError(pos, ".incbin reaches beyond the address space"), appendLabel(label);
    std::ifstream in(path, std::ios::binary);
    std::vector<expr::Expr> values;
    values.reserve(static_cast<std::size_t>(bytes));
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it)
      values.emplace_back(expr::Value{static_cast<unsigned char>(*it)});
    if (in.bad() || !in.is_open())
      return failed("cannot read", std::error_code(errno, std::generic_category()).message());
    const std::uint64_t size = config_.dataMultplier(unit, {8}, values.size());
    if (cg_.kind == common::SectionType::BSS && size != 0)
      return recordError(pos, "cannot write in BSS section"), appendLabel(label);
    Item data = Data<Instr>{8, {OpWords<Instr>{std::move(values), node}}, node};
    prepareOpCode(data, lc_);
    place(label, std::move(data), size);
  }

  // ---- Macros ------------------------------------------------------------------

  // Records the body after the ".macro" line at the front up to its ".endm"
  // and registers the macro; takes the lines up to the end of the recording.
  Next recordMacro(const MACRO& d, LineQueue& lines) {
    const TokenizedLine& macroLine = lines[0];
    const common::SourcePos& macroPos = macroLine.linePositions.front();
    const std::string name(d.name.unPreSymbol.text());
    if (name.empty())
      common::internalError("codeGenerate: a macro without a name");
    if (!plainIdentifierSymbol(name)) {
      recordError(macroPos, "macro name must use only plain identifier characters");
      return {1};
    }
    const std::size_t depth = macroLine.linePositions.size();
    std::vector<TokenizedLine> body;
    for (std::size_t j = 1;; ++j) {
      if (!lines.reaches(j)) {
        recordError(macroPos, "end of file while reading macro body");
        return {j};
      }
      const TokenizedLine& line = lines[j];
      if (line.linePositions.empty())
        common::internalError("codeGenerate: a macro body line without a source position");
      if (!line.lineResult) {
        recordError(line.linePositions.front(), line.lineResult.error());
        return {j + 1};
      }
      const LineTokens tokens = asi_.asiMacroRecord(*line.lineResult);
      if (line.linePositions.size() < depth) {
        recordError(macroPos, "end of file while reading macro body");
        return {j};
      }
      const std::optional<Directive> directive = bodyDirective(tokens);
      if (directive && std::holds_alternative<ENDM>(*directive)) {
        if (tokens.lineLabel)
          body.push_back(
              TokenizedLine{line.linePositions, LineTokens{tokens.lineLabel, std::nullopt, {}}});
        registerMacro(Macro{common::intern(common::toLowerText(name)), macroLine.linePositions,
                            parameterTexts(d), std::move(body)},
                      name, macroPos);
        return {j + 1};
      }
      if (directive && std::holds_alternative<MACRO>(*directive)) {
        recordError(line.linePositions.front(), "nested macro not allowed");
        continue;
      }
      body.push_back(TokenizedLine{line.linePositions, tokens});
    }
  }

  // The directive a recorded line stands for, when its entry accepts it.
  std::optional<Directive> bodyDirective(const LineTokens& tokens) const {
    if (!tokens.lineMnemonic)
      return std::nullopt;
    std::string lowered;
    const auto entry = cg_.table.find(lowerCaseKey(*tokens.lineMnemonic, lowered));
    if (entry == cg_.table.end())
      return std::nullopt;
    std::optional<common::Symbol> label;
    if (tokens.lineLabel)
      if (auto valid = validateSymbolString(*tokens.lineLabel))
        label = *valid;
    const EntryOutcome<Instr> out =
        entry->second(label, tokens.lineOperands, newAssemblerState<Instr>());
    if (!out || !out->code)
      return std::nullopt;
    if (const Directive* directive = functions_.unwrapDirective(*out->code))
      return *directive;
    return std::nullopt;
  }

  static std::vector<std::string> parameterTexts(const MACRO& d) {
    std::vector<std::string> texts;
    for (const common::Symbol& p : d.parameters)
      texts.emplace_back(p.text());
    return texts;
  }

  void registerMacro(Macro macro, const std::string& name, const common::SourcePos& pos) {
    const std::string key(macro.macName.text());
    if (cg_.table.contains(key))
      return recordError(pos, "macro name not unique: " + name);
    cg_.table.emplace(key,
                      [macro = SharedMacro(std::move(macro)), wrap = functions_.wrapDirective](
                          std::optional<common::Symbol> label, const std::vector<Operand>& operands,
                          AssemblerState<Instr>&& st) -> EntryOutcome<Instr> {
                        return entrySuccess(std::move(label), wrap(MACRO_EXPAND{macro, operands}),
                                            std::move(st));
                      });
  }

  // The arguments with delimited groups joined into one combined operand,
  // while delimiters are set.
  std::expected<std::vector<Operand>, std::string>
  groupArguments(const std::vector<Operand>& operands) const {
    const auto& [open, close] = *cg_.delims;
    std::vector<Operand> out;
    for (std::size_t i = 0; i < operands.size(); ++i) {
      const auto* first = std::get_if<Op>(&operands[i]);
      if (!first || !first->text.starts_with(open)) {
        out.push_back(operands[i]);
        continue;
      }
      OpCombined group{{first->text.substr(open.size())}};
      bool closed = false;
      while (!closed && ++i < operands.size()) {
        if (const auto* s = std::get_if<StringOp>(&operands[i]))
          return std::unexpected("unexpected string operand in delimited argument: " +
                                 common::show(s->text));
        if (std::holds_alternative<OpCombined>(operands[i]))
          common::internalError("codeGenerate: a combined operand inside a delimited argument");
        const std::string& text = std::get<Op>(operands[i]).text;
        closed = text.ends_with(close);
        group.texts.push_back(closed ? text.substr(0, text.size() - close.size()) : text);
      }
      if (!closed)
        return std::unexpected("non-terminated delimiter argument: " + open + close);
      out.emplace_back(std::move(group));
    }
    return out;
  }

  // The label of an invocation line gets no label node, unless its
  // arguments cannot be grouped.
  void expandMacro(const MACRO_EXPAND& d, LabelNode& label, const Node<Instr>& node,
                   const TokenizedLine& line) {
    // The position is made from the line's stack only for a message.
    const auto pos = [&line] { return line.linePositions.front(); };
    // Without delimiters the arguments are those of the line, as they are.
    std::expected<std::vector<Operand>, std::string> grouped;
    if (cg_.delims)
      grouped = groupArguments(d.arguments);
    if (!grouped)
      return recordError(pos(), std::move(grouped.error())), appendLabel(label);
    const std::vector<Operand>& arguments = cg_.delims ? *grouped : d.arguments;
    if (abandonExpansion_)
      return;
    if (macroDepth_ >= maxMacroNesting)
      return abandon(pos(), "macro expansions nested deeper than " +
                                std::to_string(maxMacroNesting) + " levels");
    cg_.environ = pushNewContext(std::move(cg_.environ));
    std::expected<std::vector<TokenizedLine>, std::string> expanded =
        substMacroBody(line.linePositions, d.macro.get(), arguments);
    if (!expanded) {
      recordError(pos(), std::move(expanded.error()));
    } else if ((expandedLines_ += expanded->size()) > maxMacroLines) {
      abandon(pos(), "macro expansions give more than " + std::to_string(maxMacroLines) + " lines");
    } else {
      for (TokenizedLine& l : *expanded)
        asi_.asiMacroPlay(l);
      LineQueue played(std::move(*expanded));
      nodes_.push_back(MacroStart<Instr>{node});
      ++macroDepth_;
      lineLoop(played);
      --macroDepth_;
    }
    cg_.environ = popContext(std::move(cg_.environ));
    nodes_.push_back(MacroEnd<Instr>{node});
    if (macroDepth_ == 0)
      abandonExpansion_ = false;
  }

  // A runaway expansion is reported once, at the invocation that went too
  // far, and the outermost expansion that it is part of ends there.
  void abandon(const common::SourcePos& pos, std::string message) {
    abandonExpansion_ = true;
    recordError(pos, std::move(message));
  }

  const AsConfig<Register>& config_;
  IsLocal isTemporary_;
  const CodeKeyMap<Functions>& codeKeys_;
  const ASI<Instr>& asi_;
  HllDirectiveBuilder<Instr> hll_;
  // The target functions of the unit's code key, held in `codeKeys_`.
  const Functions& functions_;
  Alignment defaultAlignment_;
  std::string sourceDir_;
  CGState<Instr> cg_;
  NodeSequence<Instr> nodes_;
  expr::Expr lc_;
  int macroDepth_ = 0;
  // The fragment whose code has reached beyond the address space.
  std::optional<decltype(cg_.fragmentIds)> overflowedFragment_;
  bool abandonExpansion_ = false;
  std::size_t expandedLines_ = 0;
};

// The pass over the token lines of one unit, which starts in the code key
// `key` of `codeKeys` (the setup's target functions as built for the
// options, built once for the whole pass). The pass owns the lines and lets
// each go once it has been visited.
template <typename Instr, typename Options, typename Record, typename Functions,
          typename DisasmContext, typename Register>
CodeGenResult<Instr>
codeGenerate(const Options& options,
             const AssemblerSetup<Options, Record, Functions, DisasmContext>& setup,
             const IsLocal& isTemporary, const CodeKeyMap<Functions>& codeKeys, std::int64_t key,
             const AsConfig<Register>& config, const ASI<Instr>& asi,
             HllDirectiveBuilder<Instr> hll, std::set<common::Symbol> requirements,
             const std::string& sourceFile, LineQueue lines) {
  InitialState<Instr, Functions> initial =
      initalCGState<Instr>(options, config.hintedBadSymbols, setup, codeKeys, key, isTemporary,
                           std::move(requirements), sourceFile);
  CodeGenerationPass<Instr, Functions, Register> pass(
      config, isTemporary, codeKeys, asi, std::move(hll), sourceFile, std::move(initial));
  return pass.run(std::move(lines));
}

} // namespace vornale::translator::assembler
