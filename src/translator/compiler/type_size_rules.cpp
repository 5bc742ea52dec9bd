/*
 * Works out how many bits or bytes a type takes and how it is aligned. Questions in bits go
 * through scalarSize to scalarSizeOf, which reads the size from the type, the configuration, or
 * the memory that pointerMemory picks, where the selector chooses between storage and grammar
 * size. byteSize adds arrays and records on top, and typeAlignment builds on byteSize. A missing
 * size is an internal error, except that scalarSize and typeSizeGrammarSafe report it as absent.
 */
#include "translator/compiler/type_size_rules.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_query.hpp"
#include "translator/compiler/type_show.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler {

namespace {

const Memory<NoAnnotation>& entryOf(const MemoryTable<NoAnnotation>& table,
                                    common::options::Qualifier key, std::string_view name) {
  const auto it = table.find(key);
  if (it == table.end())
    common::internalError(std::string(name) + ": no memory " + common::show(key));
  return it->second;
}

QualType pointerTo(const QualType& element) {
  return QualType{{}, Pointer<NoAnnotation>{element}, {}};
}

} // namespace

void typeSizeNotSupported(const QualType& type, std::string_view label) {
  common::internalError("typeSize not supported for: " + common::show(type) + " called from " +
                        std::string(label));
}

// The default data and function memories come from different tables, each with its own key. Their
// lambdas capture the types handle, whereas the one for the size of int captures this, because it
// runs typeSize on the finished object.
TypeSizeRules::TypeSizeRules(common::Lazy<Types> types, Alignment standardAlignment)
    : types_(types), standardAlignment_(standardAlignment), defaultMem_([types] {
        const Types& t = types.get();
        return entryOf(t.memories, t.defaultPointerMemory.get(), "defaultMem");
      }),
      defaultFun_([types] {
        const Types& t = types.get();
        return entryOf(t.functionMemories, t.defaultFunction, "defaultFun");
      }),
      intSize_([this] { return typeSize("md", types_.get().intType); }) {}

const Memory<NoAnnotation>&
TypeSizeRules::pointerMemory(const common::Lazy<Memory<NoAnnotation>>& defaultMemory,
                             const QualType& target) const {
  const QualifierSet set = qualifiers(target);
  std::vector<const Memory<NoAnnotation>*> found;
  for (const auto& [key, memory] : types_.get().allMemories)
    if (set.contains(key))
      found.push_back(&memory);
  if (found.empty())
    return defaultMemory.get();
  if (found.size() == 1)
    return *found.front();
  // Two or more matches are ambiguous: no order of preference applies, and the error lists the
  // qualifier of each memory found.
  std::vector<common::options::Qualifier> names;
  for (const auto* memory : found)
    names.push_back(memory->memQualifier);
  common::internalError("pointerSize " + common::show(std::pair{set, names}));
}

std::optional<common::BitSize> TypeSizeRules::scalarSize(Selector selector,
                                                         const QualType& type) const {
  return scalarSizeOf(selector, type, false);
}

std::optional<common::BitSize> TypeSizeRules::scalarSizeOf(Selector selector, const QualType& type,
                                                           bool throughInt) const {
  const Type& part = typePart(type);
  if (const auto* s = std::get_if<Signed>(&part))
    return s->size;
  if (const auto* u = std::get_if<Unsigned>(&part))
    return u->size;
  if (const auto* f = std::get_if<Float>(&part))
    return f->size;
  // Void counts as zero bits rather than as absent, so byteSize gives 0 for it and raises no
  // error.
  if (std::holds_alternative<Void>(part))
    return common::BitSize{0};
  if (std::holds_alternative<Bool>(part))
    return types_.get().boolSize;
  // The target's qualifiers choose the memory, not the pointer's own: for int __far* it is the Far
  // on int that counts. Function targets differ in the fallback, which is the default function
  // memory.
  const auto pointee = [&](const QualType& target) {
    const bool function = std::holds_alternative<FunType<NoAnnotation>>(typePart(target));
    return pointerMemory(function ? defaultFun_ : defaultMem_, target).*selector;
  };
  if (const auto* p = std::get_if<Pointer<NoAnnotation>>(&part))
    return pointee(*p->pointee);
  if (const auto* r = std::get_if<Reference<NoAnnotation>>(&part))
    return pointee(*r->referenced);
  // A function type gets the size that a pointer to it would have.
  if (std::holds_alternative<FunType<NoAnnotation>>(part))
    return pointerMemory(defaultFun_, type).*selector;
  // Takes the size of the configured int and ignores the enumeration's own underlying type: with a
  // 32-bit int, an enumeration over char is still 32 bits.
  if (std::holds_alternative<Enum<NoAnnotation>>(part)) {
    // An int that is itself an enumeration would send this row round for
    // ever: it has no size.
    if (throughInt)
      return std::nullopt;
    return scalarSizeOf(selector, types_.get().intType, true);
  }
  return std::nullopt;
}

common::BitSize TypeSizeRules::typeSize(std::string_view label, const QualType& type) const {
  if (const auto size = scalarSize(&Memory<NoAnnotation>::memStorageSize, type))
    return *size;
  typeSizeNotSupported(type, label);
}

