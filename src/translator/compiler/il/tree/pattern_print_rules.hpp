#pragma once
// The drawing rules of the tree printer: for every operator that has one,
// the node line of its node, keyed by the operator, the node's shape and the
// alternative of its annotation, the shape and alternative that the
// operator's builder makes. The two rules of a call share their key: the
// call's hidden result object chooses between them. Each line is the rule's
// name and what it shows of the annotation, every name ending in one blank
// (but "callWith"); types print as C declarators.

#include "common/floating_text.hpp"
#include "common/register_argument.hpp"
#include "common/show.hpp"
#include "common/util.hpp"
#include "translator/compiler/il/tree.hpp"
#include "translator/compiler/type_show.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il::print_detail {

// What the rules read of the caller: the position of a register, which
// orders a set of them, the text of a register, and the text of a variable.
template <typename R, typename V> struct DrawingParameters {
  std::function<std::int64_t(const R&)> position;
  std::function<std::string(const R&)> registerText;
  std::function<std::string(const V&)> variableText;
};

// The key of a rule: the operator, then the positions of the node's shape
// and of its annotation's alternative in their variants.
struct RuleKey {
  NodeLabel label;
  std::size_t shape;
  std::size_t annotation;
  friend auto operator<=>(const RuleKey&, const RuleKey&) = default;
};

template <typename Alternative, typename Variant> struct AlternativeIndex;
template <typename Alternative, typename... Ts>
struct AlternativeIndex<Alternative, std::variant<Ts...>> {
  static_assert((std::is_same_v<Alternative, Ts> || ...));
  static constexpr std::size_t value = [] {
    constexpr bool same[] = {std::is_same_v<Alternative, Ts>...};
    std::size_t i = 0;
    while (!same[i])
      ++i;
    return i;
  }();
};

// " 'text'": the text as it is, without escapes.
std::string quotedText(std::string_view text);

// "fromList [a,b]" of the register texts in the order given.
std::string registerListText(const std::vector<std::string>& registers);

