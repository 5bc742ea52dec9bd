#pragma once
// Code reduction: the values of expressions against the symbol
// environment of a unit (reduceDownExpr), and the final reduction of every
// node of every section (reduceCode), which evaluates instruction operands,
// encodes resolved values into the generated words through their
// relocation kinds (with the kinds' range checks), turns what stays
// relocatable into relocation requests, checks ".shadow" targets and picks
// alternatives whose condition is now known. Problems are collected as
// errors; the affected node is kept as it was.

#include "common/exception.hpp"
#include "object/assembler/as_config.hpp"
#include "object/assembler/section.hpp"
#include "object/expr/expr.hpp"
#include "object/expr/reduce.hpp"
#include "object/expr/utilities.hpp"
#include "object/relocation.hpp"
#include "translator/assembler/environment.hpp"
#include "translator/assembler/lang_style.hpp"
#include "translator/assembler/node.hpp"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

// Symbol values refer to other symbols at most this deep; a deeper
// reference is an error value.
inline constexpr std::size_t maxSymbolNesting = 500;

// The expression reduced with the symbols, anonymous labels (looked up
// from the position, when given), sections and absolute locations of the
// environment; a Bottom when reduction fails.
expr::Expr reduceDownExpr(const std::optional<common::SourcePos>& position,
                          const std::set<SectionName>& sections, const Environment& env,
                          const expr::Expr& e);

// The room an item takes in a section of the kind: instructions scaled to
// internal program-memory units, data items converted from their width,
// room as stored; nothing for the other items.
template <typename Register, typename Instr>
std::uint64_t placedSize(const AsConfig<Register>& config, common::SectionType kind,
                         const OpCode<Instr>& op) {
  if (const auto* s = std::get_if<SpaceNode<Instr>>(&op))
    return s->size;
  if (const auto* a = std::get_if<AltNode<Instr>>(&op))
    return placedSize(config, kind, *a->choice->inUse);
  if (const auto* d = std::get_if<Data<Instr>>(&op)) {
    const common::BitSize width{d->elementSize};
    const common::BitSize unit = kind == common::SectionType::TEXT && width >= config.opcodeSize
                                     ? config.opcodeSize
                                     : config.dataSize;
    return config.dataMultplier(unit, width, opCodeCount(op));
  }
  if (!std::holds_alternative<OpWords<Instr>>(op) &&
      !std::holds_alternative<RelocationNode<Instr>>(op))
    return 0;
  const OpCode<Instr>& inner = opCodeOrData(op);
  const std::uint64_t words = opCodeCount(inner);
  std::uint64_t codeSize = 0;
  if (std::holds_alternative<OpWords<Instr>>(inner)) {
    codeSize = config.opcodeMultiplier(words);
  } else {
    const std::int64_t width = std::get<Data<Instr>>(inner).elementSize;
    const std::int64_t opcode = config.opcodeSize.unBitSize;
    const std::int64_t k = opcode > 0 && width % opcode == 0 ? width / opcode : 0;
    if (k < 1 || k > 4)
      common::internalError("placedSize: data in code of width " + std::to_string(width));
    codeSize = words * static_cast<std::uint64_t>(k);
  }
  return supported(config.pmToIntPM)(codeSize);
}

// The field that the request's kind makes of a plain number, computed as
// reduction computes it: without a place or base addresses.
inline std::expected<std::int64_t, expr::ExprError> numberField(const RelocationExpr& request,
                                                                std::int64_t value) {
  return request.relDesc->relPositionValue(noRelocationContext, expr::Value{value},
                                           Addend{expr::Value{request.relAddend}});
}

// The code words of a relocated item whose words are numbers and whose every
// request is a plain number that its kind encodes, with the fields written
// in as reduction writes them. Nothing when a request needs more (a symbol,
// the place, the linker, or a message for a number out of range): reduction
// then deals with the item.
template <typename Register, typename Instr>
std::optional<OpCode<Instr>> encodedNumbers(const AsConfig<Register>& config,
                                            const RelocationNode<Instr>& r) {
  const auto* inner = std::get_if<OpWords<Instr>>(r.inner.get());
  const auto isNumber = [](const expr::Expr& e) { return e.is<expr::Value>(); };
  if (!inner || !std::ranges::all_of(inner->words, isNumber))
    return std::nullopt;
  for (const RelocationExpr& request : r.relocations)
    if (!isNumber(request.relExpr) || request.relDesc->relLinkerOnly)
      return std::nullopt;
  // The first request writes into the inner words, each later one into
  // what the one before wrote: the inner opcode is not copied first.
  std::optional<WordList> encoded;
  for (const RelocationExpr& request : r.relocations) {
    const auto field = numberField(request, request.relExpr.get<expr::Value>()->value);
    if (!field)
      return std::nullopt;
    encoded = config.insertValue(request.relDesc->relSize, request.relOffset, *field,
                                 encoded ? *encoded : inner->words);
  }
  return OpCode<Instr>{OpWords<Instr>{encoded ? std::move(*encoded) : inner->words, inner->node}};
}

