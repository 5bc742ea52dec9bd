/*
 * Defines every enumeration in two halves: an enum class whose underlying values run 0, 1, 2 and
 * so on, and an EnumInfo specialisation further down with its names and, for some, a codes array.
 * Only the index links the halves, so enumerators, names and codes have to be in the same order.
 * Flag sets use powers of two as codes, which lets several share one integer, whereas a tag or
 * kind stands for one choice. Adding or moving an entry means editing both halves, and without a
 * codes array it also renumbers the entries after it.
 */
#pragma once
// The enumerations of the C front end's interface header, mirrored so that
// values are exchanged with it by their integer codes. Each is one table
// below: the flag enumerations and the attribute tags carry the header's own
// codes (explicitly coded); the others are numbered by position. The
// conversions, stepping, ranges and failure texts come from common/enum.hpp.
// Three flag enumerations have no text form. (Every enumeration compares
// equal and orders by position, the syntax-tree tags included.)

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::translator::clang {

// The C type qualifiers.
enum class QualifierBits : std::uint8_t { QualConst, QualRestrict, QualVolatile, QualAtomic };

// Function properties.
enum class FunctionBits : std::uint8_t {
  // The codes come from the table below, not from these positions: a variadic function with a
  // prototype carries 2 | 4 = 6.
  FunExternallyVisible,
  FunIsVariadic,
  FunHasPrototype,
  FunIsMain,
  FunIsInlined,
  // Separate from FunIsInlined, since C lets an inline definition exist without providing the
  // external definition. The two bits are 16 and 32, so both together give 48.
  FunInlineExternallyVisible
};

// Parameter properties.
enum class ParamBits : std::uint8_t { ParamIsKNRPromoted };

// Member access.
enum class FieldAccessBits : std::uint8_t { FieldAccessLValue, FieldAccessArrow };

// The parts present in an if statement.
enum class IfStmtPresent : std::uint8_t { IfStmtInit, IfStmtElse };

// The parts present in a for statement.
enum class ForStmtPresent : std::uint8_t {
  // All clauses of a C for statement may be left out, so for (;;) corresponds to the empty mask 0,
  // while for (i = 0; i < 3;) has an initialiser and a condition: 1 | 4 = 5.
  ForStmtInit,
  // A condition that declares a variable is C++ syntax; its bit, 2, is separate from the bit for
  // an ordinary condition, 4.
  ForStmtConditionVariableDeclStmt,
  ForStmtCond,
  ForStmtInc
};

// The parts present in a switch statement.
enum class SwitchStmtPresent : std::uint8_t { SwitchConditionVariableDeclStmt, SwitchInit };

// Record field properties.
enum class FieldFlags : std::uint8_t {
  FieldBitField,
  // A bit-field without a name, such as int : 3, only takes up space in the layout and cannot be
  // accessed as a member.
  FieldUnnamedBitField,
  FieldAnonymousStructUnion
};

// Initializer list properties.
enum class InitListFlag : std::uint8_t { InitListArrayFiller, InitListFieldInUnion };

// The attributes of a C declaration: memory spaces, function placement, interrupt handlers,
// sections, alignment, formats and target-system attributes.
enum class AttributeTag : std::uint8_t {
  // The one attribute with code 0. The next code is 12, so the numbers 1 to 11 name no attribute
  // here.
  AT_IgnoreMe,
  // Positions 1 to 14 map to codes 12 to 25, a fixed distance of 11: AT_Far is at position 3 and
  // has code 14.
  AT_ZPage,
  AT_Near,
  AT_Far,
  AT_Huge,
  AT_Data16,
  AT_Data20,
  AT_Data32,
  AT_Tiny,
  AT_TinyFlash,
  AT_Flash,
  AT_FarFlash,
  AT_HugeFlash,
  AT_Far24,
  AT_VRAM,
  // The second run of codes starts here: position 15 has code 100, and from this entry to the end
  // the distance is 85. The numbers 26 to 99 are unassigned in this table.
  AT_Interrupt,
  AT_InterruptVector,
  AT_InterruptARM,
  AT_Intrinsic,
  AT_Used,
  AT_NearFunc,
  AT_FarFunc,
  AT_Banked,
  AT_NonBanked,
  AT_AmigaInterrupt,
  AT_SaveDS,
  AT_Task,
  AT_KernalInterrupt,
  AT_Aligned,
  AT_Section,
  AT_BSSSection,
  AT_DataSection,
  AT_RelroSection,
  AT_RodataSection,
  AT_TextSection,
  AT_Format,
  AT_SimpleCall,
  AT_IIgs,
  AT_MacOS,
  // Position 39, code 124. An attribute inserted before it moves the position but not the code,
  // unless the codes table is edited to match.
  AT_EndAttrs
};

// The item tags of the C front end's serialised syntax tree.
enum class TopTags : std::uint8_t {
  // The position is the serialised code for this enumeration, since its table has no codes array.
  // Inserting a tag anywhere but at the end renumbers all later ones, and a tree written with the
  // other numbers would then be misread.
  TT_DefFunctionC,
  TT_Add,
  TT_ArraySubscriptExpr,
  TT_FieldAccess,
  TT_And,
  TT_Div,
  TT_Mod,
  TT_Mul,
  TT_Or,
  TT_Shl,
  TT_Shr,
  TT_Sub,
  TT_Xor,
  // Three-way comparison is not a C operator, but it holds position 13; the two-way comparisons
  // TT_LT to TT_NE follow as 14 to 19 and would shift if it were dropped.
  TT_SpaceShip,
  TT_LT,
  TT_GT,
  TT_LE,
  TT_GE,
  TT_EQ,
  TT_NE,
  // && and || evaluate the right operand only when the left one leaves the result open, so they
  // cannot be handled like the bitwise TT_And and TT_Or.
  TT_LAnd,
  TT_LOr,
  TT_Store,
  // The compound assignments are not in the order of the plain operators, so no fixed offset links
  // them: TT_Add is 1 and TT_AddAsg 26, but TT_Mul is 7 and TT_MulAsg 23.
  TT_MulAsg,
  TT_DivAsg,
  TT_ModAsg,
  TT_AddAsg,
  TT_SubAsg,
  TT_ShlAsg,
  TT_ShrAsg,
  TT_AndAsg,
  TT_XorAsg,
  TT_OrAsg,
  TT_Comma,
  TT_Cast,
  // The post forms yield the operand's old value and the pre forms the new one: with x = 4, x++
  // gives 4 and ++x gives 5.
  TT_PostInc,
  TT_PostDec,
  TT_PreInc,
  TT_PreDec,
  TT_AddrOf,
  TT_Deref,
  TT_Minus,
  // Bitwise and logical negation differ: for the int 1, ~ gives -2, which still counts as true,
  // while ! gives 0.
  TT_Not,
  TT_LNot,
  // The operand may be an expression or a type, which UETT tells apart. sizeof leaves an
  // expression operand unevaluated unless its type is a variable-length array.
  TT_SizeOf,
  TT_AlignOf,
  TT_VAArg,
  TT_QMark,
  TT_StringLiteral,
  TT_CharacterLiteral,
  TT_FloatingLiteral,
  TT_SignedIntegerLiteral,
  TT_UnsignedIntegerLiteral,
  TT_InitList,
  TT_SingleIEEE,
  TT_DoubleIEEE,
  TT_CompoundLiteralExpr,
  TT_Call,
  TT_DeclVar,
  TT_DeclVarRefPrevious,
  TT_RefVar,
  TT_DeclFunction,
  TT_RefFunction,
  TT_RefEnumConst,
  TT_Initialize,
  // Elements and members left out of an initialiser list are set as if to zero: int a[3] = {1}
  // gives 1, 0, 0.
  TT_ImplicitValueInitExpr,
  TT_VLACreate,
  TT_Return,
  TT_ReturnVoid,
  TT_NullStmt,
  TT_IfStmt,
  TT_WhileStmt,
  TT_DoStmt,
  TT_ForStmt,
  TT_SwitchStmt,
  TT_CaseStmt,
  TT_DefaultStmt,
  TT_BreakStmt,
  TT_ContinueStmt,
  TT_LabelStmt,
  TT_GotoStmt,
  TT_DeclStmt,
  TT_StartDeclStmt,
  TT_EndDeclStmt,
  TT_AsmStmt,
  TT_StartStmtBlock,
  TT_EndStmtBlock,
  TT_SetFilename,
  TT_AdvanceLine,
  TT_SetLine32,
  // The plain and the 32 forms are separate tags, 90 and 91 here and 104 and 105 for TT_Type, so a
  // switch over the tags needs a branch for both.
  TT_SetColumn,
  TT_SetColumn32,
  TT_NewBuiltinType,
  TT_NewQualType,
  TT_NewPointerQualType,
  TT_NewReferenceQualType,
  TT_FunctionType,
  // The array types differ in their bound: int a[4] has a constant one, int a[] is incomplete, and
  // int a[n] has a bound computed at run time.
  TT_ConstantArrayType,
  TT_IncompleteArrayType,
  TT_VariableArrayType,
  TT_RecordType,
  TT_RecordFields,
  TT_EnumType,
  TT_Typedef,
  TT_Type,
  TT_Type32,
  TT_AmigaLibrary,
  TT_Require,
  TT_RTAttr,
  // Position 109, the last of 110 tags. The byte-sized underlying type leaves room up to 255, and
  // a tag appended after this one leaves the earlier codes alone.
  TT_StaticAssert
};

// The kinds of type conversion the C front end distinguishes.
enum class CastKind : std::uint8_t {
  // Codes follow the position, from 0 here to 44 for the last entry. Several kinds concern classes
  // and member pointers, which C does not have, but they still take up numbers that the later
  // kinds depend on.
  BitCast,
  LValueBitCast,
  LValueToRValue,
  NoOp,
  BaseToDerived,
  DerivedToBase,
  UncheckedDerivedToBase,
  Dynamic,
  ToUnion,
  ArrayToPointerDecay,
  FunctionToPointerDecay,
  NullToPointer,
  NullToMemberPointer,
  BaseToDerivedMemberPointer,
  DerivedToBaseMemberPointer,
  MemberPointerToBoolean,
  ReinterpretMemberPointer,
  UserDefinedConversion,
  ConstructorConversion,
  IntegralToPointer,
  PointerToIntegral,
  PointerToBoolean,
  ToVoid,
  VectorSplat,
  IntegralCast,
  // Conversion to _Bool tests against zero instead of dropping high bits: 256 becomes 1, where an
  // IntegralCast to an unsigned 8-bit type would give 0.
  IntegralToBoolean,
  IntegralToFloating,
  FloatingToIntegral,
  FloatingToBoolean,
  BooleanToSignedIntegral,
  FloatingCast,
  AnyPointerToBlockPointerCast,
  FloatingRealToComplex,
  FloatingComplexToReal,
  FloatingComplexToBoolean,
  FloatingComplexCast,
  FloatingComplexToIntegralComplex,
  IntegralRealToComplex,
  IntegralComplexToReal,
  IntegralComplexToBoolean,
  IntegralComplexCast,
  IntegralComplexToFloatingComplex,
  AddressSpaceConversion,
  BuiltinFnToFnPtr,
  AddressSpaceConversionRefVar
};

// The categories of builtin C types.
enum class BuiltinTypes : std::uint8_t {
  BuiltinTypeVoid,
  BuiltinTypeBool,
  BuiltinTypeSigned,
  BuiltinTypeUnsigned,
  BuiltinTypeFloat,
  BuiltinTypeNullPtr
};

// The C integer types, each signed (even code) and unsigned (the odd code after it).
enum class IntegerKind : std::uint8_t {
  // Plain char has two entries because C leaves its signedness to the implementation; in either
  // case it is a type distinct from signed char and unsigned char.
  IntegerChar_S,
  IntegerChar_U,
  IntegerSChar,
  IntegerUChar,
  IntegerShort,
  IntegerUShort,
  IntegerInt,
  IntegerUInt,
  IntegerLong,
  IntegerULong,
  IntegerLongLong,
  IntegerULongLong,
  IntegerInt128,
  IntegerUInt128
};

// The C floating types.
enum class FloatKind : std::uint8_t {
  FloatingPointFloat,
  FloatingPointDouble,
  FloatingPointLongDouble
};

// The linkage and storage of C objects.
enum class Linkage : std::uint8_t {
  LinkageLocal,
  // A static variable inside a function has no linkage, yet it keeps its value between calls, so
  // it is neither an automatic local nor a file-scope static.
  LinkageStaticLocal,
  LinkageStatic,
  LinkageExtern,
  LinkagePublic
};

// The kinds of case label of a switch statement, after the end marker.
enum class CaseTag : std::uint8_t { EndCase, NormalCase, DefaultCase, RangeCase };

// The modifier of an array declarator.
enum class XArraySizeModifier : std::uint8_t { Normal, Static, Star };

// The keyword that introduced a record type.
enum class TagKind : std::uint8_t { TagStruct, TagUnion, TagClass, TagInterface };

// The kind of a character or string literal, by its encoding prefix.
enum class CharKind : std::uint8_t { ASCII, Wide, UTF8, UTF16, UTF32 };

// The kind of interrupt an interrupt handler serves.
enum class IntVariant : std::uint8_t { BRK, IRQ, FIQ, SWI, ABORT, UNDEF, NMI };

// Whether the operand of a size or alignment query is an expression or a type.
enum class UETT : std::uint8_t { UETT_UnaryExpr, UETT_TypeTrait };

} // namespace vornale::translator::clang