template <typename F, typename R, typename T, typename V> class DrawingRules {
public:
  using Attr = TreeAttribute<F, R, T, V>;
  using Node = TreeNode<Attr>;
  using Parameters = DrawingParameters<R, V>;
  using NodeLine = std::function<std::string(const Parameters&, const Node&)>;

  // The rule with the key, or null when none has it.
  static const NodeLine* find(const RuleKey& key) {
    static const std::map<RuleKey, NodeLine> table = rows();
    const auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
  }

private:
  using Row = std::pair<const RuleKey, NodeLine>;

  static std::string typeText(const T& type) { return common::show(type); }

  // The rule of the operator on nodes of the shape annotated with the
  // alternative: line(parameters, node, annotation).
  template <template <typename> class Shape, typename Alternative, typename Line>
  static Row rule(NodeLabel label, Line line) {
    const RuleKey key{label, AlternativeIndex<Shape<Attr>, Node>::value,
                      AlternativeIndex<Alternative, Attr>::value};
    return {key, [line](const Parameters& parameters, const Node& node) {
              const auto& shaped = std::get<Shape<Attr>>(node);
              return line(parameters, shaped, std::get<Alternative>(shaped.attr));
            }};
  }

  // The name and the node's type.
  template <template <typename> class Shape>
  static Row typed(NodeLabel label, std::string_view name) {
    return rule<Shape, QT<T>>(label, [name](const Parameters&, const auto&, const QT<T>& a) {
      return std::string(name) + typeText(a.type);
    });
  }

  // The name, the node's type, then the value quoted.
  template <typename Alternative, typename Value>
  static Row quotedLeaf(NodeLabel label, std::string_view name, Value value) {
    return rule<Leaf, Alternative>(
        label, [name, value](const Parameters&, const auto&, const Alternative& a) {
          return std::string(name) + typeText(a.type) + quotedText(value(a));
        });
  }

  static Row assignment(NodeLabel label, std::string_view name) {
    return rule<Binary, QT_Asg<T>>(
        label, [name](const Parameters&, const auto&, const QT_Asg<T>& a) {
          return std::string(name) + typeText(a.type) + ", lhs: " + typeText(a.lhsType) +
                 ", calc: " + typeText(a.calcType);
        });
  }

  static Row incDec(NodeLabel label, std::string_view name) {
    return rule<Unary, AttrPostInc<T>>(
        label, [name](const Parameters&, const auto&, const AttrPostInc<T>& a) {
          return std::string(name) + typeText(a.type) + " " + common::show(a.site);
        });
  }

  // The name, the node's type, " of " and the measured type.
  static Row measure(NodeLabel label, std::string_view name) {
    return rule<UnaryOpt, QT2<T>>(label, [name](const Parameters&, const auto&, const QT2<T>& a) {
      return std::string(name) + typeText(a.type) + " of " + typeText(a.measured);
    });
  }

  // The name, the node's type, the variable and its attributes, if any,
  // joined as "a, b and c".
  static Row variable(NodeLabel label, std::string_view name) {
    return rule<Leaf, AttrVar<T, V>>(
        label, [name](const Parameters& parameters, const auto&, const AttrVar<T, V>& a) {
          std::string line =
              std::string(name) + typeText(a.type) + " " + parameters.variableText(a.var);
          if (a.attributes.empty())
            return line;
          std::vector<std::string> texts;
          for (const auto& attribute : a.attributes)
            texts.push_back(common::show(attribute));
          return line + " " + common::intercalateCommaAnd(texts);
        });
  }

  // The name, the node's type and the array's variable.
  template <template <typename> class Shape>
  static Row allocation(NodeLabel label, std::string_view name) {
    return rule<Shape, AttrVLA<T, V>>(
        label, [name](const Parameters& parameters, const auto&, const AttrVLA<T, V>& a) {
          return std::string(name) + typeText(a.type) + " " + parameters.variableText(a.var);
        });
  }

  static std::string sizesText(const AttrStackClean<R>& a) {
    return common::show(a.firstSize) + "/" + common::show(a.secondSize);
  }

  // The return registers by ascending position, whatever the set's order.
  static std::string returnRegistersText(const Parameters& parameters,
                                         const std::set<R>& registers) {
    std::vector<std::pair<std::int64_t, std::string>> byPosition;
    for (const R& r : registers)
      byPosition.emplace_back(parameters.position(r), parameters.registerText(r));
    std::ranges::stable_sort(byPosition, {}, [](const auto& entry) { return entry.first; });
    std::vector<std::string> texts;
    for (auto& entry : byPosition)
      texts.push_back(std::move(entry.second));
    return registerListText(texts);
  }

  static std::map<RuleKey, NodeLine> rows() {
    using L = NodeLabel;
    const auto floating = [](const auto& a) { return common::floatingText(a.value); };
    const auto address = [](const auto& a) { return common::show(a.address._address); };
    return {
        // Loads, initialisers, references, dereferences and the store.
        quotedLeaf<AttrExpr<T>>(L::LoadConst, "loadConst ",
                                [](const AttrExpr<T>& a) { return common::show(a.value); }),
        quotedLeaf<AttrFloat<T>>(L::LoadFloat, "loadFloat ", floating),
        quotedLeaf<AttrDouble<T>>(L::LoadDouble, "loadDouble ", floating),
        quotedLeaf<AttrAddress<T>>(L::LoadAddress, "loadAddress ", address),
        quotedLeaf<AttrAddressField<T>>(L::LoadAddress, "loadAddressField ", address),
        rule<Leaf, AttrRegister<R, T>>(
            L::LoadRegister,
            [](const Parameters& parameters, const auto&, const AttrRegister<R, T>& a) {
              std::string line =
                  "loadRegister " + typeText(a.type) + " " + parameters.registerText(a.reg.treg);
              if (a.reg.suffix)
                common::showRegisterSuffix(line, *a.reg.suffix);
              return line;
            }),
        typed<Leaf>(L::LoadCFA, "loadCFA "),
        rule<Leaf, AttrInitString<T>>(
            L::InitString,
            [](const Parameters&, const auto&, const AttrInitString<T>& a) {
              return "initString " + std::string(common::enumName(a.kind)) +
                     quotedText(common::show(a.elements));
            }),
        rule<UnaryList, QTMI<T>>(L::InitList,
                                 [](const Parameters&, const auto&, const QTMI<T>& a) {
                                   return "initList " + typeText(a.type) +
                                          " idx: " + common::show(a.index);
                                 }),
        typed<Unary>(L::CompoundLiteralExpr, "compoundLiteralExpr "),
        typed<Leaf>(L::ImplicitValueInitExpr, "imlicitValueInitExpr "),
        variable(L::RefVar, "refVar "),
        variable(L::RefParamAfter, "refParamAfter "),
        quotedLeaf<AttrFunDecl<F, T>>(
            L::RefFun, "refFun ", [](const AttrFunDecl<F, T>& a) { return a.function._funName; }),
        quotedLeaf<AttrEnumConst<T>>(L::RefEnumConst, "refEnumConst ",
                                     [](const AttrEnumConst<T>& a) { return a.constant.name; }),
        typed<Unary>(L::LDeref, "lderef "),
        typed<Unary>(L::Deref, "deref "),
        typed<Binary>(L::Store, "store "),

        // Calls, intrinsics, casts and the C operators of one or two operands.
        rule<BinaryList, QTHidden<T>>(L::Call,
                                      [](const Parameters&, const auto&, const QTHidden<T>& a) {
                                        if (const auto* hidden = std::get_if<HasHidden>(&a.hidden))
                                          return "callWith" +
                                                 std::string(common::enumName(hidden->variant)) +
                                                 " " + typeText(a.type);
                                        return "call " + typeText(a.type);
                                      }),
        rule<UnaryList, QTIntrinsic<T>>(
            L::CallIntrinsic,
            [](const Parameters&, const auto&, const QTIntrinsic<T>& a) {
              return "intrinsic " + typeText(a.type) + " " + std::string(common::enumName(a.code));
            }),
        rule<Unary, QTKind<T>>(L::Cast,
                               [](const Parameters&, const auto&, const QTKind<T>& a) {
                                 return "cast " + typeText(a.type) + " " +
                                        std::string(common::enumName(a.kind));
                               }),
        typed<Unary>(L::CastUpper, "castUpper "),
        typed<Unary>(L::LNot, "lnot "),
        typed<Unary>(L::Not, "not "),
        typed<Unary>(L::Neg, "neg "),
        typed<Binary>(L::Add, "add "),
        typed<Binary>(L::Sub, "sub "),
        typed<Binary>(L::Mul, "mul "),
        typed<Binary>(L::Div, "div "),
        typed<Binary>(L::Mod, "mod "),
        typed<Binary>(L::Shl, "shl "),
        typed<Binary>(L::Shr, "shr "),
        rule<Binary, QTCC<T>>(L::Cmp,
                              [](const Parameters&, const auto&, const QTCC<T>& a) {
                                return "compare " + common::show(a.comparison) + " " +
                                       typeText(a.type);
                              }),
        typed<Binary>(L::And, "and "),
        typed<Binary>(L::Xor, "xor "),
        typed<Binary>(L::Or, "or "),

        // Pointer arithmetic, the logical operators and the comma; the
        // narrowed type of a pointer addition comes before its own.
        rule<Binary, QTAddPtrAnn<T>>(L::AddPtr,
                                     [](const Parameters&, const auto&, const QTAddPtrAnn<T>& a) {
                                       std::string line = "addptr ";
                                       if (a.note)
                                         line += common::show(*a.note) + " ";
                                       return line + typeText(a.type);
                                     }),
        typed<Binary>(L::SubPtr, "subptr "),
        typed<Binary>(L::DiffPtr, "diffptr "),
        typed<Binary>(L::LAnd, "&& "),
        typed<Binary>(L::LOr, "|| "),
        typed<Binary>(L::Comma, "comma "),

        assignment(L::AddAsg, "addAsg "),
        assignment(L::AndAsg, "andAsg "),
        assignment(L::DivAsg, "divAsg "),
        assignment(L::MulAsg, "mulAsg "),
        assignment(L::OrAsg, "orAsg "),
        assignment(L::ModAsg, "modAsg "),
        assignment(L::ShlAsg, "shlAsg "),
        assignment(L::ShrAsg, "shrAsg "),
        assignment(L::SubAsg, "subAsg "),
        assignment(L::AddPtrAsg, "addPtrAsg "),
        assignment(L::SubPtrAsg, "subPtrAsg "),
        assignment(L::XorAsg, "xorAsg "),

        // Increments and decrements with their sites, and the by-reference
        // operators.
        incDec(L::PreInc, "preInc "),
        incDec(L::PreDec, "preDec "),
        incDec(L::PostInc, "postInc "),
        incDec(L::PostDec, "postDec "),
        rule<Binary, AttrCmpPostInc<T>>(
            L::CmpPreDec,
            [](const Parameters&, const auto&, const AttrCmpPostInc<T>& a) {
              return "cmpPreDec " + typeText(a.type) + " " + common::show(a.comparison) + " " +
                     common::show(a.site);
            }),
        typed<Binary>(L::ByRef, "byRef "),
        typed<Unary>(L::ByRefCond, "byRefCond "),
        typed<Unary>(L::ByRefValue, "byRefValue "),

        // Field access, ?:, sizeof, alignof and va_arg.
        rule<Unary, QTInt<T>>(L::FieldAccess,
                              [](const Parameters&, const auto&, const QTInt<T>& a) {
                                return "fieldAccess " + typeText(a.type) + " index " +
                                       std::to_string(a.field) + " extracted " +
                                       (a.extracted ? "True" : "False");
                              }),
        typed<Ternary>(L::QMark, "qmark "),
        measure(L::SizeOf, "sizeOf "),
        measure(L::AlignOf, "alignOf "),
        typed<Unary>(L::VAArg, "va_arg "),

        // Moves, jumps, value tables, variable-length arrays, the dummy
        // node, the stack clean-up points and inline assembly, whose
        // assembly text is never drawn.
        typed<Unary>(L::DescendTop, "descendTop "),
        typed<Binary>(L::MoveLong, "moveLong "),
        typed<Binary>(L::MovePart, "movePart "),
        typed<Binary>(L::JumpTo, "jumpTo "),
        typed<Unary>(L::ValueTable, "valueTable "),
        allocation<UnaryList>(L::AllocVLA0, "allocVLA0 "),
        rule<Leaf, AttrVLAs<T, V>>(
            L::DropVLA0,
            [](const Parameters& parameters, const auto&, const AttrVLAs<T, V>& a) {
              std::string line = "dropVLA0 " + typeText(a.type) + " ";
              for (const V& var : a.vars)
                line += parameters.variableText(var);
              return line;
            }),
        allocation<Unary>(L::AllocVLA, "allocVLA "),
        typed<Unary>(L::DropVLA, "dropVLA "),
        typed<Binary>(L::ScaleVLA, "scaleVLA "),
        typed<Leaf>(L::DummyNode, "dummyNode "),
        rule<Leaf, AttrStackClean<R>>(
            L::StackCleanupSoft,
            [](const Parameters&, const auto&, const AttrStackClean<R>& a) {
              return "stackCleanSoftPoint " + sizesText(a);
            }),
        rule<Leaf, AttrStackClean<R>>(
            L::StackCleanupAll,
            [](const Parameters& parameters, const auto&, const AttrStackClean<R>& a) {
              return "stackCleanAllPoint " + sizesText(a) +
                     " returnRegisters: " + returnRegistersText(parameters, a.registers);
            }),
        rule<Assembly, AttrAssembly<T>>(
            L::InlineAssembly,
            [](const Parameters&, const auto& node, const AttrAssembly<T>& a) {
              return "inlineAssembly " + typeText(a.type) + (node.flag ? " True" : " False");
            }),
    };
  }
};

} // namespace vornale::translator::compiler::il::print_detail
