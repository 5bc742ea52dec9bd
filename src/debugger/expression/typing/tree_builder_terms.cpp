/*
 * Builds the leaves of typed expression trees: literals, symbols, registers and values from the
 * history. A term that can fail gives its message as the error of the result, and the others
 * return a tree directly. A symbol is sought in the debug information first and then in the symbol
 * table, and entryTree tells by an empty result when to go on to the second. An integer literal
 * gets its type from an ordered list of candidates. registerSubscript works on a leaf of the form
 * registerTerm makes and replaces it by one that names a single element.
 */
#include "debugger/expression/typing/tree_builder_terms.hpp"

#include "common/coercion.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"
#include "object/nut/instruction.hpp"
#include "object/symbol.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable/ref_ident.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <cstdint>
#include <expected>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::expression {

namespace {

namespace c = translator::compiler;
namespace dwarf = file::dwarf;
namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using common::BitSize;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;
using translator::target::nut::Reg;
using A = ExpressionAttribute;

// The form in which integer constants of this file enter a tree; registerSubscript looks for this
// same plain value when it reads an index back.
translator::expr::Expr plainValue(std::int64_t n) {
  return translator::expr::Expr(translator::expr::Value{n});
}

// The literals' own types, shared by every run.
const DQT& floatType() {
  // Built at the first call and kept, so the reference stays valid and no order among static
  // initialisers matters.
  static const DQT type = mkdqt(c::Float{BitSize{32}, FloatKind::FloatingPointFloat, std::nullopt});
  return type;
}
const DQT& doubleType() {
  static const DQT type =
      mkdqt(c::Float{BitSize{64}, FloatKind::FloatingPointDouble, std::nullopt});
  return type;
}
// A long double has the width of a double here.
const DQT& longDoubleType() {
  // Equal in width to double but of its own kind, so the two remain different types.
  static const DQT type =
      mkdqt(c::Float{BitSize{64}, FloatKind::FloatingPointLongDouble, std::nullopt});
  return type;
}

// One type a literal may take, with its signedness.
struct LiteralCandidate {
  // Points into the type system given to literalCandidates, which must outlive the candidate.
  const DQT* type;
  bool isSigned;
};

// Whether a type of `width` bits holds the unsigned value.
bool holds(std::uint64_t value, std::int64_t width, bool isSigned) {
  // A signed type gives one bit to the sign: with 16 bits 32767 fits and 32768 does not. The test
  // for 64 must come before the shift, as shifting a 64-bit number by 64 is undefined.
  const std::int64_t valueBits = isSigned ? width - 1 : width;
  return valueBits >= 64 || value < (std::uint64_t{1} << valueBits);
}

// The types C tries, in order, for an integer literal with this suffix,
// written in decimal or not. A decimal literal too large for every signed
// type is unsigned long long, as C compilers take it.
std::vector<LiteralCandidate> literalCandidates(const TypeSystem& types,
                                                const TermLitInt& literal) {
  const bool isUnsigned = literal.suffix && literal.suffix->_unsigned;
  const std::int64_t asked = literal.suffix && literal.suffix->_size ? *literal.suffix->_size : 0;
  // The order carries meaning twice: the first type that fits wins, and each rank takes two
  // neighbouring places, so that the loop can start at 2 * lowest. A suffix that asks for 32 bits
  // starts at long, one that asks for 64 at long long.
  const LiteralCandidate all[] = {{&types.int_, true},     {&types.uint, false},
                                  {&types.long_, true},    {&types.ulong, false},
                                  {&types.longlong, true}, {&types.ulonglong, false}};
  // The ranks the suffix admits: int from 0, long from 1, long long from 2.
  const std::size_t lowest = asked == 0 ? 0 : asked <= 32 ? 1 : 2;
  std::vector<LiteralCandidate> candidates;
  for (std::size_t i = 2 * lowest; i < std::size(all); ++i) {
    const bool isSigned = all[i].isSigned;
    // An unsigned suffix drops the signed types; without one, a decimal literal drops the unsigned
    // types and any other literal keeps both. With a 16-bit int and a 32-bit long, 40000 is thus a
    // long, but 0x9C40, the same number, an unsigned int.
    if (isUnsigned ? isSigned : !isSigned && literal.decimal)
      continue;
    candidates.push_back(all[i]);
  }
  // Appended last, so that it is taken only after every signed candidate has failed.
  if (literal.decimal && !isUnsigned)
    candidates.push_back({&types.ulonglong, false});
  return candidates;
}

// The first of the literal's candidates that holds its value.
std::expected<DQT, std::string>
integerLiteralType(const TypeSystem& types, const TypeLookup& lookup, const TermLitInt& literal) {
  // Read as unsigned, so that a literal of 2^63 or more, negative in the signed field, is compared
  // by its true size.
  const std::uint64_t value = common::toUnsigned(literal.value);
  if (!literal.tooLarge)
    for (const LiteralCandidate& candidate : literalCandidates(types, literal))
      if (holds(value, lookup.typeSize(*candidate.type), candidate.isSigned))
        return *candidate.type;
  // Reached when the literal is marked too large or no candidate holds it. Every candidate list
  // ends in unsigned long long, so with 64 bits for that type only the mark leads here.
  return std::unexpected(std::string("integer constant is too large for its type"));
}

std::string registerName(Reg reg) {
  return "$" + std::string(translator::target::nut::regText(reg));
}

// An enumerator's constant: a signed value as it is, an unsigned one as the
// same 64 bits; 0 when it has none or of another form.
std::int64_t enumeratorValue(const dwarf::DIE_Enumerator<dwarf::RefDIE>& enumerator) {
  if (!enumerator._enumerator_const_value)
    return 0;
  if (const auto* value = std::get_if<dwarf::DW_Value_Int>(&*enumerator._enumerator_const_value))
    return value->value;
  // An unsigned constant with all 64 bits set comes back as -1; the enumeration's type, attached
  // by the caller, says how to read it.
  if (const auto* value = std::get_if<dwarf::DW_Value_UInt>(&*enumerator._enumerator_const_value))
    return static_cast<std::int64_t>(value->value);
  return 0;
}

// The leaf of what the debug information's entry for the name is; nothing
// when the entry gives no leaf (no type, an enumerator outside exactly one
// enumeration), so that the symbol table is asked.
std::optional<TreeResult> entryTree(const kernel::ProgramDebugInfo& info,
                                    const kernel::FoundObject& found, const common::Symbol& name) {
  using Result = std::optional<TreeResult>;
  // The result has two layers: an empty optional sends symbolTerm on to the symbol table, while an
  // error inside it ends the search. The node is kept beside the entry because an enumerator's
  // type is found from its place in the graph.
  const auto& [node, entry] = found.ndie;
  return std::visit(common::overloaded{
                        [&](const dwarf::DIE_SubProgram<dwarf::RefDIE>& function) -> Result {
                          if (!function._sub_program_type)
                            return std::nullopt;
                          const DQT type = kernel::dqtFromRef(info, *function._sub_program_type);
                          const auto symbol = info._symbolAddress(name);
                          // An error and not an empty result, since the symbol table has just been
                          // asked for this address.
                          if (!symbol)
                            return TreeResult(std::unexpected("function symbol have no value: " +
                                                              translator::showSymbol(name)));
                          return TreeResult(pattern::LoadAddress<A>(type, symbol->address));
                        },
                        [&](const dwarf::DIE_Variable<dwarf::RefDIE>& variable) -> Result {
                          if (!variable._variable_type)
                            return std::nullopt;
                          const DQT type = kernel::dqtFromRef(info, *variable._variable_type);
                          // A variable is the Deref of a reference typed as pointer to it. This
                          // makes it an lvalue whose address can be recovered by removing the
                          // Deref, as subscripting an array does.
                          return TreeResult(pattern::Deref(
                              type, pattern::RefVar<A>(pdqt(type), il::noRefIdent, found, {})));
                        },
                        [&](const dwarf::DIE_Enumerator<dwarf::RefDIE>& enumerator) -> Result {
                          const auto type = declaringEnumerationType(info, node);
                          if (!type)
                            return std::nullopt;
                          return TreeResult(pattern::LoadConst<A>(
                              *type, plainValue(enumeratorValue(enumerator))));
                        },
                        [](const auto&) -> Result { return std::nullopt; },
                    },
                    entry);
}

} // namespace

