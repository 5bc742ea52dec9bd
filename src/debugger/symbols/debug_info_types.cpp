/*
 * Walks a graph of DWARF entries and builds C types from it. The free functions in types_detail
 * create a Conversion for one call; its fromRef, fromEntry, fromEntrySafe and convert call one
 * another down the references until they reach a base type, a void, or a record, which stops at
 * its tag. Two containers in that object steer the walk: the finished types and the entries still
 * open. NamedType runs such a conversion on its first read, and recordLayout uses one for the
 * members that the walk leaves out. Failures travel as BadDebugInfo through all the levels to the
 * caller.
 */
#include "debugger/symbols/debug_info_types.hpp"

#include "common/diagnostic_sink.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "file/dwarf/data.hpp"
#include "file/dwarf/die_property.hpp"
#include "translator/compiler/type_desugar.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel {

namespace {

using namespace file::dwarf;
using expression::DQT;
using expression::HasDIE;
using expression::InternalQT;
using expression::TypeAnnotation;
namespace tc = translator::compiler;
using XType = tc::XType<TypeAnnotation>;

// Longer chains of references than this are taken for cycles: no C type
// nests so deeply, and the conversion must not exhaust the stack.
constexpr std::size_t longestReferenceChain = 1000;

// Raised both for a reference back to an entry still being converted and for a chain that has
// grown past the limit.
[[noreturn]] void cyclicReference() { throw BadDebugInfo("bad DWARF: cyclic type reference"); }
[[noreturn]] void cannotLookup() { throw BadDebugInfo("bad DWARF: cannot lookup reference"); }

std::optional<std::int64_t> bitSize(std::optional<std::int64_t> bits,
                                    std::optional<std::uint64_t> bytes) {
  // Recorded bits win over bytes. Bytes alone are scaled, so 4 gives 32; with neither, the caller
  // picks its own default.
  if (bits)
    return bits;
  if (bytes)
    return static_cast<std::int64_t>(*bytes * 8);
  return std::nullopt;
}

std::optional<std::uint64_t> byteSize(std::optional<std::int64_t> bits,
                                      std::optional<std::uint64_t> bytes) {
  // Here bytes win, the other way round from bitSize. Bits round down to whole bytes: 24 give 3,
  // but 4 give 0, which arraySize has to catch before it divides.
  if (bytes)
    return bytes;
  if (bits)
    return static_cast<std::uint64_t>(*bits / 8);
  return std::nullopt;
}

// The C type of a base type entry. The kind of a plain integer follows the
// recorded size (32 bits and no size alike make a long); a float's follows
// the size after its default.
XType baseType(const DIE_BaseType& base) {
  using translator::clang::FloatKind;
  using translator::clang::IntegerKind;
  if (!base._type_encoding)
    throw BadDebugInfo("bad DWARF: base type without encoding");
  const std::optional<std::int64_t> bits = bitSize(base._type_bit_size, base._type_byte_size);
  const auto size = [&](std::int64_t fallback) { return common::BitSize{bits.value_or(fallback)}; };
  // A missing size equals neither 16 nor 64 and falls to `other`, the same kind as 32 bits, in
  // step with the 32 that size() fills in for it.
  const auto integerKind = [&](IntegerKind k16, IntegerKind k64, IntegerKind other) {
    return bits == 16 ? k16 : bits == 64 ? k64 : other;
  };
  const auto& name = base._type_name;
  switch (base._type_encoding->name()) {
  case TypeEncoding::DW_ATE_boolean: return tc::Bool{};
  case TypeEncoding::DW_ATE_signed:
    return tc::Signed{size(32),
                      integerKind(IntegerKind::IntegerShort, IntegerKind::IntegerLongLong,
                                  IntegerKind::IntegerLong),
                      name};
  case TypeEncoding::DW_ATE_unsigned:
    return tc::Unsigned{size(32),
                        integerKind(IntegerKind::IntegerUShort, IntegerKind::IntegerULongLong,
                                    IntegerKind::IntegerULong),
                        name};
  // The two char encodings fix the kind; a recorded size changes the bit count alone, which is 8
  // without one.
  case TypeEncoding::DW_ATE_signed_char:
    return tc::Signed{size(8), IntegerKind::IntegerChar_S, name};
  case TypeEncoding::DW_ATE_unsigned_char:
    return tc::Unsigned{size(8), IntegerKind::IntegerChar_U, name};
  // The default goes in before the choice, so a float without a size counts as 64 bits. 4 bytes
  // make 32; 2 bytes make 16 and raise the failure below.
  case TypeEncoding::DW_ATE_float: {
    const common::BitSize floatSize = size(64);
    if (floatSize.unBitSize == 32)
      return tc::Float{floatSize, FloatKind::FloatingPointFloat, name};
    if (floatSize.unBitSize == 64)
      return tc::Float{floatSize, FloatKind::FloatingPointLongDouble, name};
    throw BadDebugInfo("unsupported floating-point size: " + std::to_string(floatSize.unBitSize) +
                       " bits");
  }
  default:
    // Complex, imaginary, decimal and fixed-point numbers are valid DWARF
    // that the C type model has no type for.
    throw BadDebugInfo("unhandled type encoding " + common::show(*base._type_encoding));
  }
}

// The conversion of one call. A type reached twice within the call is
// converted once and shared, so that a graph of types that share parts
// converts in time linear in its size; the references being converted
// tell a cycle.
class Conversion {
public:
  Conversion(const DIEGraph& dies, common::Language language) : dies_(dies), language_(language) {}