template <typename Instr> struct ReducedCode {
  std::vector<Section<OpCode<Instr>>> sections;
  std::vector<Diagnostic> errors;
};

namespace reduce_code_detail {

std::optional<common::SourcePos> firstPosition(const Context& context);

inline const std::string numericOperandNotAllowed =
    "numeric operand not allowed here, expecting relocatable expression";

inline const std::string unsolvableInstruction =
    "instruction cannot be solved and there is no suitable relocation to allow it to be "
    "represented in object file format";

// The reduction of the nodes of one unit.
template <typename Set, typename DisasmContext, typename Instr, typename Register>
class CodeReducer {
public:
  CodeReducer(const AsConfig<Register>& config, const DisasmContext& disasm, LangStyle style,
              const Environment& env, const std::set<SectionName>& sections)
      : config_(config), disasm_(disasm), style_(style), env_(env), sections_(sections) {}

  // The node at the location (none for a fragment's shadow) reduced.
  OpCode<Instr> reduceNode(const OpCode<Instr>& op, const std::optional<expr::Reloc>& location) {
    return std::visit(
        common::overloaded{
            [&](const OpWords<Instr>&) { return reducedCopy(op, location); },
            [&](const RelocationNode<Instr>& r) {
              return reduceRelocations(op, RelocationNode<Instr>(r), location);
            },
            [&](const Data<Instr>&) { return reducedCopy(op, location); },
            [&](const ShadowNode<Instr>& s) { return reduceShadow(op, s); },
            [&](const AltNode<Instr>& node) -> OpCode<Instr> {
              const AltChoice<Instr>& a = node.choice;
              const expr::Expr condition = reduce(op, a.expr);
              if (condition.is<expr::Bottom>()) {
                recordBottom(op, condition);
                return op;
              }
              const OpCode<Instr>* chosen = a.inUse.get();
              if (const auto* v = condition.get<expr::Value>();
                  v && v->value >= 0 &&
                  static_cast<std::uint64_t>(v->value) < a.alternatives.size())
                chosen = &a.alternatives[static_cast<std::size_t>(v->value)];
              return reduceNode(*chosen, location);
            },
            [&](const auto&) { return op; },
        },
        static_cast<const OpCodeVariant<Instr>&>(op));
  }

  // The node replaced by its reduction. Code words and data elements are
  // reduced where they stand, and nodes without expressions are left as they
  // are, so that no node is copied but one that changes.
  void reduceInPlace(OpCode<Instr>& op, const std::optional<expr::Reloc>& location) {
    if (auto* w = std::get_if<OpWords<Instr>>(&op)) {
      if (std::optional<WordList> values = reducedWords(op, *w))
        w->words = std::move(*values);
      return;
    }
    if (auto* d = std::get_if<Data<Instr>>(&op)) {
      std::uint64_t at = 0;
      for (OpCode<Instr>& element : d->elements) {
        const std::uint64_t count = opCodeCount(element);
        reduceInPlace(element, advanced(location, at));
        at += count;
      }
      return;
    }
    // A relocation node hands its parts to its reduction, which keeps its
    // requests in the list they came in.
    if (auto* r = std::get_if<RelocationNode<Instr>>(&op)) {
      op = reduceRelocations(op, std::move(*r), location);
      return;
    }
    if (std::holds_alternative<ShadowNode<Instr>>(op) || std::holds_alternative<AltNode<Instr>>(op))
      op = reduceNode(op, location);
  }

  std::vector<Diagnostic> takeErrors() { return std::move(errors_); }

private:
  static std::optional<expr::Reloc> advanced(const std::optional<expr::Reloc>& location,
                                             std::uint64_t by) {
    if (!location)
      return location;
    return expr::Reloc{location->section, location->fragment, location->offset + by};
  }

  std::optional<common::SourcePos> position(const OpCode<Instr>& op) const {
    if (std::holds_alternative<AltNodeEarly<Instr>>(op))
      return std::nullopt;
    return firstPosition(nodeContext(sNode(op)));
  }

