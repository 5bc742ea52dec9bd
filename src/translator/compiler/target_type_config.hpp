#pragma once
// What the C type model knows of one target: its data and function
// memories, the default memories, which memory or function qualifier
// governs a type, the index types of pointers, the built-in C types, a few
// sizes and qualifier sets, and the basic type sizes. A configuration is
// built once from a target's memory tables and choices and never changed.
//
// Every derived value is computed when the configuration is built. A value
// that cannot be formed is kept as a failure that is raised only when the
// value is read, so the rest of the configuration stays usable.

#include "common/base_types.hpp"
#include "common/exception.hpp"
#include "common/options/qualifier.hpp"
#include "common/options/record.hpp"
#include "common/show.hpp"
#include "translator/compiler/attribute.hpp"
#include "translator/compiler/fallible.hpp"
#include "translator/compiler/memory.hpp"
#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <algorithm>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {

// The memories of a target by their qualifier, at most one per qualifier,
// in ascending qualifier order.
template <typename A> using MemoryTable = std::map<common::options::Qualifier, Memory<A>>;

// `int`, `size_t`, `ptrdiff_t` and `intptr_t` carry a trailing underscore:
// the first is a C++ keyword, the others would hide the C++ types of those
// names inside the record.
template <typename A> struct TargetTypeConfig {
  using Qualifier = common::options::Qualifier;
  using QualTypeA = XQualType<A>;

  Qualifier defaultMemory;
  // The default memory that pointers point into.
  Fallible<Qualifier> defaultPointerMemory;
  MemoryTable<A> memories;
  Qualifier defaultFunction;
  MemoryTable<A> functionMemories;
  // Data and function memories; where both hold a qualifier, the data memory.
  MemoryTable<A> allMemories;
  // The memory or function qualifier of a pointer's target; absent for a
  // type that is no pointer.
  std::function<std::optional<Qualifier>(const QualTypeA&)> pointerTypeQualifierKey;
  // The memory qualifier of a type, else defaultMemory.
  std::function<Qualifier(const QualTypeA&)> qualifierKey;
  // The function qualifier of a function type or of a pointer to one.
  std::function<Qualifier(const QualTypeA&)> funQualifierKey;
  // The memory qualifier of a type, else defaultPointerMemory.
  std::function<Qualifier(const QualTypeA&)> memoryQualifierKey;
  // The memory qualifier of a type, else defaultMemory.
  std::function<Qualifier(const QualTypeA&)> memoryQualifierStorageKey;
  // The memory qualifier written on a type or its typedef layers, if any.
  std::function<std::optional<Qualifier>(const QualTypeA&)> explicitMemoryQualifierKey;
  // The one data memory that matches a function memory.
  std::function<Qualifier(Qualifier)> functionQualifierToDataQualifier;
  // The type with the function qualifier that the attributes name added.
  std::function<QualTypeA(const std::vector<Attribute>&, const QualTypeA&)> functionAttributeToType;
  // The index type of a pointer type; a pointee without memory qualifier
  // indexes like the default pointer memory ...
  std::function<QualTypeA(const QualTypeA&)> indexType;
  // ... or, here, like the default function memory.
  std::function<QualTypeA(const QualTypeA&)> indexTypeFunction;
  QualTypeA intType;
  // Pointer to plain char.
  QualTypeA stringType;
  // Pointer to a function returning void.
  QualTypeA voidFunType;
  XType<A> int_;
  common::BitSize boolSize;
  Fallible<QualTypeA> size_t_;
  Fallible<QualTypeA> ptrdiff_t_;
  Fallible<common::BitSize> defaultPointerSize;
  QualTypeA intptr_t_;
  common::BitSize doubleSize;
  common::BitSize longDoubleSize;
  TypeConfiguration typeConfiguration;
  QualifierSet blockedAttributes;
  // Data memories that never match a function memory.
  QualifierSet hideForCodeToData;
  // The qualifiers of all memories, less the blocked ones.
  QualifierSet usedAddressSpaceAttributes;
  // Whether pointers into two memories share their bit patterns.
  std::function<bool(Qualifier, Qualifier)> bitCompatibleQualifiers;
};

// The choice of a default memory from the options and a proposed memory.
template <typename Core>
using MemoryChoice = std::function<common::options::Qualifier(const common::options::Options<Core>&,
                                                              common::options::Qualifier)>;

// The choice that keeps the proposed memory: the first data memory is the
// default data and pointer memory, the first function memory the default
// function memory.
struct UseFirstMemory {
  template <typename Core>
  common::options::Qualifier operator()(const common::options::Options<Core>&,
                                        common::options::Qualifier proposed) const {
    return proposed;
  }
};
inline constexpr UseFirstMemory useFirstMemory{};