  // The way into a nested type, and the place where finished types are looked up. Results are
  // returned by value, so a caller may change its copy without touching the stored one.
  DQT fromRef(const RefDIE& ref) {
    if (const auto done = done_.find(ref.refNode); done != done_.end())
      return done->second;
    const DebugEntry* entry = dies_.label(ref.refNode);
    if (!entry)
      cannotLookup();
    DQT type = fromEntry(ref, *entry);
    // Stored once the conversion is complete, so an open entry is never found here and a cycle
    // still reaches the check in fromEntrySafe. The void standing in for an entry without a type
    // is stored too, which keeps its diagnostic to one line per conversion.
    done_.emplace(ref.refNode, type);
    return type;
  }

  // Turns "makes no type" into a reported void. Since fromRef calls this one, such an entry below
  // the top level becomes void even when the outer call was a safe one.
  DQT fromEntry(const RefDIE& ref, const DebugEntry& entry) {
    if (auto type = fromEntrySafe(ref, entry))
      return std::move(*type);
    common::reportDiagnostic("unexpected DWARF DIE type: " + common::show(dieTag(entry)));
    return DQT({{}, tc::Void{}, HasDIE{ref, entry}});
  }

  // Gives nothing if this entry makes no type, but still raises for cycles, missing references and
  // unsupported base types.
  std::optional<DQT> fromEntrySafe(const RefDIE& ref, const DebugEntry& entry) {
    // The length is tested first. With 1000 entries open one more may start; with 1001 open the
    // chain is rejected before the insertion. A failed insertion means that this entry is its own
    // ancestor.
    if (active_.size() > longestReferenceChain || !active_.insert(ref.refNode).second)
      cyclicReference();
    std::optional<DQT> type = convert(ref, entry);
    // Keeps the set equal to the current path. Without this its size would count all entries
    // converted so far, and a wide but shallow type would run into the length limit. After a
    // failure nothing is erased, since the exception ends the whole conversion.
    active_.erase(ref.refNode);
    return type;
  }

private:
  // Records which entry a level came from; recordLayout later finds the member entries through
  // this annotation.
  DQT annotated(XType type, const RefDIE& ref, const DebugEntry& entry) const {
    return DQT({{}, std::move(type), HasDIE{ref, entry}});
  }

