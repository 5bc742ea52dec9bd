#include "object/expr/reduce.hpp"

#include "common/overloaded.hpp"
#include "object/expr/operators.hpp"
#include "object/expr/range.hpp"
#include "object/relocation.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::expr {

namespace {

using common::expression::Op;

std::uint64_t bits(std::int64_t v) { return static_cast<std::uint64_t>(v); }
std::int64_t signedBits(std::uint64_t v) { return static_cast<std::int64_t>(v); }

// --- Traversal ----------------------------------------------------------------

// The walk keeps a frame per node on the way down instead of a call per
// level, so that a deep tree is reduced without exhausting the stack. Each
// node reduces its operands one after the other, in the order below, and
// hands itself to the node function: rebuilt around the reduced operands,
// or as it is when every operand reduced to the very node it was, so that
// an unchanged sub-tree is shared instead of copied.
class Reducer {
public:
  explicit Reducer(const NodeFunction& f) : f_(f) {}

  Expr operator()(const Expr& root) const {
    // A leaf (most of what is reduced) needs no stack of frames.
    Frame first{&root, 0, {}};
    Step step = advance(first, std::nullopt);
    if (!step.operand)
      return std::move(*step.result);
    // Room for the depth of most trees at once.
    std::vector<Frame> frames;
    frames.reserve(8);
    frames.push_back(std::move(first));
    std::optional<Expr> reduced;
    for (;;) {
      if (step.operand) {
        frames.push_back(Frame{step.operand, 0, {}});
      } else {
        frames.pop_back();
        if (frames.empty())
          return std::move(*step.result);
        reduced = std::move(step.result);
      }
      step = advance(frames.back(), std::move(reduced));
      reduced.reset();
    }
  }

private:
  // A node on the way: how many of its operands are reduced and their
  // results so far (at most two are kept while the next is reduced).
  struct Frame {
    const Expr* node;
    int stage = 0;
    std::array<std::optional<Expr>, 2> done;
  };
  // Either the next operand to reduce or the node's result.
  struct Step {
    const Expr* operand = nullptr;
    std::optional<Expr> result;
  };

  static Step reduce(const Expr& operand) { return Step{&operand, std::nullopt}; }
  static Step finish(Expr result) { return Step{nullptr, std::move(result)}; }

  static bool same(const Expr& a, const Expr& b) { return identical(a, b); }

  // The node function applied to the frame's node as it is, when every
  // reduced operand is the operand it was, else to the node rebuilt.
  template <typename Rebuild>
  Step apply(const Frame& frame, bool unchanged, Rebuild rebuild) const {
    if (unchanged)
      return finish(f_(*frame.node));
    return finish(f_(rebuild()));
  }

  // The next step of the frame, given the result of the operand it asked for
  // last (nothing at its first step).
  Step advance(Frame& frame, std::optional<Expr> last) const {
    const int stage = frame.stage++;
    return visitExpr<Step>(
        *frame.node,
        common::overloaded{
            [&](const RangeCheck& n) {
              return withOperand(frame, stage, n.checked, last, [&](Expr x) {
                return RangeCheck{std::move(x), n.info, n.message};
              });
            },
            [&](const RelocationOperator& n) {
              return withOperand(frame, stage, n.operand, last, [&](Expr x) {
                return RelocationOperator{n.name, n.descriptor, n.number, std::move(x)};
              });
            },
            [&](const Binary& n) { return binary(frame, stage, n, last); },
            [&](const Unary& n) {
              return withOperand(frame, stage, n.operand, last, [&](Expr x) {
                return Unary{n.op, std::move(x)};
              });
            },
            [&](const SectionOperator& n) {
              return withOperand(frame, stage, n.operand, last, [&](Expr x) {
                return SectionOperator{n.name, std::move(x)};
              });
            },
            [&](const Select& n) { return select(frame, stage, n, last); },
            [&](const QMark& n) { return qmark(frame, stage, n, last); },
            [&](const RelocationXROM& n) {
              return withOperand(frame, stage, n.operand, last, [&](Expr x) {
                return RelocationXROM{n.xrom, std::move(x)};
              });
            },
            [&](const ReduceExpr& n) {
              return withOperand(frame, stage, n.operand, last, [&](Expr x) {
                return ReduceExpr{n.function, std::move(x)};
              });
            },
            [&](const Align& n) {
              return withOperand(frame, stage, n.operand, last, [&](Expr x) {
                return Align{n.alignment, std::move(x)};
              });
            },
            [&](const auto&) { return finish(f_(*frame.node)); },
        });
  }

  // Reduces the one operand; a Bottom is the result, anything else is
  // handed to the node function in the node.
  template <typename Rebuild>
  Step withOperand(const Frame& frame, int stage, const Expr& operand, std::optional<Expr>& last,
                   Rebuild rebuild) const {
    if (stage == 0)
      return reduce(operand);
    if (last->is<Bottom>())
      return finish(std::move(*last));
    return apply(frame, same(*last, operand), [&] { return rebuild(std::move(*last)); });
  }

