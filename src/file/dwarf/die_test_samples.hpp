/*
 * Supplies fixtures for exercising entry encoders and decoders in memory. Builder collects the
 * written bytes, and runBuilder gives each action a new Builder so that the result depends on that
 * action alone. exprWithRef and callFrameCfa make the two small expressions that everyKind spreads
 * over its entries. The caller's ref function decides what every reference holds, so one list
 * serves whichever reference type R the caller picks.
 */
#pragma once
// Test helpers: one entry of every kind with every written field present and
// holding a value its attribute's form accepts, references given as the
// numbers the caller chooses. Failing comparisons of entries print their
// alternative and value.

#include "common/shared_variant_printing.hpp"
#include "common/symbol.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/expression.hpp"
#include "file/dwarf/put_state.hpp"
#include "object/relocation.hpp"

#include <vector>

namespace vornale::file::dwarf::test_samples {

// A section builder that writes words in one byte order and writes an
// address field as the 32-bit offset it names.
struct Builder {
  using AddressSymbol = translator::RelDebugSection;
  // Holds only what was written to this builder; putSize measures on a separate one and leaves it
  // untouched.
  common::Bytes out;
  WordWriters words = wordWriters(translator::clang::Endian::LittleEndian);
  // Reported by addressStorageSize. It equals the four bytes that putAddress writes, and the two
  // have to change together.
  std::uint64_t addressSize = 4;
  // Symbols in the order their addresses were written. runBuilder returns the bytes alone, so
  // these are dropped with its builder.
  std::vector<AddressSymbol> relocations;
  void putWord8(std::uint8_t b) { out += static_cast<char>(b); }
  void putWord16(std::uint16_t v) { out += words.word16(v); }
  void putWord32(std::uint32_t v) { out += words.word32(v); }
  void putWord64(std::uint64_t v) { out += words.word64(v); }
  void putLazyByteString(std::string_view b) { out += b; }
  common::StorageSize addressStorageSize() const { return {addressSize}; }
  // Measures by really writing: the computation runs on a probe with the same byte order and
  // address size but no bytes yet, so one that writes a single 32-bit word gives 4. Whatever it
  // changes outside the probe stays changed.
  template <typename F> std::uint64_t putSize(F&& computation) const {
    Builder probe{{}, words, addressSize, {}};
    std::forward<F>(computation)(probe);
    return probe.out.size();
  }
  void putAddress(const AddressSymbol& s) {
    relocations.push_back(s);
    putWord32(static_cast<std::uint32_t>(s.offset));
  }
};

// The bytes an action writes on a fresh little-endian builder.
inline common::Bytes runBuilder(const std::function<void(Builder&)>& action) {
  Builder b;
  action(b);
  return b.out;
}

// An expression that refers to the entry: DW_OP_call4 of it, then
// DW_OP_call_frame_cfa.
template <typename R> XDwarfExpr<R> exprWithRef(R ref) {
  // Six bytes once written: an opcode, a four-byte offset and a second opcode. The operand's width
  // is fixed, so the expression's length does not depend on where the referenced entry lands.
  return DwarfExpr<R>(
      {op<R>(OpKind::DW_OP_call4, OpRef<R>{ref}), op<R>(OpKind::DW_OP_call_frame_cfa)});
}
template <typename R> XDwarfExpr<R> callFrameCfa() {
  return DwarfExpr<R>({op<R>(OpKind::DW_OP_call_frame_cfa)});
}

// Every kind but DIE_NoDIE, in the order of the kinds; ref(i) gives the i-th
// reference (i from 0 to 15).
template <typename R, typename F> std::vector<XDIE<R>> everyKind(F ref) {
  using common::options::CodeModel;
  using common::options::DataModel;
  using common::options::Qualifier;
  using common::options::Target;
  // Comes first in the result, so a caller can use element 0 as the root and the 26 entries after
  // it as children.
  DIE_CompileUnit<R> cu{};
  cu._cu_addr_base = 8;
  cu._cu_comp_dir = "/src";
  cu._cu_language = DW_LANG(DW_LANG::DW_LANG_RPN);
  cu._cu_name = "a.s";
  cu._cu_producer = "gorvel";
  cu._cu_rnglists_base = 12;
  cu._cu_loclists_base = 16;
  cu._cu_segment = callFrameCfa<R>();
  cu._cu_use_UTF8 = true;
  // Shared by the subrange and the generic subrange below, so ref(9), ref(0) and ref(1) each turn
  // up in both entries, and ref(1) in the pointer type as well.
  Subrange<R> sub{"i",
                  ref(9),
                  16,
                  2,
                  true,
                  16,
                  2,
                  DW_Value<R>{DW_Value_Expr<R>{exprWithRef<R>(ref(0))}},
                  DW_Value<R>{DW_Value_Expr<R>{callFrameCfa<R>()}},
                  DW_Value<R>{DW_Value_Expr<R>{exprWithRef<R>(ref(1))}}};
  // Most initializers are positional. Adding or moving a member in one of these types shifts the
  // values after it, so the lists have to follow the member order of the types.
  return {
      cu,
      DIE_InfoRoot{DW_LANG(DW_LANG::DW_LANG_ASSEMBLY)},
      DIE_FragmentLineProgram{std::vector<std::uint64_t>{1, 0x1234}},
      DIE_Fragments{},
      DIE_Fragment{elf::SectionIndexNumber{3}, 4, 2, true, false, true, Qualifier::Far},
      DIE_RTAttributes{std::vector<RTAttr>{{common::intern("a"), "b"}}},
      DIE_FormattersUsed{FormattersUsed{{"printf", translator::Formatter::PrintFloat}}},
      DIE_OptionSettings{DataModel::DataModelLarge, CodeModel::CodeModelCompact, "nut",
                         Target::TargetOS9,
                         std::vector<Qualifier>{Qualifier::Near, Qualifier::Far}},
      DIE_Requires{std::vector<std::string>{"a", "bc"}},
      DIE_BaseType{"int", TypeEncoding(TypeEncoding::DW_ATE_signed), Endian::BigEndian, 2, 16},
      DIE_PointerType<R>{"p", ref(1), 1, 2, 16},
      DIE_ReferenceType<R>{"r", ref(2), 1, 2, 16},
      DIE_UnspecifiedType{"void"},
      DIE_ModifierType<R>{Qualifier::Atomic, "q", ref(3)},
      DIE_SubroutineType<R>{"s", ref(4), true},
      DIE_UnspecifiedParameters{},
      DIE_Typedef<R>{"t", ref(5)},
      DIE_ArrayType<R>{"a", ArrayOrdering(ArrayOrdering::DW_ORD_col_major), ref(6), 8, 1, 64, 8,
                       std::nullopt, std::nullopt, std::nullopt},
      DIE_SubrangeType<R>{sub},
      DIE_GenericSubrange<R>{sub, DW_Value<R>{DW_Value_Expr<R>{callFrameCfa<R>()}}},
      DIE_EnumerationType<R>{"e", ref(7), 8, 1, true, 8, 1},
      DIE_Enumerator<R>{"E1", DW_Value<R>{DW_Value_Int{-1}}},
      DIE_Record<R>{RecordKind::UnionKind, "u", false, 32, 4, true, ref(8),
                    CallingConvention(CallingConvention::DW_CC_pass_by_value)},
      DIE_Member<R>{"m", ref(10), Accessibility(Accessibility::DW_ACCESS_private), true, 4, 32, 2,
                    16},
      DIE_Variable<R>{VariableKind::ConstantKind, "v", ref(11), true, false,
                      VariableLocation<R>{LocationExpr<R>{exprWithRef<R>(ref(12))}},
                      callFrameCfa<R>(), AddressClass::fromCode(0), ref(13), false, true,
                      DW_Value<R>{DW_Value_Expr<R>{callFrameCfa<R>()}},
                      DW_Value<R>{DW_Value_Expr<R>{callFrameCfa<R>()}}, Endian::PDPEndian, true,
                      "_v"},
      DIE_SubProgram<R>{"f", ref(14), true, false,
                        CallingConvention(CallingConvention::DW_CC_normal), true, false,
                        callFrameCfa<R>(), callFrameCfa<R>(), exprWithRef<R>(ref(15))},
      DIE_LexicalBlock<R>{"b", std::nullopt, std::nullopt, std::nullopt, RangeListIndex{3},
                          callFrameCfa<R>()},
  };
}

} // namespace vornale::file::dwarf::test_samples