  std::optional<DQT> convert(const RefDIE& ref, const DebugEntry& entry) {
    using Result = std::optional<DQT>;
    const auto made = [&](XType type) -> Result { return annotated(std::move(type), ref, entry); };
    // A kind with its own lambda is matched by the variant's type. The generic lambda at the end
    // takes the others, such as variables and reference types, and gives nothing.
    return std::visit(
        common::overloaded{
            [&](const DIE_BaseType& d) { return made(baseType(d)); },
            [&](const DIE_PointerType<RefDIE>& d) -> Result {
              if (!d._pointer_ref_type)
                return std::nullopt;
              return made(tc::Pointer<TypeAnnotation>{fromRef(*d._pointer_ref_type)});
            },
            [&](const DIE_UnspecifiedType& d) -> Result {
              // A missing name compares unequal to "void", so an unnamed entry makes no type
              // either.
              if (d._unspec_type_name != "void")
                return std::nullopt;
              return made(tc::Void{});
            },
            [&](const DIE_ModifierType<RefDIE>& d) { return modifier(d); },
            [&](const DIE_SubroutineType<RefDIE>& d) { return made(subroutine(ref, d)); },
            [&](const DIE_Typedef<RefDIE>& d) -> Result {
              if (!d._typedef_name || !d._typedef_ref_type)
                return std::nullopt;
              return made(
                  tc::Typedef<TypeAnnotation>{*d._typedef_name, fromRef(*d._typedef_ref_type)});
            },
            [&](const DIE_ArrayType<RefDIE>& d) -> Result {
              if (!d._array_elt_type)
                return std::nullopt;
              return made(tc::Array<TypeAnnotation>{
                  arraySize(d), tc::ArraySizeModifier::ArrayNormal, fromRef(*d._array_elt_type)});
            },
            [&](const DIE_EnumerationType<RefDIE>& d) { return made(enumeration(ref, d)); },
            [&](const DIE_Record<RefDIE>& d) {
              // The members are not followed. A list node whose member points back to it would
              // otherwise count as a cycle.
              return made(recordType(d._record_kind, tag(ref, d._record_name)));
            },
            [](const auto&) -> Result { return std::nullopt; },
        },
        entry);
  }

  // The target with the modifier's qualifier added: a chain of modifiers
  // gathers its qualifiers on the type it ends at, annotated with that type.
  std::optional<DQT> modifier(const DIE_ModifierType<RefDIE>& d) {
    if (!d._modifier_type) {
      reportModifierWithoutType();
      return std::nullopt;
    }
    // This is a copy, so the qualifier added below does not leak into the stored target that other
    // references share.
    DQT target = fromRef(*d._modifier_type);
    target.rawQualifiers.insert(d._modifier);
    return target;
  }

  XType subroutine(const RefDIE& ref, const DIE_SubroutineType<RefDIE>& d) {
    std::vector<std::pair<common::Node, DebugEntry>> children = childrenDIEsOf(ref.refNode, dies_);
    tc::IsVariadic variadic;
    // The marker for further arguments counts only as the last child. It is removed before the
    // count is taken: two parameters and the marker give 2.
    if (!children.empty() &&
        std::holds_alternative<DIE_UnspecifiedParameters>(children.back().second)) {
      children.pop_back();
      variadic.unIsVariadic = static_cast<std::int64_t>(children.size());
    }
    std::vector<tc::XQualType<TypeAnnotation>> parameters;
    for (const auto& [node, child] : children)
      if (const auto* parameter = std::get_if<DIE_Variable<RefDIE>>(&child))
        if (parameter->_variable_type)
          parameters.push_back(fromRef(*parameter->_variable_type));
    // A recorded flag decides, even against the parameters. Without one, a parameter or the
    // variadic marker makes the function prototyped.
    const bool prototyped =
        d._subroutine_prototyped.value_or(!parameters.empty() || variadic.unIsVariadic.has_value());
    // No return type means void. That void is the debugger's own, with no entry in its annotation.
    DQT result =
        d._subroutine_return_type ? fromRef(*d._subroutine_return_type) : expression::voidType();
    return tc::FunType<TypeAnnotation>{
        std::move(result), std::move(parameters), tc::IsPrototyped{prototyped}, variadic, {}};
  }