  Step binary(Frame& frame, int stage, const Binary& n, std::optional<Expr>& last) const {
    if (stage == 0)
      return reduce(n.left);
    if (last->is<Bottom>())
      return finish(std::move(*last));
    if (stage == 1) {
      frame.done[0] = std::move(*last);
      return reduce(n.right);
    }
    Expr& left = *frame.done[0];
    return apply(frame, same(left, n.left) && same(*last, n.right), [&] {
      return Binary{n.op, std::move(left), std::move(*last)};
    });
  }

  // Only the alternative that a value index selects is reduced.
  Step select(Frame& frame, int stage, const Select& n, std::optional<Expr>& last) const {
    if (stage == 0)
      return reduce(n.index);
    if (stage == 1) {
      if (last->is<Bottom>())
        return finish(std::move(*last));
      frame.done[0] = std::move(*last);
      if (const Value* k = frame.done[0]->get<Value>();
          k && k->value >= 0 && bits(k->value) < n.alternatives.size())
        return reduce(n.alternatives[static_cast<std::size_t>(k->value)]);
      return apply(frame, same(*frame.done[0], n.index), [&] {
        return Select{std::move(*frame.done[0]), n.alternatives};
      });
    }
    const auto chosen = static_cast<std::size_t>(frame.done[0]->get<Value>()->value);
    return apply(frame, same(*frame.done[0], n.index) && same(*last, n.alternatives[chosen]), [&] {
      std::vector<Expr> alternatives = n.alternatives;
      alternatives[chosen] = std::move(*last);
      return Select{std::move(*frame.done[0]), std::move(alternatives)};
    });
  }

  // Both branches first (either one being Bottom makes the whole that
  // Bottom), then the condition.
  Step qmark(Frame& frame, int stage, const QMark& n, std::optional<Expr>& last) const {
    switch (stage) {
    case 0: return reduce(n.thenBranch);
    case 1:
    case 2:
      if (last->is<Bottom>())
        return finish(std::move(*last));
      frame.done[static_cast<std::size_t>(stage - 1)] = std::move(*last);
      return reduce(stage == 1 ? n.elseBranch : n.condition);
    default:
      return apply(
          frame,
          same(*frame.done[0], n.thenBranch) && same(*frame.done[1], n.elseBranch) &&
              same(*last, n.condition),
          [&] {
            return QMark{std::move(*last), std::move(*frame.done[0]), std::move(*frame.done[1])};
          });
    }
  }