// The specialisations stand outside the translator namespace because they must be declared in a
// namespace enclosing vornale::common. Each has to be seen before EnumInfo is first instantiated
// for its type.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::QualifierBits> {
  static constexpr std::string_view typeName = "QualifierBits";
  static constexpr std::array<std::string_view, 4> names = {"QualConst", "QualRestrict",
                                                            "QualVolatile", "QualAtomic"};
  // One bit per qualifier, so a set fits in one integer: const volatile is 1 | 4 = 5. A code is
  // not the enumerator's underlying value: QualVolatile is at position 2, so a plain cast of code
  // 4 would not yield it.
  static constexpr std::array<std::int64_t, 4> codes = {1, 2, 4, 8};
  // Marks the type as having no text form, although names is still filled in; the same switch is
  // set for FunctionBits and FieldAccessBits.
  static constexpr bool textForm = false;
};

template <> struct vornale::common::EnumInfo<vornale::translator::clang::FunctionBits> {
  static constexpr std::string_view typeName = "FunctionBits";
  static constexpr std::array<std::string_view, 6> names = {
      "FunExternallyVisible",      "FunIsVariadic", "FunHasPrototype", "FunIsMain", "FunIsInlined",
      "FunInlineExternallyVisible"};
  // Each code is 1 shifted left by the position: FunIsInlined, at position 4, gives 16. All six
  // together make 63, which still fits in a byte.
  static constexpr std::array<std::int64_t, 6> codes = {1, 2, 4, 8, 16, 32};
  static constexpr bool textForm = false;
};