  // The number of elements: the array's bytes over its element's, or
  // incomplete where either is unknown or the element takes no whole byte.
  // A multi-dimensional array counts all its elements in one dimension.
  tc::ArraySize arraySize(const DIE_ArrayType<RefDIE>& d) {
    const std::optional<std::uint64_t> arrayBytes = byteSize(d._array_bit_size, d._array_byte_size);
    if (!arrayBytes)
      return tc::ArraySizeIncomplete{};
    // A reference to no entry is not raised here: the size stays incomplete, and the fromRef that
    // convert runs next on the same element raises it.
    const DebugEntry* element = dies_.label(d._array_elt_type->refNode);
    if (!element)
      return tc::ArraySizeIncomplete{};
    // The element may be a typedef or a modifier that records no size itself; the lookup passed in
    // lets sizeProperties follow the references. An array with no size of its own never gets this
    // far.
    const auto sizes =
        sizeProperties([this](const RefDIE& r) { return safeLookupDIE(&dies_, r); }, *element);
    if (!sizes)
      throw BadDebugInfo(sizes.error());
    const std::optional<std::uint64_t> elementBytes = byteSize(sizes->first, sizes->second);
    // Guards the division: a 4-bit element rounds to 0 bytes.
    if (!elementBytes || *elementBytes == 0)
      return tc::ArraySizeIncomplete{};
    // Whole elements only: 10 bytes of 3-byte elements count 3.
    return tc::ArraySizeConst{*arrayBytes / *elementBytes};
  }

  XType enumeration(const RefDIE& ref, const DIE_EnumerationType<RefDIE>& d) {
    std::vector<tc::EnumConst> constants;
    // Children that are no enumerators, or lack a name or an integer value, are passed over.
    for (const auto& child : childrenDIEsOf(ref.refNode, dies_))
      if (auto constant = enumeratorConstantOfNode(child))
        constants.push_back(std::move(*constant));
    std::optional<tc::SharedQualType<TypeAnnotation>> underlying;
    if (d._enum_type_type)
      underlying.emplace(fromRef(*d._enum_type_type));
    return tc::Enum<TypeAnnotation>{tag(ref, d._enum_type_name), std::move(constants),
                                    std::move(underlying)};
  }

  // The entry's node is the identity, so two records of one name, or two anonymous ones, stay
  // distinct.
  tc::Tag tag(const RefDIE& ref, const std::optional<std::string>& name) const {
    return {tc::TagIdent{ref.refNode}, tagNameOf(language_, name)};
  }

  // Held by reference: the graph must outlive the conversion.
  const DIEGraph& dies_;
  common::Language language_;
  // Finished types by node; lives as long as one conversion.
  std::map<std::int64_t, DQT> done_;
  // The nodes on the path from the first entry to the current one.
  std::set<std::int64_t> active_;
};

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> split;
  for (std::string word; in >> word;)
    split.push_back(word);
  return split;
}

// The layout of one member entry, numbered `index`.
tc::FieldDesc<DQT> memberDesc(const expression::TypeSystem& types, Conversion& conversion,
                              const DIE_Member<RefDIE>& member, std::int64_t index) {
  std::optional<tc::BitField> bitField;
  // Both sizes must be recorded and disagree: 4 bytes with 3 bits make a bit field, 4 bytes with
  // 32 bits an ordinary member.
  if (member._member_bit_size && member._member_byte_size &&
      *member._member_byte_size * 8 != static_cast<std::uint64_t>(*member._member_bit_size))
    bitField = tc::BitField{common::BitSize{*member._member_bit_size}, !member._member_name};
  tc::Field<DQT> field{member._member_name.value_or("<anonymous>"),
                       member._member_type ? conversion.fromRef(*member._member_type) : types.int_,
                       bitField, false, index};
  // A missing offset counts as 0, which is what a union's members or a first member may leave out.
  const auto constant = [](std::optional<std::uint64_t> n) {
    return translator::expr::Expr(
        translator::expr::Value{static_cast<std::int64_t>(n.value_or(0))});
  };
  return {constant(member._member_data_member_location), std::move(field),
          constant(member._member_data_bit_offset), std::nullopt};
}

} // namespace

// The reference points into the argument, so the argument has to be kept alive while it is used.
const TypeAnnotation& resolvedAnnotation(const DQT& type) {
  const tc::XQualType<TypeAnnotation>* level = &type;
  while (const auto* alias = std::get_if<tc::Typedef<TypeAnnotation>>(&level->rawTypePart))
    level = &*alias->aliased;
  return level->rawAnnotation;
}

