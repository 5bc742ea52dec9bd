/*
 * Turns a description full of hooks into one record of settings and callable queries, and decides
 * along the way how 64-bit scalars and indexed addresses are treated. The hooks and options are
 * copied into shared storage that the record's closures capture, so the caller's arguments may go
 * once building is done. Type sizes come from one shared rule object, and the by-reference
 * decision feeds the hidden-return test, the variadic count and the cast view. Hooks that need the
 * finished record reach it through a weak link, which is filled in only after the record exists,
 * so nothing may read those fields during construction.
 */
#pragma once
// newCompilerConfig: the compiler configuration of a target description,
// the options and the assembler configuration. Building reads the
// description only: every value field is a first-use value and every query
// a function, so a broken part of the description fails only the fields
// that use it, when they are read. Also the by-reference and addressing
// rules the queries are made of, and the two views of a configuration that
// the tree queries and casts take.

#include "common/exception.hpp"
#include "translator/compiler/compiler_config.hpp"
#include "translator/compiler/il/cast_config.hpp"
#include "translator/compiler/il/tree/extra.hpp"
#include "translator/compiler/type_derive.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_query.hpp"
#include "translator/compiler/type_size_rules.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler {

namespace compiler_config_detail {

// Must not return: the addressing queries use the pointer they have just tested straight after
// this call. The first argument is the name of the query that was asked, for the message.
[[noreturn]] void notAPointer(std::string_view query, const QualType& type);
// Raised by the variadic count, which dereferences the function type right after the test and so
// relies on this never returning.
[[noreturn]] void notAFunctionType(const Type& type);
// Raised when no data builder is registered for a size; the caller dereferences its map iterator
// next, so control must not come back.
[[noreturn]] void noDataBuilder(common::BitSize size);
Alignment stackAlignment(const cg::StackConfiguration& stacks);
// Whether the type, typedefs resolved, is a struct, union or class.
bool isRecord(const QualType& type);
// Decides whether a 64-bit comparison is exempt from the by-reference rule or follows it.
bool isIntegral(const QualType& type);
std::vector<common::BitSize> integerSizes(const TargetTypeConfig<NoAnnotation>& types);
QualType normType(const TargetTypeConfig<NoAnnotation>& types, const QualType& type);

template <typename A> using TypedTree = il::Tree<A>;

// The by-reference rule of 64-bit scalars.
template <typename F, typename R, typename V>
PassStyle byReferenceScalar64(const TypeSizeRules& rules, const QualType& type,
                              const std::optional<TreeQT<R, V>>& tree) {
  using A = il::TreeAttribute<F, R, QualType, V>;
  // These kinds are settled before any size is asked for, because void and function types have
  // none to give. Arrays and records also leave here by value as far as this rule goes; records
  // returned from functions are picked up separately by the hidden-return test.
  const Type& part = typePart(type);
  if (std::holds_alternative<Void>(part) || std::holds_alternative<FunType<NoAnnotation>>(part) ||
      std::holds_alternative<Array<NoAnnotation>>(part) || isRecord(type))
    return PassStyle::ByValue;
  // The test is for exactly 64 bits, whatever the scalar kind: a 32-bit integer or a 128-bit value
  // gives ByValue, while a 64-bit integer, pointer or float gives ByReference unless the tree
  // exempts it.
  const bool wide = rules.typeSize("byref", type).unBitSize == 64;
  // A tree can only soften the answer for a wide type. Without one the exempt style cannot come
  // out, and callers that pass no tree rely on this when they compare with ByReference alone.
  if (tree && wide) {
    // A 64-bit result made by an integral or pointer-to-integral cast is exempt. Any other cast
    // kind fails the next test too, since the node is not a binary one, and ends as ByReference.
    if (const auto* u = std::get_if<il::Unary<A>>(&tree->node());
        u && u->label == il::NodeLabel::Cast) {
      if (const auto* kind = std::get_if<il::QTKind<QualType>>(&u->attr);
          kind && (kind->kind == clang::CastKind::IntegralCast ||
                   kind->kind == clang::CastKind::PointerToIntegral))
        return PassStyle::ExemptByReference;
    }
    // Only integral types gain from being a comparison; a 64-bit pointer or float type gets the
    // same ByReference here as it would from the last line.
    if (const auto* b = std::get_if<il::Binary<A>>(&tree->node());
        b && b->label == il::NodeLabel::Cmp && std::holds_alternative<il::QTCC<QualType>>(b->attr))
      return isIntegral(type) ? PassStyle::ExemptByReference : PassStyle::ByReference;
  }
  return wide ? PassStyle::ByReference : PassStyle::ByValue;
}

// A cast to 32 bits or fewer of an unsigned 64-bit value shifted right by
// 32 or more becomes a cast of its upper 32 bits, shifted by the rest.
template <typename F, typename R, typename V>
TreeQT<R, V> shiftRewrite(
    const TypeSizeRules& rules,
    const std::function<std::optional<QualType>(const TreeQT<R, V>&, common::BitSize)>& smallShift,
    const TreeQT<R, V>& tree) {
  using A = il::TreeAttribute<F, R, QualType, V>;
  // The pattern is matched from the outside in: cast, right shift, constant count. Every mismatch
  // hands back the tree unchanged, so callers can apply this to any node. For example, a cast to
  // 32 bits of x >> 40 becomes a cast of (upper half of x) >> 8.
  const auto* cast = std::get_if<il::Unary<A>>(&tree.node());
  if (!cast || cast->label != il::NodeLabel::Cast)
    return tree;
  const auto* castType = std::get_if<il::QTKind<QualType>>(&cast->attr);
  if (!castType)
    return tree;
  const auto* shift = std::get_if<il::Binary<A>>(&cast->child.node());
  if (!shift || shift->label != il::NodeLabel::Shr)
    return tree;
  const auto* shiftType = std::get_if<il::QT<QualType>>(&shift->attr);
  if (!shiftType)
    return tree;
  const auto* count = std::get_if<il::Leaf<A>>(&shift->right.node());
  if (!count || count->label != il::NodeLabel::LoadConst)
    return tree;
  const auto* countAttr = std::get_if<il::AttrExpr<QualType>>(&count->attr);
  if (!countAttr)
    return tree;
  // The count has to be a literal number, since it is compared with 32 and reduced by 32 below; a
  // constant that is some other expression leaves the tree alone.
  const auto* n = countAttr->value.template get<expr::Value>();
  if (!n)
    return tree;
  // The replacement shifts an unsigned 32-bit value, which fills with zeros. A signed value
  // shifted by 40 needs copies of its sign in the top 8 bits of the 32-bit result, so signed
  // operands must not be rewritten; floats are left out as well.
  const Type& w = typePart(shiftType->type);
  if (std::holds_alternative<Signed>(w) || std::holds_alternative<Float>(w))
    return tree;
  // With a count below 32 the result still needs bits of the lower half, and a target wider than
  // 32 bits is left as it was. A count of exactly 32 qualifies.
  if (rules.typeSize("bottomUp1", shiftType->type).unBitSize != 64 ||
      rules.typeSize("bottomUp2", castType->type).unBitSize > 32 || n->value < 32)
    return tree;
  // Both the extraction of the upper half and the shift that may follow carry this type, so the
  // remaining work is done in 32 bits without sign fill.
  const QualType upperType = unsignedType(changeTypeSize(shiftType->type, common::BitSize{32}));
  TreeQT<R, V> upper =
      il::Unary<A>{il::NodeLabel::CastUpper, il::QT<QualType>{upperType}, shift->left};
  // At a count of exactly 32 the upper half is already the answer and no shift is emitted. At 40
  // the shift left over is 8.
  if (n->value > 32) {
    // The shift now works on 32 bits, so the type of its count is asked for again at that size;
    // with no answer the new constant keeps the type of the old one.
    const QualType k = smallShift(shift->right, common::BitSize{32}).value_or(countAttr->type);
    TreeQT<R, V> rest = il::Leaf<A>{il::NodeLabel::LoadConst,
                                    il::AttrExpr<QualType>{k, expr::Value{n->value - 32}}};
    upper = il::Binary<A>{il::NodeLabel::Shr, il::QT<QualType>{upperType}, std::move(upper),
                          std::move(rest)};
  }
  // The outer cast keeps its own attribute, so a target narrower than 32 bits, such as 16, is
  // still truncated to as before.
  return il::Unary<A>{il::NodeLabel::Cast, cast->attr, std::move(upper)};
}

// The index size a register-indexed access hands the target: the operand
// of an integral cast when it is narrower than the pointer, else the
// index's own.
template <typename F, typename R, typename V>
common::BitSize indexSize(const TypeSizeRules& rules, common::BitSize pointer,
                          const TreeQT<R, V>& index) {
  using A = il::TreeAttribute<F, R, QualType, V>;
  // Looks through a widening of the index: with a 64-bit pointer and an index cast from 32 bits,
  // the answer is 32 rather than 64. Only one cast is peeled off, and only an integral one.
  if (const auto* u = std::get_if<il::Unary<A>>(&index.node());
      u && u->label == il::NodeLabel::Cast) {
    if (const auto* kind = std::get_if<il::QTKind<QualType>>(&u->attr);
        kind && kind->kind == clang::CastKind::IntegralCast) {
      // The comparison is strict: an operand as wide as the pointer or wider falls through, and
      // the size of the whole index expression is used.
      const common::BitSize operand = rules.typeSize("ar2", il::typeOf(il::attrOf(u->child)));
      if (operand < pointer)
        return operand;
    }
  }
  return rules.typeSize("ar3", il::typeOf(il::attrOf(index)));
}

// Call sites have to spell out the value type, because a lambda does not let the compiler deduce
// it through std::function.
template <typename V> common::Lazy<V> lazy(std::function<V()> compute) {
  return common::Lazy<V>(std::move(compute));
}

} // namespace compiler_config_detail