// A single-entry flag set, so its mask is 0 or 1. With an old K&R definition, a float argument
// arrives promoted to double and a char to int.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::ParamBits> {
  static constexpr std::string_view typeName = "ParamBits";
  static constexpr std::array<std::string_view, 1> names = {"ParamIsKNRPromoted"};
  static constexpr std::array<std::int64_t, 1> codes = {1};
};

// The arrow bit separates p->x, where the base is a pointer to be followed, from s.x, where it is
// the record itself. Together with the lvalue bit it makes 1 | 2 = 3.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::FieldAccessBits> {
  static constexpr std::string_view typeName = "FieldAccessBits";
  static constexpr std::array<std::string_view, 2> names = {"FieldAccessLValue",
                                                            "FieldAccessArrow"};
  static constexpr std::array<std::int64_t, 2> codes = {1, 2};
  static constexpr bool textForm = false;
};

// An if with an else but no initialiser has the mask 2, and a bare if has 0.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::IfStmtPresent> {
  static constexpr std::string_view typeName = "IfStmtPresent";
  static constexpr std::array<std::string_view, 2> names = {"IfStmtInit", "IfStmtElse"};
  static constexpr std::array<std::int64_t, 2> codes = {1, 2};
};

template <> struct vornale::common::EnumInfo<vornale::translator::clang::ForStmtPresent> {
  static constexpr std::string_view typeName = "ForStmtPresent";
  static constexpr std::array<std::string_view, 4> names = {
      "ForStmtInit", "ForStmtConditionVariableDeclStmt", "ForStmtCond", "ForStmtInc"};
  static constexpr std::array<std::int64_t, 4> codes = {1, 2, 4, 8};
};