void OnceReports::cannotLookupReference() {
  // The exchange sets the flag and returns its former value in one step, so of several threads
  // arriving together exactly one sees false and writes.
  if (!cannotLookupReference_.exchange(true))
    reportBadDWARF("cannot lookup reference");
}

void OnceReports::noDebugInformation() {
  if (!noDebugInformation_.exchange(true))
    common::reportDiagnostic("no debug information loaded");
}

void OnceReports::reset() {
  cannotLookupReference_ = false;
  noDebugInformation_ = false;
}

OnceReports& onceReports() {
  static OnceReports reports;
  return reports;
}

std::optional<translator::expr::Expr> dwarfToValue(const DW_Value<RefDIE>& value) {
  using translator::expr::Value;
  if (const auto* n = std::get_if<DW_Value_Int>(&value))
    return Value{n->value};
  // The bits are kept: 2^64 - 1 becomes -1, and 2^63 the smallest 64-bit integer.
  if (const auto* w = std::get_if<DW_Value_UInt>(&value))
    return Value{static_cast<std::int64_t>(w->value)};
  return std::nullopt;
}

std::optional<tc::EnumConst> enumeratorConstant(const DebugEntry& entry) {
  const auto* enumerator = std::get_if<DIE_Enumerator<RefDIE>>(&entry);
  if (!enumerator || !enumerator->_enumerator_name || !enumerator->_enumerator_const_value)
    return std::nullopt;
  auto value = dwarfToValue(*enumerator->_enumerator_const_value);
  if (!value)
    return std::nullopt;
  return tc::EnumConst{*enumerator->_enumerator_name, std::move(*value)};
}

// Takes the pair that childrenDIEsOf lists and ignores its node.
std::optional<tc::EnumConst>
enumeratorConstantOfNode(const std::pair<common::Node, DebugEntry>& node) {
  return enumeratorConstant(node.second);
}

std::optional<std::string> tagNameOf(common::Language language,
                                     const std::optional<std::string>& name) {
  if (!name)
    return std::nullopt;
  // Words are counted to choose the case, but a name that is kept goes back unsplit, spaces
  // included: " point " is one word and stays " point ".
  const std::vector<std::string> split = words(*name);
  if (split.size() == 2)
    return split[1];
  if (split.size() != 1)
    return name;
  const std::string& word = split.front();
  if (word == "class")
    return language == common::Language::CPP ? std::nullopt : name;
  if (word == "enum" || word == "struct" || word == "union")
    return std::nullopt;
  return name;
}

// Reports a failed lookup and returns an empty entry instead of raising, unlike fromRef. The entry
// is returned as a copy.
DebugEntry safeLookupDIE(const DIEGraph* dies, const RefDIE& ref) {
  if (!dies) {
    onceReports().noDebugInformation();
    return DIE_NoDIE{};
  }
  if (const DebugEntry* entry = dies->label(ref.refNode))
    return *entry;
  onceReports().cannotLookupReference();
  return DIE_NoDIE{};
}

XType recordType(RecordKind kind, tc::Tag tag) {
  switch (kind) {
  case RecordKind::StructKind: return tc::Struct{std::move(tag)};
  case RecordKind::UnionKind: return tc::Union{std::move(tag)};
  // Leaves the switch so that the return after it serves classes and ends the function on all
  // paths.
  case RecordKind::ClassKind: break;
  }
  return tc::Class{std::move(tag)};
}

// Shares ownership of the graph and owns its entry, so a later read does not depend on the index
// that the entry came from.
NamedType::NamedType(std::shared_ptr<const DIEGraph> dies, common::Language language, RefDIE ref,
                     DebugEntry entry)
    : dies_(std::move(dies)), language_(language), ref_(ref), entry_(std::move(entry)) {}

// Threads that read at once wait for one conversion. If it throws, call_once leaves the flag unset
// and type_ is still empty, so the next read starts afresh. The returned reference stays good
// while this object lives.
const DQT& NamedType::type() const {
  std::call_once(converted_,
                 [this] { type_.emplace(Conversion(*dies_, language_).fromEntry(ref_, entry_)); });
  return *type_;
}