  const NodeFunction& f_;
};

// --- Node rules ---------------------------------------------------------------

Expr withOffset(const Reloc& r, std::uint64_t offset) {
  return Reloc{r.section, r.fragment, offset};
}

bool samePlace(const Reloc& a, const Reloc& b) {
  return a.section == b.section && a.fragment == b.fragment;
}

// a - b of two locations in one fragment.
std::int64_t distance(const Reloc& a, const Reloc& b) { return signedBits(a.offset - b.offset); }

// The constant c of a Binary (op, x, Value c) whose Op is `want`.
const Binary* withConstantRight(const Expr& e, Op want) {
  const auto* b = e.get<Binary>();
  return b && b->op.op == want && b->right.is<Value>() ? b : nullptr;
}

std::int64_t constantOf(const Binary& b) { return b.right.get<Value>()->value; }

const PlacedAddress* placedAddress(const Expr& e) {
  const auto* a = e.get<AddressValue>();
  return a ? std::get_if<PlacedAddress>(&a->address) : nullptr;
}

// The left operand is a plain value a.
Expr valueOnLeft(const Expr& node, const Binary& n, std::int64_t a) {
  const Op op = n.op.op;
  if (const Value* b = n.right.get<Value>())
    return foldBinary(n.op, a, b->value);
  if (op == Op::Add) {
    if (const Reloc* r = n.right.get<Reloc>())
      return withOffset(*r, r->offset + bits(a));
    if (a == 0)
      return n.right;
    return Binary{n.op, n.right, n.left};
  }
  if (a == 0) {
    if (op == Op::Sub)
      return chs(n.right);
    if (op == Op::And)
      return Value{0};
    if (op == Op::Or)
      return n.right;
  }
  return node;
}

// The left operand is a location.
Expr locationOnLeft(const Expr& node, const Binary& n, const Reloc& l) {
  const Op op = n.op.op;
  if (const Value* b = n.right.get<Value>()) {
    if (op == Op::Add)
      return withOffset(l, l.offset + bits(b->value));
    if (op == Op::Sub)
      return withOffset(l, l.offset - bits(b->value));
  }
  if (const Reloc* r = n.right.get<Reloc>(); r && op == Op::Sub && samePlace(l, *r))
    return Value{distance(l, *r)};
  return node;
}

// Any other left operand, with a plain value b on the right.
Expr otherOnLeft(const Expr& node, const Binary& n, std::int64_t b) {
  const Expr& l = n.left;
  switch (n.op.op) {
  case Op::Add:
    if (b == 0)
      return l;
    if (const Binary* inner = withConstantRight(l, Op::Add))
      return Binary{n.op, inner->left, Value{signedBits(bits(constantOf(*inner)) + bits(b))}};
    if (const Binary* inner = withConstantRight(l, Op::Sub))
      return Binary{n.op, inner->left, Value{signedBits(bits(b) - bits(constantOf(*inner)))}};
    return node;
  case Op::Sub:
    if (const Binary* inner = withConstantRight(l, Op::Sub)) {
      const std::uint64_t c = bits(constantOf(*inner)) + bits(b);
      if (const Value* a = inner->left.get<Value>())
        return Value{signedBits(bits(a->value) - c)};
      return Binary{esubOperator, inner->left, Value{signedBits(c)}};
    }
    if (const Binary* inner = withConstantRight(l, Op::Add)) {
      const std::uint64_t c = bits(constantOf(*inner)) - bits(b);
      if (const Value* a = inner->left.get<Value>())
        return Value{signedBits(bits(a->value) + c)};
      return Binary{eaddOperator, inner->left, Value{signedBits(c)}};
    }
    return b == 0 ? l : node;
  case Op::And:
    if (b == 0)
      return Value{0};
    if (const PlacedAddress* a = placedAddress(l))
      return foldBinary(n.op, signedBits(a->number), b);
    return node;
  case Op::Or: return b == 0 ? l : node;
  case Op::LeftShift:
  case Op::RightShift:
    if (const PlacedAddress* a = placedAddress(l))
      return foldBinary(n.op, signedBits(a->number), b);
    return node;
  default: return node;
  }
}

Expr reduceBinary(const Expr& node, const Binary& n) {
  if (const Value* a = n.left.get<Value>())
    return valueOnLeft(node, n, a->value);
  if (const Reloc* l = n.left.get<Reloc>())
    return locationOnLeft(node, n, *l);
  if (const Value* b = n.right.get<Value>())
    return otherOnLeft(node, n, b->value);
  return node;
}

// The alternative a value index selects; an index outside the alternatives
// is an error of the expression.
Expr reduceSelect(const Expr& node, const Select& n) {
  const Value* k = n.index.get<Value>();
  if (!k)
    return node;
  if (k->value < 0 || bits(k->value) >= n.alternatives.size())
    return Bottom{std::nullopt,
                  exprError("select index " + std::to_string(k->value) +
                            " is outside the alternatives 0 to " +
                            std::to_string(static_cast<std::int64_t>(n.alternatives.size()) - 1))};
  return n.alternatives[static_cast<std::size_t>(k->value)];
}

// A relocation operator over a value computes its field at once unless only
// the linker may; a failed computation leaves the operator in the tree.
Expr reduceRelocationOperator(const Expr& node, const RelocationOperator& n) {
  if (n.number != 0 || !n.operand.is<Value>() || n.descriptor->relLinkerOnly)
    return node;
  const auto v = n.descriptor->relPositionValue(noRelocationContext, n.operand, Addend{Value{0}});
  if (!v)
    return node;
  return Value{*v};
}

} // namespace

Expr reduceExpr(const NodeFunction& f, const Expr& e) { return Reducer(f)(e); }

std::optional<std::int64_t> locationDistance(const Expr& target, const Expr& addend,
                                             const Expr& place) {
  const Reloc* t = target.get<Reloc>();
  const Value* a = addend.get<Value>();
  const Reloc* p = place.get<Reloc>();
  if (t == nullptr || a == nullptr || p == nullptr || !samePlace(*t, *p))
    return std::nullopt;
  return distance(Reloc{t->section, t->fragment, t->offset + bits(a->value)}, *p);
}

Expr baseReduce(const Expr& e) {
  return visitExpr<Expr>(
      e, common::overloaded{
             [&](const RangeCheck&) { return decideRangeCheck(e); },
             [&](const Unary& n) -> Expr {
               if (const Value* a = n.operand.get<Value>())
                 return Value{n.op.fold(a->value)};
               return e;
             },
             [&](const QMark& n) -> Expr {
               if (const Value* c = n.condition.get<Value>())
                 return c->value != 0 ? n.thenBranch : n.elseBranch;
               return e;
             },
             [&](const Select& n) { return reduceSelect(e, n); },
             [&](const ReduceExpr& n) { return n.function(n.operand); },
             [&](const Align& n) -> Expr {
               if (const Reloc* r = n.operand.get<Reloc>())
                 return withOffset(*r, padDown(r->offset, n.alignment));
               return e;
             },
             [&](const RelocationOperator& n) { return reduceRelocationOperator(e, n); },
             [&](const Binary& n) { return reduceBinary(e, n); },
             [&](const auto&) { return e; },
         });
}

Expr eliminateRangeCheck(const Expr& e) {
  if (const auto* check = e.get<RangeCheck>())
    return check->checked;
  return e;
}

} // namespace vornale::translator::expr