// The condition-variable bit comes first here, while IfStmtPresent gives code 1 to the
// initialiser, so the masks of the two statements cannot be decoded by the same test.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::SwitchStmtPresent> {
  static constexpr std::string_view typeName = "SwitchStmtPresent";
  static constexpr std::array<std::string_view, 2> names = {"SwitchConditionVariableDeclStmt",
                                                            "SwitchInit"};
  static constexpr std::array<std::int64_t, 2> codes = {1, 2};
};

template <> struct vornale::common::EnumInfo<vornale::translator::clang::FieldFlags> {
  static constexpr std::string_view typeName = "FieldFlags";
  static constexpr std::array<std::string_view, 3> names = {"FieldBitField", "FieldUnnamedBitField",
                                                            "FieldAnonymousStructUnion"};
  // A mask has to be tested bit by bit: 3 stands for the first two properties together and is not
  // the code of any entry, so it cannot be converted as if it were one enumerator.
  static constexpr std::array<std::int64_t, 3> codes = {1, 2, 4};
};

// int a[100] = {1} lists one element and leaves 99 to be filled, the case of the filler bit. The
// union bit is a different matter, since initialising a union sets just one member.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::InitListFlag> {
  static constexpr std::string_view typeName = "InitListFlag";
  static constexpr std::array<std::string_view, 2> names = {"InitListArrayFiller",
                                                            "InitListFieldInUnion"};
  static constexpr std::array<std::int64_t, 2> codes = {1, 2};
};