// Picks the winner of each name first, with pointers into `entries`, and builds the NamedType
// objects afterwards, so that losing entries are not copied.
std::shared_ptr<const TypeMap> newTypeMap(std::shared_ptr<const DIEGraph> dies,
                                          common::Language language, const TagIndex& entries,
                                          const std::set<std::int64_t>& tags) {
  // Later pairs replace earlier ones: ascending tag code, then offset.
  std::map<std::string, std::pair<common::Node, const DebugEntry*>> named;
  for (const auto& [tag, group] : entries)
    if (tags.contains(tag))
      for (const auto& [node, entry] : group)
        if (auto entryName = name(entry))
          named.insert_or_assign(std::move(*entryName), std::pair{node, &entry});
  auto map = std::make_shared<TypeMap>();
  // Built in place, since a once_flag can be neither copied nor moved.
  for (const auto& [entryName, source] : named)
    map->try_emplace(entryName, dies, language, RefDIE{source.first}, *source.second);
  return map;
}

namespace types_detail {

DQT dqtFromRef(const DIEGraph& dies, common::Language language, const RefDIE& ref) {
  return Conversion(dies, language).fromRef(ref);
}

// Looks the entry up itself because fromRef raises for a missing one. A missing reference deeper
// in the type still raises.
std::optional<DQT> dqtFromRefSafe(const DIEGraph& dies, common::Language language,
                                  const RefDIE& ref) {
  const DebugEntry* entry = dies.label(ref.refNode);
  if (!entry)
    return std::nullopt;
  return Conversion(dies, language).fromEntrySafe(ref, *entry);
}

DQT dqtFromRef_dieType(const DIEGraph& dies, common::Language language, const RefDIE& ref,
                       const DebugEntry& entry) {
  return Conversion(dies, language).fromEntry(ref, entry);
}

std::optional<DQT> dqtFromRef_dieTypeSafe(const DIEGraph& dies, common::Language language,
                                          const RefDIE& ref, const DebugEntry& entry) {
  return Conversion(dies, language).fromEntrySafe(ref, entry);
}

// Starts from the annotation, not from the C type, which has only a tag. A const record works as
// well, since modifiers leave the annotation of the type they end at.
std::optional<tc::RecordLayout<DQT>> recordLayout(const expression::TypeSystem& types,
                                                  const DIEGraph& dies, common::Language language,
                                                  const DQT& type) {
  const auto* source = std::get_if<HasDIE>(&resolvedAnnotation(type));
  if (!source)
    return std::nullopt;
  // The entry is read from the graph again by its node; without one there, or with one of another
  // kind, there is no layout.
  const DebugEntry* entry = dies.label(source->_refDIE.refNode);
  const auto* record = entry ? std::get_if<DIE_Record<RefDIE>>(entry) : nullptr;
  if (!record)
    return std::nullopt;
  // One conversion serves all members, so a type used by several of them is converted once.
  Conversion conversion(dies, language);
  tc::FieldDescRecord<DQT> members;
  for (const auto& [node, child] : childrenDIEsOf(source->_refDIE.refNode, dies))
    if (const auto* member = std::get_if<DIE_Member<RefDIE>>(&child)) {
      // The size before the insertion is the next free index. Children of other kinds take none,
      // so the indices run from 0 without gaps.
      const auto index = static_cast<std::int64_t>(members.fdrMap.size());
      members.fdrMap.emplace(index, memberDesc(types, conversion, *member, index));
    }
  // A record without a recorded size gets 0 and not a failure.
  const common::StorageSize size{
      byteSize(record->_record_bit_size, record->_record_byte_size).value_or(0)};
  // The first member's type, or int without members. It must be copied out before the members are
  // moved into the result.
  DQT relevant = members.fdrMap.empty() ? types.int_
                                        : members.fdrMap.begin()->second.fieldDefinition.fieldType;
  return tc::RecordLayout<DQT>{std::move(members), size, std::move(relevant)};
}

} // namespace types_detail

} // namespace vornale::debugger::kernel