  // A plain number, what most words already are, is its own reduction and
  // needs no position.
  expr::Expr reduce(const OpCode<Instr>& op, const expr::Expr& e) const {
    if (e.is<expr::Value>())
      return e;
    return reduceDownExpr(position(op), sections_, env_, e);
  }

  // The message, with the instruction's disassembly in the high-level
  // styles.
  std::string withSuffix(const OpCode<Instr>& op, std::string message) const {
    if (style_ != LangStyle::HLLStyle && style_ != LangStyle::SourceAsmStyle)
      return message;
    message += ": ";
    bool first = true;
    for (const std::string& part : Set::listShowDisasm(disasm_, sNode(op))) {
      if (!first)
        message += ", ";
      message += part;
      first = false;
    }
    return message;
  }

  void record(const std::optional<common::SourcePos>& at, const OpCode<Instr>& op,
              std::string message) {
    const std::optional<common::SourcePos> where = at ? at : position(op);
    errors_.emplace_back(where.value_or(common::SourcePos{common::unknownLoc, {}}),
                         withSuffix(op, std::move(message)));
  }

  void recordBottom(const OpCode<Instr>& op, const expr::Expr& bottom) {
    record(expr::bottomLoc(bottom), op, expr::bottomText(bottom).message);
  }

  OpCode<Instr> reducedCopy(const OpCode<Instr>& op, const std::optional<expr::Reloc>& location) {
    OpCode<Instr> copy = op;
    reduceInPlace(copy, location);
    return copy;
  }

  // The words reduced to values; nothing when they are values already or,
  // with the errors recorded, when one of them does not reduce to a value.
  std::optional<WordList> reducedWords(const OpCode<Instr>& op, const OpWords<Instr>& w) {
    if (std::all_of(w.words.begin(), w.words.end(),
                    [](const expr::Expr& word) { return word.is<expr::Value>(); }))
      return std::nullopt;
    WordList reduced;
    reduced.reserve(w.words.size());
    bool values = true;
    for (const expr::Expr& word : w.words) {
      reduced.push_back(reduce(op, word));
      values = values && reduced.back().is<expr::Value>();
    }
    if (values)
      return reduced;
    for (const expr::Expr& word : reduced) {
      if (word.is<expr::Value>())
        continue;
      if (word.is<expr::Bottom>())
        recordBottom(op, word);
      else if (expr::locationSubDifferentSections(word))
        record(std::nullopt, op, "cannot refer to a different section");
      else
        record(std::nullopt, op, unsolvableInstruction);
    }
    return std::nullopt;
  }

  // The code whose words a relocation node's requests patch: the code, or
  // the one data item, that it wraps; none for any other opcode.
  template <typename Item> static auto* patchedCode(Item& inner) {
    auto* code = std::get_if<OpWords<Instr>>(&inner);
    if (auto* data = std::get_if<Data<Instr>>(&inner); data && data->elements.size() == 1)
      code = std::get_if<OpWords<Instr>>(&data->elements.front());
    return code;
  }