template <> struct vornale::common::EnumInfo<vornale::translator::clang::AttributeTag> {
  static constexpr std::string_view typeName = "AttributeTag";
  // Listing fewer than 40 names would still compile and leave empty strings at the end, while more
  // would be rejected. A missing comma would join two neighbouring literals and shift the rest.
  static constexpr std::array<std::string_view, 40> names = {"AT_IgnoreMe",
                                                             "AT_ZPage",
                                                             "AT_Near",
                                                             "AT_Far",
                                                             "AT_Huge",
                                                             "AT_Data16",
                                                             "AT_Data20",
                                                             "AT_Data32",
                                                             "AT_Tiny",
                                                             "AT_TinyFlash",
                                                             "AT_Flash",
                                                             "AT_FarFlash",
                                                             "AT_HugeFlash",
                                                             "AT_Far24",
                                                             "AT_VRAM",
                                                             "AT_Interrupt",
                                                             "AT_InterruptVector",
                                                             "AT_InterruptARM",
                                                             "AT_Intrinsic",
                                                             "AT_Used",
                                                             "AT_NearFunc",
                                                             "AT_FarFunc",
                                                             "AT_Banked",
                                                             "AT_NonBanked",
                                                             "AT_AmigaInterrupt",
                                                             "AT_SaveDS",
                                                             "AT_Task",
                                                             "AT_KernalInterrupt",
                                                             "AT_Aligned",
                                                             "AT_Section",
                                                             "AT_BSSSection",
                                                             "AT_DataSection",
                                                             "AT_RelroSection",
                                                             "AT_RodataSection",
                                                             "AT_TextSection",
                                                             "AT_Format",
                                                             "AT_SimpleCall",
                                                             "AT_IIgs",
                                                             "AT_MacOS",
                                                             "AT_EndAttrs"};
  // Read in step with names; the row breaks do not mark the runs, as 25 opens the second row and
  // 100 follows it. AT_Section, at index 29, therefore has code 114.
  static constexpr std::array<std::int64_t, 40> codes = {
      0,   12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,
      25,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
      113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124};
};