// The empty qualifier sets: nothing blocked, nothing hidden.
const QualifierSet& noBlockedAttributes();
const QualifierSet& noHideForCodeToData();

namespace type_detail {

// The one memory qualifier among the qualifiers; absent when there is none,
// an internal error listing them when there are several.
std::optional<common::options::Qualifier> explicitMemoryQualifier(const QualifierSet& qualifiers);

// The one function qualifier that the attributes name; absent when they name
// none, an internal error when they name several.
std::optional<common::options::Qualifier>
functionAttributeQualifier(const std::vector<Attribute>& attributes);

// The unsigned and signed kinds of `size_t` and `ptrdiff_t` of a width;
// absent when no kind has that width.
std::optional<std::pair<clang::IntegerKind, clang::IntegerKind>>
sizeTypeKinds(common::BitSize width, common::BitSize intSize);
// "size_t: no integer kind for a width of 24 bits".
std::string noIntegerKind(std::string_view field, common::BitSize width);

// `intptr_t`'s type part: wide enough for the largest pointer.
Signed intptrTypePart(common::BitSize largestPointerSize, common::BitSize intSize);

// The memory under the qualifier, or the failure text that the context
// begins: "defaultPointerMemory: no data memory Far".
template <typename A>
std::expected<Memory<A>, std::string> lookupMemory(const MemoryTable<A>& table,
                                                   common::options::Qualifier qualifier,
                                                   std::string_view context) {
  if (const auto found = table.find(qualifier); found != table.end())
    return found->second;
  std::string text(context);
  text += ' ';
  text += common::show(qualifier);
  return std::unexpected(std::move(text));
}

template <typename A> MemoryTable<A> memoryTable(const std::vector<Memory<A>>& memories) {
  MemoryTable<A> table;
  for (const auto& memory : memories)
    table.insert_or_assign(memory.memQualifier, memory);
  return table;
}

template <typename A>
common::options::Qualifier funQualifierKey(common::options::Qualifier defaultFunction,
                                           const XQualType<A>& type) {
  const XQualType<A> resolved = desugar(type);
  if (std::holds_alternative<FunType<A>>(resolved.rawTypePart))
    return pointerQualifier(acceptedFunQualifiers(), resolved.rawQualifiers)
        .value_or(defaultFunction);
  if (const auto* pointer = std::get_if<Pointer<A>>(&resolved.rawTypePart))
    return funQualifierKey(defaultFunction, *pointer->pointee);
  common::internalError("expecting function type: " + common::show(type));
}

// The index type of the memory that the pointee of a pointer type names,
// else of the default memory.
template <typename A>
XQualType<A> indexTypeOf(const MemoryTable<A>& allMemories,
                         const Fallible<Memory<A>>& defaultMemory, const A& annotation,
                         const XQualType<A>& type) {
  const auto* pointer = resolvedAs<Pointer<A>>(type);
  if (!pointer)
    common::internalError("cannot find index type for: " + common::show(type));
  std::vector<const Memory<A>*> named;
  for (const auto q : qualifiers(*pointer->pointee))
    if (const auto found = allMemories.find(q); found != allMemories.end())
      named.push_back(&found->second);
  if (named.size() > 1)
    common::internalError("multiple memory qualifiers");
  const Memory<A>& memory = named.empty() ? defaultMemory.get() : *named.front();
  return unqualAnn(memory.memIndexType.get(), annotation);
}

// A data memory matches a function memory with the same pointer size,
// index type and segment size, compared in that order.
template <typename A> bool matchesFunctionMemory(const Memory<A>& data, const Memory<A>& code) {
  return data.memPointerSize == code.memPointerSize &&
         code.memIndexType.get() == data.memIndexType.get() &&
         code.memSegmentSize == data.memSegmentSize;
}

template <typename A>
common::options::Qualifier functionQualifierToDataQualifier(const MemoryTable<A>& memories,
                                                            const MemoryTable<A>& functionMemories,
                                                            const QualifierSet& hidden,
                                                            common::options::Qualifier function) {
  const auto code = lookupMemory(functionMemories, function,
                                 "functionQualifierToDataQualifier: no function memory");
  if (!code)
    common::internalError(code.error());
  std::vector<common::options::Qualifier> candidates;
  for (const auto& [q, data] : memories)
    if (!hidden.contains(q) && matchesFunctionMemory(data, *code))
      candidates.push_back(q);
  if (candidates.size() != 1)
    common::internalError("functionQualifierToDataQualifier: " + common::show(function) +
                          " matches " + std::to_string(candidates.size()) +
                          " data memories, not one");
  return candidates.front();
}

template <typename A>
Fallible<XQualType<A>> sizeType(common::BitSize width, common::BitSize intSize, bool isSigned,
                                const A& annotation) {
  const std::string_view name = isSigned ? "ptrdiff_t" : "size_t";
  const auto kinds = sizeTypeKinds(width, intSize);
  if (!kinds)
    return Fallible<XQualType<A>>::failure(noIntegerKind(name, width));
  const auto ownName = std::optional<std::string>(name);
  const XType<A> part = isSigned ? XType<A>{Signed{width, kinds->second, ownName}}
                                 : XType<A>{Unsigned{width, kinds->first, ownName}};
  return unqualAnn(part, annotation);
}

template <typename A>
common::BitSize largestPointerSize(const std::vector<Memory<A>>& dataMemories,
                                   const std::vector<Memory<A>>& functionMemories) {
  common::BitSize largest = dataMemories.front().memPointerSize;
  for (const auto* list : {&dataMemories, &functionMemories})
    for (const auto& memory : *list)
      largest = std::max(largest, memory.memPointerSize);
  return largest;
}

} // namespace type_detail