std::optional<DQT> declaringEnumerationType(const kernel::ProgramDebugInfo& info,
                                            common::Node enumerator) {
  const auto parents = dwarf::parentDIEsTo(enumerator, *info._dies);
  // The count is tested first, so front() is not called on an empty list. Two parents are refused
  // like none, as neither could be preferred.
  if (parents.size() != 1 ||
      !std::holds_alternative<dwarf::DIE_EnumerationType<dwarf::RefDIE>>(parents.front().second))
    return std::nullopt;
  return kernel::dqtFromRef(info, dwarf::RefDIE{parents.front().first});
}

TreeResult integerLiteral(const TreeBuilderEnv& env, const TermLitInt& literal) {
  const auto type = integerLiteralType(env.typeSystem(), env.conversions().lookup(), literal);
  if (!type)
    return std::unexpected(type.error());
  // The node keeps the 64 bits as they are, and the type chosen above gives them their meaning.
  return pattern::LoadConst<A>(*type, plainValue(literal.value));
}

ExpressionTree characterLiteral(const TreeBuilderEnv& env, const TermLitChar& literal) {
  // The byte that an escape such as '\377' gives reads as a signed char
  // does; characters beyond a byte keep their code.
  const std::int64_t code = literal.character;
  // For example '\377' has code 255 and becomes -1, 0x80 becomes -128, while 'A' stays 65 and a
  // code of 0x100 stays 256.
  const std::int64_t value = code >= 0x80 && code <= 0xff ? code - 0x100 : code;
  return pattern::LoadConst<A>(env.typeSystem().int_, plainValue(value));
}

ExpressionTree floatLiteral(const TermLitFloat& literal) {
  return pattern::LoadFloat<A>(floatType(), literal.value);
}