// TT_Call is 57 and TT_IfStmt 70. A name out of place here would change the text for a tag but not
// its number, which comes from the order of the enumerators.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::TopTags> {
  static constexpr std::string_view typeName = "TopTags";
  static constexpr std::array<std::string_view, 110> names = {"TT_DefFunctionC",
                                                              "TT_Add",
                                                              "TT_ArraySubscriptExpr",
                                                              "TT_FieldAccess",
                                                              "TT_And",
                                                              "TT_Div",
                                                              "TT_Mod",
                                                              "TT_Mul",
                                                              "TT_Or",
                                                              "TT_Shl",
                                                              "TT_Shr",
                                                              "TT_Sub",
                                                              "TT_Xor",
                                                              "TT_SpaceShip",
                                                              "TT_LT",
                                                              "TT_GT",
                                                              "TT_LE",
                                                              "TT_GE",
                                                              "TT_EQ",
                                                              "TT_NE",
                                                              "TT_LAnd",
                                                              "TT_LOr",
                                                              "TT_Store",
                                                              "TT_MulAsg",
                                                              "TT_DivAsg",
                                                              "TT_ModAsg",
                                                              "TT_AddAsg",
                                                              "TT_SubAsg",
                                                              "TT_ShlAsg",
                                                              "TT_ShrAsg",
                                                              "TT_AndAsg",
                                                              "TT_XorAsg",
                                                              "TT_OrAsg",
                                                              "TT_Comma",
                                                              "TT_Cast",
                                                              "TT_PostInc",
                                                              "TT_PostDec",
                                                              "TT_PreInc",
                                                              "TT_PreDec",
                                                              "TT_AddrOf",
                                                              "TT_Deref",
                                                              "TT_Minus",
                                                              "TT_Not",
                                                              "TT_LNot",
                                                              "TT_SizeOf",
                                                              "TT_AlignOf",
                                                              "TT_VAArg",
                                                              "TT_QMark",
                                                              "TT_StringLiteral",
                                                              "TT_CharacterLiteral",
                                                              "TT_FloatingLiteral",
                                                              "TT_SignedIntegerLiteral",
                                                              "TT_UnsignedIntegerLiteral",
                                                              "TT_InitList",
                                                              "TT_SingleIEEE",
                                                              "TT_DoubleIEEE",
                                                              "TT_CompoundLiteralExpr",
                                                              "TT_Call",
                                                              "TT_DeclVar",
                                                              "TT_DeclVarRefPrevious",
                                                              "TT_RefVar",
                                                              "TT_DeclFunction",
                                                              "TT_RefFunction",
                                                              "TT_RefEnumConst",
                                                              "TT_Initialize",
                                                              "TT_ImplicitValueInitExpr",
                                                              "TT_VLACreate",
                                                              "TT_Return",
                                                              "TT_ReturnVoid",
                                                              "TT_NullStmt",
                                                              "TT_IfStmt",
                                                              "TT_WhileStmt",
                                                              "TT_DoStmt",
                                                              "TT_ForStmt",
                                                              "TT_SwitchStmt",
                                                              "TT_CaseStmt",
                                                              "TT_DefaultStmt",
                                                              "TT_BreakStmt",
                                                              "TT_ContinueStmt",
                                                              "TT_LabelStmt",
                                                              "TT_GotoStmt",
                                                              "TT_DeclStmt",
                                                              "TT_StartDeclStmt",
                                                              "TT_EndDeclStmt",
                                                              "TT_AsmStmt",
                                                              "TT_StartStmtBlock",
                                                              "TT_EndStmtBlock",
                                                              "TT_SetFilename",
                                                              "TT_AdvanceLine",
                                                              "TT_SetLine32",
                                                              "TT_SetColumn",
                                                              "TT_SetColumn32",
                                                              "TT_NewBuiltinType",
                                                              "TT_NewQualType",
                                                              "TT_NewPointerQualType",
                                                              "TT_NewReferenceQualType",
                                                              "TT_FunctionType",
                                                              "TT_ConstantArrayType",
                                                              "TT_IncompleteArrayType",
                                                              "TT_VariableArrayType",
                                                              "TT_RecordType",
                                                              "TT_RecordFields",
                                                              "TT_EnumType",
                                                              "TT_Typedef",
                                                              "TT_Type",
                                                              "TT_Type32",
                                                              "TT_AmigaLibrary",
                                                              "TT_Require",
                                                              "TT_RTAttr",
                                                              "TT_StaticAssert"};
};