  // The wrapped opcode is shared: it is reduced into a copy of its own only
  // where reduction changes it (its words are not all numbers yet) or a
  // request writes into its words, so that the requests left for the
  // linker mostly keep sharing the opcode they had. The node `r` is taken
  // apart (it may be the one in `op`, whose requests are then gone while
  // `op` still gives the messages their position and text): the requests
  // that stay are moved to the front of its list, which the result keeps.
  OpCode<Instr> reduceRelocations(const OpCode<Instr>& op, RelocationNode<Instr>&& r,
                                  const std::optional<expr::Reloc>& location) {
    const auto isNumber = [](const expr::Expr& word) { return word.is<expr::Value>(); };
    std::optional<OpCode<Instr>> inner;
    if (const OpWords<Instr>* code = patchedCode(*r.inner);
        !code || !std::ranges::all_of(code->words, isNumber))
      inner = reduceNode(*r.inner, location);
    const OpCode<Instr>& reduced = inner ? *inner : *r.inner;
    if (!patchedCode(reduced))
      common::internalError("reduceCode: a relocation node around neither code nor one data item");
    const bool data = std::holds_alternative<Data<Instr>>(reduced);

    std::vector<RelocationExpr> requests = std::move(r.relocations);
    std::size_t kept = 0;
    // The request stays, after those kept before it.
    const auto retain = [&](RelocationExpr& request) {
      RelocationExpr& slot = requests[kept++];
      if (&slot != &request)
        slot = std::move(request);
    };
    const auto write = [&](const RelocationExpr& request, std::int64_t value) {
      if (!inner)
        inner = *r.inner;
      WordList& words = patchedCode(*inner)->words;
      if (data)
        words = {expr::Value{value}};
      else
        words = config_.insertValue(request.relDesc->relSize, request.relOffset, value, words);
    };
    const auto keep = [&](RelocationExpr& request) {
      if (!relocationExpression(request))
        record(std::nullopt, op, "expression cannot be represented in object file format");
      retain(request);
    };
    // A plain number is encoded at once by its kind, with the kind's range
    // check; a kind that needs the linker (or the place) cannot take one.
    const auto number = [&](RelocationExpr& request, std::int64_t value) {
      if (request.relDesc->relLinkerOnly) {
        record(std::nullopt, op, numericOperandNotAllowed);
        retain(request);
        return;
      }
      const auto field = numberField(request, value);
      if (!field) {
        record(std::nullopt, op, field.error().message);
        retain(request);
        return;
      }
      write(request, *field);
    };
    for (RelocationExpr& request : requests) {
      expr::Expr reduced = reduce(op, request.relExpr);
      if (reduced.is<expr::Bottom>()) {
        recordBottom(op, reduced);
        retain(request);
        continue;
      }
      if (const auto* v = reduced.get<expr::Value>()) {
        number(request, v->value);
        continue;
      }
      const expr::Expr* bare = &reduced;
      if (const auto* check = reduced.get<expr::RangeCheck>();
          check && check->checked.is<expr::RelocationOperator>())
        bare = &check->checked;
      if (const auto* relop = bare->get<expr::RelocationOperator>()) {
        RelocationExpr byOperator{common::intern(relop->name), relop->descriptor,
                                  request.relOffset, relop->operand, request.relAddend};
        if (const auto* v = relop->operand.get<expr::Value>())
          number(byOperator, v->value);
        else
          keep(byOperator);
        continue;
      }
      if (reduced.is<expr::Reloc>() && !request.relDesc->relLinkerOnly) {
        const std::optional<expr::Reloc> place = advanced(location, request.relOffset);
        const auto value = request.relDesc->relPositionValue(
            place ? placeContext(*place) : noRelocationContext, reduced,
            Addend{expr::Value{request.relAddend}});
        if (value) {
          write(request, *value);
          continue;
        }
        if (value.error().kind == expr::ExprErrorKind::RangeError) {
          record(std::nullopt, op, value.error().message);
          retain(request);
          continue;
        }
      }
      request.relExpr = std::move(reduced);
      keep(request);
    }
    if (kept == 0)
      return inner ? std::move(*inner) : *r.inner;
    requests.erase(requests.begin() + static_cast<std::ptrdiff_t>(kept), requests.end());
    // The node's own expression has served the pass and nothing after
    // reduction reads it: left behind, it frees its location now rather
    // than keeping it alive to the end of the run.
    return RelocationNode<Instr>{
        std::nullopt, std::move(requests),
        inner ? std::make_shared<const OpCode<Instr>>(std::move(*inner)) : std::move(r.inner)};
  }

  OpCode<Instr> reduceShadow(const OpCode<Instr>& op, const ShadowNode<Instr>& s) {
    const expr::Expr target = reduce(op, s.expr);
    if (target.is<expr::Bottom>()) {
      recordBottom(op, target);
      return op;
    }
    if (const auto* r = target.get<expr::Reloc>()) {
      if (r->fragment == s.fragment) {
        record(std::nullopt, op, ".shadow expression must refer to a location in another section");
        return op;
      }
      return ShadowNode<Instr>{s.fragment, target, s.node};
    }
    record(std::nullopt, op, ".shadow expression must refer to a section location");
    return op;
  }

  const AsConfig<Register>& config_;
  const DisasmContext& disasm_;
  LangStyle style_;
  const Environment& env_;
  // The context of a request whose value depends on its place: the
  // location counter at the place, and no base addresses. One location
  // serves every request, moved to each one's place where no earlier value
  // kept a copy of it.
  const RelocationContext& placeContext(const expr::Reloc& place) {
    expr::Reloc* own = placeContext_.locationCounter
                           ? placeContext_.locationCounter->getUnshared<expr::Reloc>()
                           : nullptr;
    if (own)
      *own = place;
    else
      placeContext_.locationCounter = place;
    return placeContext_;
  }