// Can differ from typeSize just for pointers, references and functions, since the selector is
// applied to a memory and to nothing else.
common::BitSize TypeSizeRules::typeSizeGrammar(std::string_view label, const QualType& type) const {
  if (const auto size = scalarSize(&Memory<NoAnnotation>::memPointerSize, type))
    return *size;
  typeSizeNotSupported(type, label);
}

// Absent for a type without a scalar size, but qualifiers that name two memories still raise the
// error in pointerMemory.
std::optional<common::BitSize> TypeSizeRules::typeSizeGrammarSafe(const QualType& type) const {
  return scalarSize(&Memory<NoAnnotation>::memPointerSize, type);
}

common::StorageSize TypeSizeRules::byteSize(std::string_view label,
                                            const RecordLayouts<QualType>& layouts,
                                            const QualType& type) const {
  const Type& part = typePart(type);
  if (const auto* array = std::get_if<Array<NoAnnotation>>(&part)) {
    if (const auto* count = std::get_if<ArraySizeConst>(&array->size)) {
      // Returns before the element is looked at, so an array of zero elements has a size even when
      // its element has none.
      if (count->elementCount == 0)
        return common::StorageSize{0};
      // Nested arrays multiply on the way out: int[2][3] with a 4-byte int gives 2 * (3 * 4) = 24.
      return common::StorageSize{count->elementCount *
                                 byteSize(label, layouts, *array->element).unStorageSize};
    }
    if (std::holds_alternative<ArraySizeIncomplete>(array->size))
      return common::StorageSize{0};
    // Constant and incomplete sizes have returned by now, so this concerns variable ones. Without
    // the star, a variable size falls through to the error at the end.
    if (array->modifier == ArraySizeModifier::ArrayStar)
      return byteSize(label, layouts, pointerTo(*array->element));
  }
  if (std::holds_alternative<Struct>(part) || std::holds_alternative<Union>(part) ||
      std::holds_alternative<Class>(part)) {
    const auto it = layouts.recordLayoutMap.find(tag(type).tagIdent);
    // A record without a layout goes on to scalarSize, which has no size for it, and so ends in
    // the error.
    if (it != layouts.recordLayoutMap.end())
      return it->second.recordSize;
  }
  // Bits become bytes by integer division: 32 gives 4, and a remainder would be dropped.
  if (const auto size = scalarSize(&Memory<NoAnnotation>::memStorageSize, type))
    return common::StorageSize{static_cast<std::uint64_t>(size->unBitSize) / 8};
  typeSizeNotSupported(type, "szof " + std::string(label));
}

Alignment TypeSizeRules::typeAlignment(const RecordLayouts<QualType>& layouts,
                                       const QualType& type) const {
  const Type& part = typePart(type);
  if (std::holds_alternative<Struct>(part) || std::holds_alternative<Union>(part) ||
      std::holds_alternative<Class>(part)) {
    const auto it = layouts.recordLayoutMap.find(tag(type).tagIdent);
    if (it == layouts.recordLayoutMap.end())
      common::internalError("typeAlignment: no layout for " + common::show(type));
    // A record is aligned like its relevant field, which may be a record itself; the recursion
    // goes on until it meets a type that is not one.
    return typeAlignment(layouts, it->second.relevantField);
  }
  // Strips the array levels, because the innermost element's size decides the alignment, not the
  // size of the whole array.
  const QualType* element = &type;
  while (const auto* array = std::get_if<Array<NoAnnotation>>(&typePart(*element)))
    element = &*array->element;
  const common::StorageSize size = byteSize("cc al", layouts, *element);
  // The result is either the standard alignment or 1. With a standard of 4, a 4-byte int gives 4
  // and a 2-byte short gives 1.
  return standardAlignment_.alignTo <= size.unStorageSize ? standardAlignment_ : Alignment{1};
}

bool TypeSizeRules::acceptMulDiv(common::BitSize size) const {
  return size.unBitSize >= intSize_.get().unBitSize;
}

bool TypeSizeRules::sameBitfieldUnit(const QualType& a, const QualType& b) const {
  // Sized in a statement of its own, so that a failure for a is raised before b is looked at.
  const common::BitSize first = typeSize("sbfu", a);
  return first == typeSize("sbfu", b);
}

AddressSpaceConversionDesc TypeSizeRules::addressSpaceConversion(
    const std::function<std::optional<QualType>(const QualType&, const QualType&)>& sameMemorySpace,
    const QualType& a, const QualType& b) const {
  AddressSpaceConversionDesc desc;
  desc.mPromoteTo = sameMemorySpace(a, b);
  const common::BitSize sizeA = typeSize("asc1", a);
  desc.sameSize = sizeA == typeSize("asc2", b);
  const Types& types = types_.get();
  const auto ma = pointerTypeMemory(a).value_or(types.defaultMemory);
  const auto mb = pointerTypeMemory(b).value_or(types.defaultMemory);
  desc.sameBits = ma == mb || types.bitCompatibleQualifiers(ma, mb);
  return desc;
}

} // namespace vornale::translator::compiler
