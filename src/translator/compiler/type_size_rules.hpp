#pragma once
// The size and alignment rules of one compiler configuration, over its type
// configuration and the target's standard alignment: scalar sizes in bits
// (pointers by the storage or the grammar size of their memory), byte
// sizes, alignments, and the queries built on them. The values they share
// (the default data and function memories, the size of int) are computed
// once, on first use; nothing is computed when the rules are made.

#include "common/base_types.hpp"
#include "common/lazy.hpp"
#include "object/alignment.hpp"
#include "translator/compiler/address_space.hpp"
#include "translator/compiler/memory.hpp"
#include "translator/compiler/target_type_config.hpp"
#include "translator/compiler/type_layout.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <functional>
#include <optional>
#include <string_view>

namespace vornale::translator::compiler {

class TypeSizeRules {
public:
  using Types = TargetTypeConfig<NoAnnotation>;
  // Which size of a pointer's memory counts.
  using Selector = common::BitSize Memory<NoAnnotation>::*;

  TypeSizeRules(common::Lazy<Types> types, Alignment standardAlignment);
  // The size of int is computed through the rules themselves: they stay
  // where they are made.
  TypeSizeRules(const TypeSizeRules&) = delete;
  TypeSizeRules& operator=(const TypeSizeRules&) = delete;

  // Absent for arrays and records, and for an enumeration when the type
  // configuration's int is itself an enumeration.
  std::optional<common::BitSize> scalarSize(Selector selector, const QualType& type) const;
  // The scalar size by storage and by grammar size; an absent one is the
  // internal error "typeSize not supported for: T called from LABEL".
  common::BitSize typeSize(std::string_view label, const QualType& type) const;
  common::BitSize typeSizeGrammar(std::string_view label, const QualType& type) const;
  std::optional<common::BitSize> typeSizeGrammarSafe(const QualType& type) const;
  common::StorageSize byteSize(std::string_view label, const RecordLayouts<QualType>& layouts,
                               const QualType& type) const;
  Alignment typeAlignment(const RecordLayouts<QualType>& layouts, const QualType& type) const;
  bool acceptMulDiv(common::BitSize size) const;
  bool sameBitfieldUnit(const QualType& a, const QualType& b) const;
  AddressSpaceConversionDesc addressSpaceConversion(
      const std::function<std::optional<QualType>(const QualType&, const QualType&)>&
          sameMemorySpace,
      const QualType& a, const QualType& b) const;

private:
  // The one memory the target's qualifiers name; the default, looked up
  // only then, when they name none.
  const Memory<NoAnnotation>& pointerMemory(const common::Lazy<Memory<NoAnnotation>>& defaultMemory,
                                            const QualType& target) const;
  std::optional<common::BitSize> scalarSizeOf(Selector selector, const QualType& type,
                                              bool throughInt) const;

  common::Lazy<Types> types_;
  Alignment standardAlignment_;
  common::Lazy<Memory<NoAnnotation>> defaultMem_;
  common::Lazy<Memory<NoAnnotation>> defaultFun_;
  common::Lazy<common::BitSize> intSize_;
};

// "typeSize not supported for: " + the type + " called from " + the label.
[[noreturn]] void typeSizeNotSupported(const QualType& type, std::string_view label);

} // namespace vornale::translator::compiler