  const std::set<SectionName>& sections_;
  std::vector<Diagnostic> errors_;
  RelocationContext placeContext_;
};

// The most threads a reduction shares its fragments among: the unit's other
// stages run beside it.
inline constexpr std::size_t maximumThreads = 2;

// A fragment to reduce, with the kind of its section.
template <typename Instr> struct FragmentToReduce {
  common::SectionType kind;
  SectionID section;
  Fragment<OpCode<Instr>>* fragment;
};

// The fragments split into consecutive runs of at least `minimumItems`
// items each (the last may hold fewer), at most `maximumRuns` of them, of
// about equal item counts: the ends of the runs.
std::vector<std::size_t> fragmentRuns(const std::vector<std::size_t>& itemCounts,
                                      std::size_t minimumItems, std::size_t maximumRuns);

// Fragments hold each other's nodes only through the environment, which the
// reduction reads and never changes: runs of them are reduced on threads of
// their own when the unit is large, each run's errors in fragment order, the
// runs' errors then in run order, as one reduction in order would find them.
template <typename Set, typename DisasmContext, typename Instr, typename Register>
std::vector<Diagnostic> reduceFragments(const AsConfig<Register>& config,
                                        const DisasmContext& disasm, LangStyle style,
                                        const Environment& env,
                                        const std::set<SectionName>& names,
                                        const std::vector<FragmentToReduce<Instr>>& fragments,
                                        std::size_t minimumItemsPerThread) {
  const auto reduceRun = [&](std::size_t begin, std::size_t end) {
    CodeReducer<Set, DisasmContext, Instr, Register> reducer(config, disasm, style, env, names);
    for (std::size_t i = begin; i < end; ++i) {
      const FragmentToReduce<Instr>& f = fragments[i];
      Fragment<OpCode<Instr>>& fragment = *f.fragment;
      if (fragment.fragmentShadow)
        fragment.fragmentShadow = reducer.reduceNode(*fragment.fragmentShadow, std::nullopt);
      std::uint64_t offset = 0;
      for (OpCode<Instr>& node : fragment.fragmentNodes) {
        const std::uint64_t size = placedSize(config, f.kind, node);
        reducer.reduceInPlace(node, expr::Reloc{f.section, fragment.fragmentId, offset});
        offset += size;
      }
    }
    return reducer.takeErrors();
  };
  std::vector<std::size_t> itemCounts;
  itemCounts.reserve(fragments.size());
  for (const FragmentToReduce<Instr>& f : fragments)
    itemCounts.push_back(f.fragment->fragmentNodes.size());
  const std::vector<std::size_t> ends =
      fragmentRuns(itemCounts, minimumItemsPerThread,
                   std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, maximumThreads));
  std::vector<std::future<std::vector<Diagnostic>>> others;
  for (std::size_t run = 1; run < ends.size(); ++run)
    others.push_back(std::async(std::launch::async, reduceRun, ends[run - 1], ends[run]));
  std::vector<Diagnostic> errors = reduceRun(0, ends.empty() ? 0 : ends.front());
  for (auto& other : others)
    for (Diagnostic& error : other.get())
      errors.push_back(std::move(error));
  return errors;
}

} // namespace reduce_code_detail

// Units with fewer items than this are reduced on the calling thread alone.
inline constexpr std::size_t minimumItemsPerReductionThread = 16384;

// Every node of every section reduced, in section and fragment order (a
// fragment's shadow before its nodes), with the errors found. `Set` is the
// target's instruction-set interface, which shows instructions in the
// messages of the high-level styles. The sections are reduced in place: a
// caller that no longer needs them moves them in.
// Units of `minimumItemsPerThread` items and more are shared out among
// threads, with the same result.
template <typename Set, typename DisasmContext, typename Instr, typename Register>
ReducedCode<Instr>
reduceCode(const AsConfig<Register>& config, const DisasmContext& disasm, LangStyle style,
           const Environment& env, std::vector<Section<OpCode<Instr>>> sections,
           std::size_t minimumItemsPerThread = minimumItemsPerReductionThread) {
  std::set<SectionName> names;
  for (const auto& s : sections)
    names.insert(s.sectionName);
  ReducedCode<Instr> result{std::move(sections), {}};
  std::vector<reduce_code_detail::FragmentToReduce<Instr>> fragments;
  for (Section<OpCode<Instr>>& section : result.sections)
    for (Fragment<OpCode<Instr>>& fragment : section.sectionFragments)
      fragments.push_back({section.sectionType, section.sectionId, &fragment});
  result.errors = reduce_code_detail::reduceFragments<Set, DisasmContext, Instr, Register>(
      config, disasm, style, env, names, fragments, minimumItemsPerThread);
  return result;
}

} // namespace vornale::translator::assembler