template <> struct vornale::common::EnumInfo<vornale::translator::clang::CastKind> {
  static constexpr std::string_view typeName = "CastKind";
  static constexpr std::array<std::string_view, 45> names = {"BitCast",
                                                             "LValueBitCast",
                                                             "LValueToRValue",
                                                             "NoOp",
                                                             "BaseToDerived",
                                                             "DerivedToBase",
                                                             "UncheckedDerivedToBase",
                                                             "Dynamic",
                                                             "ToUnion",
                                                             "ArrayToPointerDecay",
                                                             "FunctionToPointerDecay",
                                                             "NullToPointer",
                                                             "NullToMemberPointer",
                                                             "BaseToDerivedMemberPointer",
                                                             "DerivedToBaseMemberPointer",
                                                             "MemberPointerToBoolean",
                                                             "ReinterpretMemberPointer",
                                                             "UserDefinedConversion",
                                                             "ConstructorConversion",
                                                             "IntegralToPointer",
                                                             "PointerToIntegral",
                                                             "PointerToBoolean",
                                                             "ToVoid",
                                                             "VectorSplat",
                                                             "IntegralCast",
                                                             "IntegralToBoolean",
                                                             "IntegralToFloating",
                                                             "FloatingToIntegral",
                                                             "FloatingToBoolean",
                                                             "BooleanToSignedIntegral",
                                                             "FloatingCast",
                                                             "AnyPointerToBlockPointerCast",
                                                             "FloatingRealToComplex",
                                                             "FloatingComplexToReal",
                                                             "FloatingComplexToBoolean",
                                                             "FloatingComplexCast",
                                                             "FloatingComplexToIntegralComplex",
                                                             "IntegralRealToComplex",
                                                             "IntegralComplexToReal",
                                                             "IntegralComplexToBoolean",
                                                             "IntegralComplexCast",
                                                             "IntegralComplexToFloatingComplex",
                                                             "AddressSpaceConversion",
                                                             "BuiltinFnToFnPtr",
                                                             "AddressSpaceConversionRefVar"};
};

// Integers are split only by signedness here and floating types not at all; the exact types are
// told apart by IntegerKind and FloatKind.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::BuiltinTypes> {
  static constexpr std::string_view typeName = "BuiltinTypes";
  static constexpr std::array<std::string_view, 6> names = {
      "BuiltinTypeVoid",     "BuiltinTypeBool",  "BuiltinTypeSigned",
      "BuiltinTypeUnsigned", "BuiltinTypeFloat", "BuiltinTypeNullPtr"};
};