ExpressionTree doubleLiteral(const TermLitDouble& literal) {
  // Both kinds use the same node with a double's value; they differ in the type alone.
  return pattern::LoadDouble<A>(literal.longDouble ? longDoubleType() : doubleType(),
                                literal.value);
}

// The address says nothing about what lies there, so it is typed as a pointer to void.
ExpressionTree addressLiteral(const TermLitAddress& literal) {
  return pattern::LoadAddress<A>(voidPointer<DQT>(), literal.address);
}

// The leaf holds a type and no address; no frame is consulted while the tree is built.
ExpressionTree cfaTerm() { return pattern::LoadCFA<A>(voidPointer<DQT>()); }

TreeResult symbolTerm(const TreeBuilderEnv& env, const TermSymbol& term) {
  const common::Symbol& name = term.symbol;
  // Without debug information neither lookup below can be made, and any name ends as an unknown
  // symbol.
  if (const auto& info = env.debugInfo()) {
    if (const auto found = kernel::lookupObjectByName(*info, kernel::isFuncOrVarOrEnumerator,
                                                      name.text(), env.scope())) {
      // Debug information found to be bad while the entry is read becomes the term's error; the
      // symbol table is not tried in its place.
      try {
        if (auto tree = entryTree(*info, *found, name))
          return std::move(*tree);
      } catch (const kernel::BadDebugInfo& failure) {
        return std::unexpected(failure.what());
      }
    }
    // A name with an address but no usable entry has no known type and becomes a pointer to void.
    // One that has just a value becomes an int constant; the address is asked for first, so it
    // wins when both exist.
    if (const auto symbol = info->_symbolAddress(name))
      return pattern::LoadAddress<A>(voidPointer<DQT>(), symbol->address);
    if (const auto value = info->_symbolValue(name))
      return pattern::LoadConst<A>(env.typeSystem().int_, plainValue(*value));
  }
  return std::unexpected("unknown symbol: " + translator::showSymbol(name));
}

// There is no catch-all case, so a new kind of value fails to compile until it gets a leaf here.
// Each leaf keeps the type stored with the value.
ExpressionTree valueLeaf(const Value<Reg, DQT>& value) {
  return std::visit(
      common::overloaded{
          [](const IntegralValue<Reg, DQT>& v) {
            return pattern::LoadConst<A>(v.type, plainValue(v.integer));
          },
          [](const FloatValue<DQT>& v) { return pattern::LoadFloat<A>(v.type, v.number); },
          [](const DoubleValue<DQT>& v) { return pattern::LoadDouble<A>(v.type, v.number); },
          [](const AddressValue<DQT>& v) { return pattern::LoadAddress<A>(v.type, v.address); },
          [](const RecordValue<DQT>& v) { return pattern::LoadRecord<A>(v.type, v.words); },
      },
      value);
}

TreeResult historyTerm(const TreeBuilderEnv& env, const TermHistory& term) {
  const auto* found = env.valueHistory().find(term.number);
  const std::string number = std::to_string(term.number);
  if (found == nullptr)
    return std::unexpected("not part of history: $" + number);
  // Must be tested before valueLeaf, which would turn the record into a leaf without complaint.
  if (std::holds_alternative<RecordValue<DQT>>(**found))
    return std::unexpected("history value $" + number +
                           " is a record and cannot be used in an expression");
  return valueLeaf(**found);
}

ExpressionTree registerTerm(const TreeBuilderEnv& env, const TermRegister<Reg>& term) {
  std::optional<common::RegisterSuffix> suffix;
  // A name selects a field of the register. Without one the suffix stays empty and the leaf stands
  // for the whole register, the form that registerSubscript accepts as a base.
  if (term.name)
    suffix = common::RegisterField{*term.name};
  return pattern::LoadRegister<A>(env.registerType(term.reg),
                                  common::RegisterArgument<Reg>{term.reg, std::move(suffix)});
}

// Empty means that the base is no whole register and the subscript is not handled here; an error
// means that it is one but cannot be indexed this way.
std::optional<TreeResult> registerSubscript(const TreeBuilderEnv& env, const ExpressionTree& base,
                                            const ExpressionTree& index) {
  const auto whole = il::matchLoadRegister(base);
  // A register that already has a field or an index is turned away too, so a second subscript on
  // an element is not taken as one on the register.
  if (!whole || std::get<1>(*whole).suffix)
    return std::nullopt;
  const auto& [type, argument] = *whole;
  if (!env.registerArray(argument.treg))
    return std::unexpected("subscripting not expected on register " + registerName(argument.treg));
  const auto constant = il::matchLoadConst(index);
  // Null both when the index is no constant and when its expression is not a plain number. The
  // element must be known while the tree is built, because the leaf stores its number; a variable
  // as index is therefore an error.
  const auto* value = constant ? std::get<1>(*constant).get<translator::expr::Value>() : nullptr;
  if (!value)
    return std::unexpected("expecting value subscript with register " +
                           registerName(argument.treg));
  // The element keeps the type of the whole register's leaf. The new leaf has a suffix, so it is
  // not matched here again.
  return pattern::LoadRegister<A>(
      type, common::RegisterArgument<Reg>{argument.treg, common::RegisterIndex{value->value}});
}

} // namespace vornale::debugger::expression