template <typename A>
std::optional<common::options::Qualifier> explicitMemoryQualifierKey(const XQualType<A>& type) {
  return type_detail::explicitMemoryQualifier(qualifiers(type));
}

template <typename A>
XQualType<A> functionAttributeToType(const std::vector<Attribute>& attributes,
                                     const XQualType<A>& type) {
  if (const auto qualifier = type_detail::functionAttributeQualifier(attributes))
    return addQualifier(*qualifier, type);
  return type;
}

// The configuration of a target from its memory lists (neither may be
// empty: an internal error), the choices of its default memories, the
// qualifier sets, the widths of bool and size_t, the options and the
// annotation that every type it builds carries. Index types compare with
// the type equality, annotations with A's equality.
template <typename A, typename Core>
TargetTypeConfig<A> newTargetTypeConfig(
    const TypeConfiguration& typeConfiguration, const std::vector<Memory<A>>& dataMemories,
    const std::vector<Memory<A>>& functionMemories,
    const std::type_identity_t<MemoryChoice<Core>>& chooseDefaultMemory,
    const std::type_identity_t<MemoryChoice<Core>>& chooseDefaultFunction,
    const std::type_identity_t<MemoryChoice<Core>>& chooseDefaultPointerMemory,
    const QualifierSet& blockedAttributes, const QualifierSet& hideForCodeToData,
    common::BitSize boolSize,
    const std::type_identity_t<
        std::function<common::BitSize(const common::options::Options<Core>&)>>& sizeTWidth,
    const common::options::Options<Core>& options,
    std::function<bool(common::options::Qualifier, common::options::Qualifier)>
        bitCompatibleQualifiers,
    const A& annotation) {
  using common::options::Qualifier;
  using QT = XQualType<A>;
  if (dataMemories.empty())
    common::internalError("newTargetTypeConfig: no data memories");
  if (functionMemories.empty())
    common::internalError("newTargetTypeConfig: no function memories");

  auto memories = type_detail::memoryTable(dataMemories);
  auto functions = type_detail::memoryTable(functionMemories);
  auto allMemories = memories;
  allMemories.insert(functions.begin(), functions.end());

  const Qualifier defaultMemory = chooseDefaultMemory(options, dataMemories.front().memQualifier);
  const Qualifier defaultFunction =
      chooseDefaultFunction(options, functionMemories.front().memQualifier);
  // Each of these fails when the one before it failed.
  const auto defaultDataMemory =
      type_detail::lookupMemory(memories, defaultMemory, "defaultPointerMemory: no data memory");
  const std::expected<Qualifier, std::string> defaultPointerMemory =
      defaultDataMemory ? std::expected<Qualifier, std::string>(
                              chooseDefaultPointerMemory(options, defaultDataMemory->memQualifier))
                        : std::unexpected(defaultDataMemory.error());
  const std::expected<Memory<A>, std::string> pointerMemory =
      defaultPointerMemory ? type_detail::lookupMemory(memories, *defaultPointerMemory,
                                                       "default pointer memory: no data memory")
                           : std::unexpected(defaultPointerMemory.error());
  const std::expected<common::BitSize, std::string> defaultPointerSize =
      pointerMemory ? std::expected<common::BitSize, std::string>(pointerMemory->memPointerSize)
                    : std::unexpected(pointerMemory.error());
  const Fallible<Memory<A>> functionMemory = type_detail::lookupMemory(
      functions, defaultFunction, "default function memory: no function memory");

  const auto memoryQualifierKey = [pointerDefault =
                                       Fallible<Qualifier>(defaultPointerMemory)](const QT& type) {
    if (const auto written = explicitMemoryQualifierKey(type))
      return *written;
    return pointerDefault.get();
  };
  const auto funQualifierKey = [defaultFunction](const QT& type) {
    return type_detail::funQualifierKey(defaultFunction, type);
  };

  const XType<A> intPart =
      Signed{typeConfiguration.intSize, clang::IntegerKind::IntegerInt, std::nullopt};
  const XType<A> plainChar =
      Unsigned{common::BitSize{8}, clang::IntegerKind::IntegerChar_U, std::nullopt};
  const XType<A> voidFunction = FunType<A>{
      unqualAnn(XType<A>{Void{}}, annotation), {}, IsPrototyped{false}, IsVariadic{}, {}};
  const common::BitSize sizeWidth = sizeTWidth(options);

  QualifierSet used;
  for (const auto& [q, memory] : allMemories)
    if (!blockedAttributes.contains(q))
      used.insert(q);

  return TargetTypeConfig<A>{
      .defaultMemory = defaultMemory,
      .defaultPointerMemory = defaultPointerMemory,
      .memories = memories,
      .defaultFunction = defaultFunction,
      .functionMemories = functions,
      .allMemories = allMemories,
      .pointerTypeQualifierKey = [memoryQualifierKey,
                                  funQualifierKey](const QT& type) -> std::optional<Qualifier> {
        const auto* pointer = type_detail::resolvedAs<Pointer<A>>(type);
        if (!pointer)
          return std::nullopt;
        if (functionType(*pointer->pointee))
          return funQualifierKey(*pointer->pointee);
        return memoryQualifierKey(*pointer->pointee);
      },
      .qualifierKey =
          [defaultMemory](const QT& type) {
            return pointerQualifier(acceptedQualifiers(), qualifiers(type)).value_or(defaultMemory);
          },
      .funQualifierKey = funQualifierKey,
      .memoryQualifierKey = memoryQualifierKey,
      .memoryQualifierStorageKey =
          [defaultMemory](const QT& type) {
            return explicitMemoryQualifierKey(type).value_or(defaultMemory);
          },
      .explicitMemoryQualifierKey = explicitMemoryQualifierKey<A>,
      .functionQualifierToDataQualifier =
          [memories, functions, hideForCodeToData](Qualifier function) {
            return type_detail::functionQualifierToDataQualifier(memories, functions,
                                                                 hideForCodeToData, function);
          },
      .functionAttributeToType = functionAttributeToType<A>,
      .indexType =
          [allMemories, pointerMemory = Fallible<Memory<A>>(pointerMemory),
           annotation](const QT& type) {
            return type_detail::indexTypeOf(allMemories, pointerMemory, annotation, type);
          },
      .indexTypeFunction =
          [allMemories, functionMemory, annotation](const QT& type) {
            return type_detail::indexTypeOf(allMemories, functionMemory, annotation, type);
          },
      .intType = unqualAnn(intPart, annotation),
      .stringType = unqualAnn(XType<A>{Pointer<A>{unqualAnn(plainChar, annotation)}}, annotation),
      .voidFunType =
          unqualAnn(XType<A>{Pointer<A>{unqualAnn(voidFunction, annotation)}}, annotation),
      .int_ = intPart,
      .boolSize = boolSize,
      .size_t_ = type_detail::sizeType(sizeWidth, typeConfiguration.intSize, false, annotation),
      .ptrdiff_t_ = type_detail::sizeType(sizeWidth, typeConfiguration.intSize, true, annotation),
      .defaultPointerSize = defaultPointerSize,
      .intptr_t_ = unqualAnn(XType<A>{type_detail::intptrTypePart(
                                 type_detail::largestPointerSize(dataMemories, functionMemories),
                                 typeConfiguration.intSize)},
                             annotation),
      .doubleSize = options._optDoubleSize,
      .longDoubleSize = options._optLongDoubleSize,
      .typeConfiguration = typeConfiguration,
      .blockedAttributes = blockedAttributes,
      .hideForCodeToData = hideForCodeToData,
      .usedAddressSpaceAttributes = std::move(used),
      .bitCompatibleQualifiers = std::move(bitCompatibleQualifiers),
  };
}

} // namespace vornale::translator::compiler