// Setting the low bit of a code gives the unsigned partner: IntegerInt is 6 and IntegerUInt 7.
// Halving gives the same number for both, here 3. New types have to be added in pairs, signed
// first, to keep this true.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::IntegerKind> {
  static constexpr std::string_view typeName = "IntegerKind";
  static constexpr std::array<std::string_view, 14> names = {
      "IntegerChar_S",   "IntegerChar_U",    "IntegerSChar",  "IntegerUChar",  "IntegerShort",
      "IntegerUShort",   "IntegerInt",       "IntegerUInt",   "IntegerLong",   "IntegerULong",
      "IntegerLongLong", "IntegerULongLong", "IntegerInt128", "IntegerUInt128"};
};

// The positions follow C's ranking, float 0, double 1, long double 2, but C permits neighbouring
// ones to share a representation, so a higher position does not promise a wider type.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::FloatKind> {
  static constexpr std::string_view typeName = "FloatKind";
  static constexpr std::array<std::string_view, 3> names = {
      "FloatingPointFloat", "FloatingPointDouble", "FloatingPointLongDouble"};
};

template <> struct vornale::common::EnumInfo<vornale::translator::clang::Linkage> {
  static constexpr std::string_view typeName = "Linkage";
  static constexpr std::array<std::string_view, 5> names = {
      "LinkageLocal", "LinkageStaticLocal", "LinkageStatic", "LinkageExtern", "LinkagePublic"};
};

// EndCase is 0, so a list of labels can be read until a zero tag appears; the real labels are 1 to
// 3. A range label, case 1 ... 5, includes both ends and so stands for five values.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::CaseTag> {
  static constexpr std::string_view typeName = "CaseTag";
  static constexpr std::array<std::string_view, 4> names = {"EndCase", "NormalCase", "DefaultCase",
                                                            "RangeCase"};
};

// The markers occur inside the brackets of an array parameter: int a[static 4] promises at least
// four elements, and int a[*] is a variable-length array of unstated size, allowed only in a
// prototype. Normal, 0, covers brackets without such a marker.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::XArraySizeModifier> {
  static constexpr std::string_view typeName = "XArraySizeModifier";
  static constexpr std::array<std::string_view, 3> names = {"Normal", "Static", "Star"};
};

// C itself has only struct and union records, 0 and 1; the class and interface keywords come from
// other language modes.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::TagKind> {
  static constexpr std::string_view typeName = "TagKind";
  static constexpr std::array<std::string_view, 4> names = {"TagStruct", "TagUnion", "TagClass",
                                                            "TagInterface"};
};

// The matching C prefixes are none, L, u8, u and U, in this order. The kind decides the element
// type, so the same text takes different space: "ab" with its terminator is 3 bytes as UTF8, but 3
// elements of 4 bytes, 12 in all, as UTF32.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::CharKind> {
  static constexpr std::string_view typeName = "CharKind";
  static constexpr std::array<std::string_view, 5> names = {"ASCII", "Wide", "UTF8", "UTF16",
                                                            "UTF32"};
};

// The values name one kind of interrupt and cannot be combined as bits: IRQ is 1 and FIQ is 2, but
// 3 is SWI and not the two together.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::IntVariant> {
  static constexpr std::string_view typeName = "IntVariant";
  static constexpr std::array<std::string_view, 7> names = {"BRK",   "IRQ",   "FIQ", "SWI",
                                                            "ABORT", "UNDEF", "NMI"};
};

// sizeof x has an expression operand, 0, and sizeof(int) a type, 1. sizeof(x) with a variable x is
// still the expression form, because the parentheses belong to the expression.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::UETT> {
  static constexpr std::string_view typeName = "UETT";
  static constexpr std::array<std::string_view, 2> names = {"UETT_UnaryExpr", "UETT_TypeTrait"};
};