// The configuration of a target description. The options reach every hook
// that takes them; the description's hooks that take the configuration
// itself get the returned record, once it is read.
template <typename T>
std::shared_ptr<const CompilerConfig<T>> newCompilerConfig(
    const CompilerConfigSetup<T>& setup, const typename T::Options& options,
    const assembler::AsConfig<typename T::FrameRegister>& asConfig,
    std::function<typename ConfigTypes<T>::AsmInstr(const assembler::Directive&)> wrapper,
    std::function<std::optional<assembler::Directive>(const typename ConfigTypes<T>::AsmInstr&)>
        unwrapper,
    std::map<common::BitSize, typename ConfigTypes<T>::DataBuilder> dataBuilders,
    Alignment codeAlignment, const typename T::InstrInfoArgument& instrInfoArgument) {
  namespace d = compiler_config_detail;
  using C = ConfigTypes<T>;
  using Tree = typename C::Tree;
  using F = FunctionDecl;
  using R = typename C::TReg;
  using V = typename T::VariableIdent;
  using Config = CompilerConfig<T>;
  using Options = typename T::Options;
  using TypeConfig = typename C::TypeConfig;

  // The closures below run long after this call returns, so they capture shared copies of the
  // description and the options, not the reference parameters.
  const auto s = std::make_shared<const CompilerConfigSetup<T>>(setup);
  const auto o = std::make_shared<const Options>(options);
  const common::Lazy<TypeConfig> types(
      [s, o] { return s->setupTargetTypeConfig(*o, NoAnnotation{}); });
  const auto rules = std::make_shared<const TypeSizeRules>(types, s->setupStandardAlignment);
  const common::Lazy<typename C::RegModel> regInfo([s, o] { return s->setupRegInfo(*o); });
  // This flag picks three things together: the by-reference query, the tree rewrite and the value
  // reported in the record. They have to agree, since the rewrite belongs to the 64-bit scalar
  // rule.
  const bool byRef = s->setupByReferenceStyle.first == ByReference::StandardByReferenceScalar64;
  // A description without this hook gets a default that ignores both the tree and the size.
  const typename C::SmallShiftType smallShift =
      s->setupSmallShiftType ? *s->setupSmallShiftType
                             : typename C::SmallShiftType([](const Tree&, common::BitSize) {
                                 return defaultSmallShiftType();
                               });
  // When the rule is off every type is passed by value, so the hidden-return test below comes down
  // to whether the type is a record.
  const std::function<PassStyle(const QualType&, const std::optional<Tree>&)> byReference =
      byRef ? std::function<PassStyle(const QualType&, const std::optional<Tree>&)>(
                  [rules](const QualType& q, const std::optional<Tree>& t) {
                    return d::byReferenceScalar64<F, R, V>(*rules, q, t);
                  })
            : [](const QualType&, const std::optional<Tree>&) { return PassStyle::ByValue; };
  // Whether a result is returned through a hidden argument: records are in either style, and
  // 64-bit scalars are when the by-reference rule is on. No tree is passed, so the exemptions for
  // casts and comparisons play no part.
  const auto hidden = [byReference](const QualType& q) {
    return d::isRecord(q) || byReference(q, std::nullopt) == PassStyle::ByReference;
  };
  // Kept as a set because the index addressing query looks up a memory qualifier in it at each
  // call.
  const auto indexing = std::make_shared<const std::set<common::options::Qualifier>>(
      s->setupIndexing.second.begin(), s->setupIndexing.second.end());
  const auto builders = std::make_shared<const std::map<common::BitSize, typename C::DataBuilder>>(
      std::move(dataBuilders));
  // The record itself, which the prelude and convention hooks are given
  // once it is read; held weakly, so that the record can go.
  const auto self = std::make_shared<std::weak_ptr<const Config>>();
  const auto selfPtr = [self] {
    // The lock keeps the record alive for the length of the hook call. It fails both before the
    // link is filled in and after the last owner has let go of the record.
    auto config = self->lock();
    if (!config)
      common::internalError("newCompilerConfig: the configuration is gone");
    return config;
  };

  // Designated initializers must follow the order in which the members are declared, so a new
  // field goes in at its declared place. Everything a closure needs is captured by value.
  auto config = std::make_shared<const Config>(Config{
      .stackConfig = s->setupStackConfig,
      .cendian = asConfig.endian,
      .standardAlignment = s->setupStandardAlignment,
      .stackAlignment = d::lazy<Alignment>([s] { return d::stackAlignment(s->setupStackConfig); }),
      .stackReturnSize = s->setupStackReturnSize,
      .ccoptions = options,
      .targetTypeConfig = types,
      .acceptMulDiv = [rules](common::BitSize b) { return rules->acceptMulDiv(b); },
      .placement = d::lazy<Placement<typename C::AsmInstr>>(
          [s, o, asConfig, types] { return s->setupPlacement(*o, asConfig, types.get()); }),
      .alignType =
          [rules](const RecordInfos<QualType>& infos, const QualType& q) {
            return rules->typeAlignment(infos.recordLayouts, q);
          },
      .storageSizeOf = storageSizeOf,
      .bitSize = bitSize,
      .sizeOf =
          [rules](std::string_view label, const RecordInfos<QualType>& infos, const QualType& q) {
            return rules->byteSize(label, infos.recordLayouts, q);
          },
      .typeSize = [rules](std::string_view label,
                          const QualType& q) { return rules->typeSize(label, q); },
      .typeSizeGrammar = [rules](std::string_view label,
                                 const QualType& q) { return rules->typeSizeGrammar(label, q); },
      .typeSizeGrammarSafe = [rules](std::string_view,
                                     const QualType& q) { return rules->typeSizeGrammarSafe(q); },
      .integerSizes =
          d::lazy<std::vector<common::BitSize>>([types] { return d::integerSizes(types.get()); }),
      .normType = [types](const QualType& q) { return d::normType(types.get(), q); },
      .acceptedIntToFloat = acceptedIntToFloat,
      .sameBitfieldUnit = [rules](const QualType& a,
                                  const QualType& b) { return rules->sameBitfieldUnit(a, b); },
      .registerVariableClasses = s->setupRegisterVariableClasses,
      .registerValuePreservingSize = s->setupRegisterValuePreservingSize.size,
      .addressSpaceConversion =
          [s, types, rules](const QualType& a, const QualType& b) {
            // Reading the key forces the type configuration, so this query fails if that part of
            // the description does. The key is then copied into the callback, which adapts the
            // three-argument hook to the two types the rules compare.
            const auto key = types.get().memoryQualifierKey;
            return rules->addressSpaceConversion(
                [s, key](const QualType& x, const QualType& y) {
                  return s->setupSameMemorySpace(key, x, y);
                },
                a, b);
          },
      .sameMemorySpace =
          [s, types](const QualType& a, const QualType& b) {
            return s->setupSameMemorySpace(types.get().memoryQualifierKey, a, b);
          },
      .derefAddressSpaceConversion =
          [s, o](common::options::Qualifier q) {
            return s->setupDerefAddressSpaceConversion(*o, q);
          },
      .loadConstAsRefStaticVar =
          [s, types](const QualType& q) { return s->setupLoadConstAsRefStaticVar(types.get(), q); },
      .registerValuePreserving =
          [bound = s->setupRegisterValuePreservingSize](common::BitSize b) {
            return compiler::registerValuePreserving(bound, b);
          },
      .smallShiftType = smallShift,
      .regInfo = regInfo,
      .rcfun = [regInfo](const typename C::Body&,
                         const typename C::Key& key) { return regInfo.get()->rircfun.get()(key); },
      .bursTables = [s, o](const typename C::Body& body) { return s->setupBursTables(*o, body); },
      .functionPrelude = d::lazy<FunctionPrelude<T>>(
          [s, o, selfPtr] { return s->setupFunctionPrelude(*o, selfPtr()); }),
      .switchStrategyCost = s->setupSwitchStrategyCost,
      .expandSwitch = s->setupExpandSwitch,
      .branches = d::lazy<lowil::Branch<BranchTypesOf<T>>>(
          [s, o, types] { return s->setupBranches(*o, types.get()); }),
      .wrapper = std::move(wrapper),
      .unwrapper = std::move(unwrapper),
      .targetSymbols = s->setupTargetSymbols,
      // The function holds the record weakly: a strong hold from inside
      // the record would keep it alive for ever.
      .callingConvention = d::lazy<std::function<typename C::Convention(
          const QualType&, const std::optional<FunctionDecl>&)>>([s, o, selfPtr] {
        // The record is looked up at each call, not when this function is made. A caller that
        // keeps a copy of the function must therefore also keep the configuration alive while
        // calling it.
        return [s, o, selfPtr](const QualType& q, const std::optional<FunctionDecl>& f) {
          return s->setupCallingConvention(*o, selfPtr(), q, f);
        };
      }),
      .callingConventionUpgrade =
          [s, o](const typename C::Unit& unit, const typename C::ConfigPtr& c,
                 const std::string& path) {
            // The hook takes the options and yields a function, which is applied at once. The
            // configuration comes from the caller here, so the weak link is not needed.
            return s->setupCallingConventionUpgrade(*o)(unit, c, path);
          },
      .permanentCallFramep = permanentCallFrame(s->setupCallFrameStyle),
      .storeCallFramep = storeCallFrame(s->setupCallFrameStyle),
      .lowerOpAdr = s->setupLowerOpAdr,
      .raiseOpAdr = s->setupRaiseOpAdr,
      .dataDirectiveSize =
          [s, o, types, builders](const std::optional<QualType>& q, common::BitSize size,
                                  const std::vector<expr::Expr>& values) {
            // The plain path: one instruction holding all the values, from the builder registered
            // for exactly this size. It is a closure so that a missing builder raises an error
            // only when the default is really used.
            const auto byDefault = [&]() -> std::vector<typename C::AsmInstr> {
              const auto it = builders->find(size);
              if (it == builders->end())
                d::noDataBuilder(size);
              return {it->second(values)};
            };
            // Without a type the custom hook has nothing to decide on, so the size alone picks the
            // builder.
            if (!q)
              return byDefault();
            // Lets the custom hook borrow the standard builder of any size. Unlike the default
            // path, a size without a builder gives an empty result, leaving the hook to choose
            // what to do.
            const auto lookup =
                [builders](common::BitSize b) -> std::optional<typename C::DataBuilder> {
              const auto it = builders->find(b);
              if (it == builders->end())
                return std::nullopt;
              return it->second;
            };
            // An empty answer from the hook means the type needs no special directive, and the
            // default for the size is used.
            if (const auto custom = s->setupCustomDataDirective(*o, types.get(), *q, size, lookup))
              return (*custom)(values);
            return byDefault();
          },
      .codeAlignment = codeAlignment,
      .goInfo = d::lazy<go::GOInfo<R>>([s, o] { return s->setupGoInfo(*o); }),
      .instrInfo = d::lazy<ebk::InstrInfo<T>>([s, o, types, instrInfoArgument] {
        // The argument was captured by copy, as this runs on first read, when the caller's
        // reference may be gone.
        return s->setupInstrInfo(*o, types.get(), instrInfoArgument);
      }),
      .inlineAssembler = s->setupInlineAssembler,
      .rtAttributes =
          [s, o](const std::set<std::string>& names) { return s->setupRtAttributes(*o, names); },
      .stepper =
          [s, o](const std::vector<typename C::CodeInstr>& instructions,
                 const typename T::CpuState& state) {
            return s->setupStepper(*o, instructions, state);
          },
      .targetSpill =
          [s, o](const typename C::Reg& r, const cg::SpillLocation<typename C::Reg>& l) {
            return s->setupTargetSpill(*o)(r, l);
          },
      .spillRegAlts = [s, o](const typename C::Key& k) { return s->setupSpillRegAlts(*o)(k); },
      .nativeSize = s->setupNativeSize,
      .shrinkIntegerSize = s->setupShrinkIntSize,
      .useNegate = [s, o](common::BitSize b) { return s->setupUseNegate(*o, b); },
      .mayLoadWithWiderSizeThan = s->setupMayLoadWithWiderSizeThan,
      .acceptVolatileAsg = s->setupAcceptVolatileAsg,
      .intrinsics = d::lazy<std::map<std::string, il::Intrinsic<R>>>([s, o] {
        // Indexed by the name each intrinsic carries. If two share a name, the later one in the
        // hook's list replaces the earlier.
        std::map<std::string, il::Intrinsic<R>> byName;
        for (auto& intrinsic : s->setupIntrinsics(*o))
          byName.insert_or_assign(intrinsic._intrName, std::move(intrinsic));
        return byName;
      }),
      .byReference = byReference,
      .byReferenceBottomUp =
          byRef ? std::function<Tree(const Tree&)>([rules, smallShift](const Tree& t) {
            // Takes the same small shift hook that the record exposes, so rewritten counts get the
            // type other users of the configuration would be given. With the rule off, the
            // identity function stands here instead.
            return d::shiftRewrite<F, R, V>(*rules, smallShift, t);
          })
                : [](const Tree& t) { return t; },
      .byReferenceExtra = s->setupByReferenceStyle.second,
      .usingByReference = byRef,
      .framePointerVLA = s->setupFramePointerVLA,
      .naturalIntSize = s->setupNaturalIntSize,
      .jmpbufSize = d::lazy<common::StorageSize>([s, o] { return s->setupJmpBufSize(*o); }),
      .shortStackLimits = s->setupShortStackLimits,
      .stackFrameLimit = s->setupStackFrameLimit,
      .mBreakoutCombinator = s->setupBreakoutCombinator,
      .acceptIndexAddressing =
          [s, indexing](const QualType& q) {
            // The question is about the memory pointed to, so the type has to be a pointer and its
            // pointee's qualifiers are what count.
            const auto* pointer = std::get_if<Pointer<NoAnnotation>>(&typePart(q));
            if (!pointer)
              d::notAPointer("acceptIndexAddressing", q);
            const auto memory =
                pointerQualifier(acceptedQualifiers(), qualifiers(*pointer->pointee));
            // A pointee with a memory qualifier is judged only by membership in the set; the
            // general scales flag applies only when there is no such qualifier.
            return memory ? indexing->contains(*memory) : s->setupIndexing.first.scales;
          },
      .acceptRegisterIndexAddressing =
          [s, rules](const QualType& q, const Tree& index) {
            if (!std::holds_alternative<Pointer<NoAnnotation>>(typePart(q)))
              d::notAPointer("acceptRegisterIndexAddressing", q);
            // The hook sees two sizes, not types: that of the pointer and that of the index with a
            // widening cast looked through. A target can thus accept a 32-bit index on a 64-bit
            // pointer.
            const common::BitSize pointer = rules->typeSize("ar", q);
            return s->setupAcceptRegisterIndexAddressing(
                pointer, d::indexSize<F, R, V>(*rules, pointer, index));
          },
      .debugLocation = s->setupDebugLocation,
      .initialRegisterCFI = s->setupInitialRegisterCFI,
      .variadicWithHidden =
          [hidden](const Type& type) {
            const auto* function = std::get_if<FunType<NoAnnotation>>(&type);
            if (!function)
              d::notAFunctionType(type);
            // Works on a copy, so the function type itself is not changed. A hidden return takes
            // an argument slot ahead of the declared ones, so a count of 1 becomes 2 when the
            // result is a struct. A function that is not variadic has no count and stays that way.
            IsVariadic count = function->isVariadic;
            if (count.unIsVariadic && hidden(*function->result))
              ++*count.unIsVariadic;
            return count;
          },
      .hiddenReturn = hidden,
      .regvarBackoffTuning = s->setupRegvarBackoffTuning,
      .activeCodeModel = d::lazy<std::optional<common::options::CodeModel>>(
          [s, o]() -> std::optional<common::options::CodeModel> {
            // The hook is optional: a description without one reports no code model, while one
            // that has it is asked with the options on first read.
            if (!s->setupCodeModelFunction)
              return std::nullopt;
            return (*s->setupCodeModelFunction)(*o);
          }),
      .activeDataModel = d::lazy<std::optional<common::options::DataModel>>(
          [s, o]() -> std::optional<common::options::DataModel> {
            // Follows the same pattern as the code model: no hook means no data model, not an
            // error.
            if (!s->setupDataModelFunction)
              return std::nullopt;
            return (*s->setupDataModelFunction)(*o);
          }),
      .permittedStackGarbage = s->setupPermittedStackGarbage,
      .temporaryToGarbage = s->setupTemporaryToGarbage,
      .predefined = d::lazy<std::vector<std::string>>([s, o] { return s->setupPredefined(*o); }),
      .implementByCCall = s->setupImplementByCCall,
      .liftParameterTree = s->setupLiftParameterTree,
      .acceptDecrementCompare = s->setupAcceptDecrementCompare,
      .relocOperatorNarrow = s->setupRelocOperatorNarrow,
  });
  *self = config;
  // The weak link now points at the record, so from here on the prelude and the calling convention
  // can be read. The caller gets the only lasting strong reference.
  return config;
}

// What the tree queries read of a configuration.
template <typename T>
il::TreeQueryConfig<
    il::TreeAttribute<FunctionDecl, typename T::FrameRegister, QualType, typename T::VariableIdent>>
treeQueryConfig(const CompilerConfig<T>& config) {
  // Filled by position, so the order has to match the members of the result: type size, then
  // constant index, then register index.
  return {config.typeSize, config.acceptIndexAddressing, config.acceptRegisterIndexAddressing};
}

// What the casts read of a configuration; a type is passed by reference
// when the configuration says so for it alone.
template <typename T>
il::CastConfig<
    il::TreeAttribute<FunctionDecl, typename T::FrameRegister, QualType, typename T::VariableIdent>>
castConfig(const CompilerConfig<T>& config) {
  // Making this view reads the type configuration straight away, so a failure in that part of the
  // description shows up here and not at the first cast.
  il::CastConfig<il::TreeAttribute<FunctionDecl, typename T::FrameRegister, QualType,
                                   typename T::VariableIdent>>
      view{treeQueryConfig(config),
           config.targetTypeConfig.get(),
           config.addressSpaceConversion,
           config.derefAddressSpaceConversion,
           [byReference = config.byReference](const QualType& q) {
             // The query is captured by copy, so it does not refer back to the configuration
             // argument. With no tree given the answer depends on the type alone: a 64-bit integer
             // is by reference under the scalar rule, even where a cast node would have been
             // exempt.
             return byReference(q, std::nullopt) == PassStyle::ByReference;
           },
           config.hiddenReturn};
  return view;
}

} // namespace vornale::translator::compiler
