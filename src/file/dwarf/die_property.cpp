/*
 * Reads one property out of an entry by visiting the DebugDIE variant or testing it for a single
 * alternative. The size queries build on one another: sizeStep looks at one entry, sizeProperties
 * repeats it along type references through the caller's resolver, and typeBitSize and typeByteSize
 * convert between the two units when one is absent. Failures travel as error strings in
 * std::expected. The one piece of shared state is an atomic flag that limits a diagnostic to a
 * single line per run.
 */
#include "file/dwarf/die_property.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"

#include <atomic>
#include <set>
#include <variant>

namespace vornale::file::dwarf {

namespace {

const DIE_Variable<RefDIE>* variable(const DebugDIE& die) {
  return std::get_if<DIE_Variable<RefDIE>>(&die);
}
const DIE_SubProgram<RefDIE>* subProgram(const DebugDIE& die) {
  return std::get_if<DIE_SubProgram<RefDIE>>(&die);
}

// Two threads ask for sizes; the report is written by whichever comes first.
std::atomic<bool> modifierWithoutTypeReported{false};

// DIE_NoDIE is singled out so that its text is "no entry"; other kinds are named by their tag, as
// in "sizeProperties does not handle: DW_TAG_typedef".
std::string notHandled(const DebugDIE& die) {
  const std::string what =
      std::holds_alternative<DIE_NoDIE>(die) ? "no entry" : common::show(dieTag(die));
  return "sizeProperties does not handle: " + what;
}

// An entry's own sizes, or the reference to follow for them (nothing for a
// modifier without a type), or the failure.
using SizeStep = std::variant<SizeProperties, std::optional<RefDIE>, std::string>;

// A lambda for a named kind is a better match than the generic one, so a kind without a lambda of
// its own lands in the failure. The results are copies, which lets sizeProperties replace its
// current entry while it still holds a step.
SizeStep sizeStep(const DebugDIE& die) {
  return std::visit(
      common::overloaded{
          [](const DIE_BaseType& d) -> SizeStep {
            return SizeProperties{d._type_bit_size, d._type_byte_size};
          },
          [](const DIE_PointerType<RefDIE>& d) -> SizeStep {
            return SizeProperties{d._pointer_bit_size, d._pointer_byte_size};
          },
          [](const DIE_ReferenceType<RefDIE>& d) -> SizeStep {
            return SizeProperties{d._reference_bit_size, d._reference_byte_size};
          },
          [](const DIE_ArrayType<RefDIE>& d) -> SizeStep {
            return SizeProperties{d._array_bit_size, d._array_byte_size};
          },
          [](const DIE_EnumerationType<RefDIE>& d) -> SizeStep {
            return SizeProperties{d._enum_type_bit_size, d._enum_type_byte_size};
          },
          [](const DIE_Record<RefDIE>& d) -> SizeStep {
            return SizeProperties{d._record_bit_size, d._record_byte_size};
          },
          [](const DIE_Member<RefDIE>& d) -> SizeStep {
            return SizeProperties{d._member_bit_size, d._member_byte_size};
          },
          [](const DIE_ModifierType<RefDIE>& d) -> SizeStep { return d._modifier_type; },
          [&die](const DIE_Typedef<RefDIE>& d) -> SizeStep {
            // The missing reference becomes a failure here, because sizeProperties takes an empty
            // reference to mean a modifier without a type.
            if (!d._typedef_ref_type)
              return notHandled(die);
            return d._typedef_ref_type;
          },
          [&die](const auto&) -> SizeStep { return notHandled(die); },
      },
      die);
}

} // namespace

void reportModifierWithoutType() {
  // exchange returns the old value and sets the flag in one step, so of several threads exactly
  // one sees false and writes.
  if (!modifierWithoutTypeReported.exchange(true))
    reportBadDWARF("modifier type does not refer to anything");
}

// std::visit needs one return type from the lambdas, hence the typed empty optional in the generic
// one. A kind added to the variant without a lambda still compiles and has no name.
std::optional<std::string> name(const DebugDIE& die) {
  return std::visit(
      common::overloaded{
          [](const DIE_CompileUnit<RefDIE>& d) { return d._cu_name; },
          [](const DIE_BaseType& d) { return d._type_name; },
          [](const DIE_PointerType<RefDIE>& d) { return d._pointer_name; },
          [](const DIE_ReferenceType<RefDIE>& d) { return d._reference_name; },
          [](const DIE_UnspecifiedType& d) { return d._unspec_type_name; },
          [](const DIE_ModifierType<RefDIE>& d) { return d._modifier_name; },
          [](const DIE_SubroutineType<RefDIE>& d) { return d._subroutine_name; },
          [](const DIE_Typedef<RefDIE>& d) { return d._typedef_name; },
          [](const DIE_ArrayType<RefDIE>& d) { return d._array_name; },
          [](const DIE_SubrangeType<RefDIE>& d) { return d._subrange_type_data._subrange_name; },
          [](const DIE_GenericSubrange<RefDIE>& d) {
            return d._generic_subrange_data._subrange_name;
          },
          [](const DIE_EnumerationType<RefDIE>& d) { return d._enum_type_name; },
          [](const DIE_Enumerator<RefDIE>& d) { return d._enumerator_name; },
          [](const DIE_Record<RefDIE>& d) { return d._record_name; },
          [](const DIE_Member<RefDIE>& d) { return d._member_name; },
          [](const DIE_Variable<RefDIE>& d) { return d._variable_name; },
          [](const DIE_SubProgram<RefDIE>& d) { return d._sub_program_name; },
          [](const DIE_LexicalBlock<RefDIE>& d) { return d._lexical_block_name; },
          [](const auto&) { return std::optional<std::string>(); },
      },
      die);
}

bool external(const DebugDIE& die) {
  if (const auto* v = variable(die))
    return v->_variable_external.value_or(false);
  if (const auto* s = subProgram(die))
    return s->_sub_program_external.value_or(false);
  return false;
}

bool declaration(const DebugDIE& die) {
  if (const auto* v = variable(die))
    return v->_variable_declaration.value_or(false);
  if (const auto* s = subProgram(die))
    return s->_sub_program_declaration.value_or(false);
  return false;
}

std::optional<translator::clang::Endian> endianity(const DebugDIE& die) {
  if (const auto* v = variable(die))
    return v->_variable_endianity;
  return std::nullopt;
}

std::optional<RefDIE> typeRef(const DIEGraph& graph, const std::pair<common::Node, DebugDIE>& die) {
  const auto& [node, entry] = die;
  if (const auto* v = variable(entry))
    return v->_variable_type;
  if (const auto* s = subProgram(entry))
    return s->_sub_program_type;
  // The enumerator's type is found through the graph, not in a field. With two parents the choice
  // would be ambiguous, so the result is nothing, as it is when the single parent is of another
  // kind.
  if (std::holds_alternative<DIE_Enumerator<RefDIE>>(entry)) {
    const auto parents = parentDIEsTo(node, graph);
    if (parents.size() == 1 &&
        std::holds_alternative<DIE_EnumerationType<RefDIE>>(parents.front().second))
      return RefDIE{parents.front().first};
  }
  return std::nullopt;
}

std::expected<SizeProperties, std::string> sizeProperties(const DIEResolver& resolve,
                                                          const DebugDIE& die) {
  // Node numbers of the references taken so far. The starting entry comes without a number, so a
  // cycle through it is noticed once a reference repeats.
  std::set<std::int64_t> followed;
  DebugDIE current = die;
  for (;;) {
    SizeStep step = sizeStep(current);
    if (auto* sizes = std::get_if<SizeProperties>(&step))
      return *sizes;
    if (auto* failure = std::get_if<std::string>(&step))
      return std::unexpected(std::move(*failure));
    const auto& next = std::get<std::optional<RefDIE>>(step);
    if (!next) {
      reportModifierWithoutType();
      return SizeProperties{};
    }
    // The check comes before resolving, so a cyclic chain ends at its first repeated reference
    // instead of looping without end.
    if (!followed.insert(next->refNode).second)
      return std::unexpected(std::string("sizeProperties: cyclic type reference"));
    current = resolve(*next);
  }
}

std::expected<std::optional<std::int64_t>, std::string> typeBitSize(const DIEResolver& resolve,
                                                                    const DebugDIE& die) {
  const auto sizes = sizeProperties(resolve, die);
  if (!sizes)
    return std::unexpected(sizes.error());
  const auto& [bits, bytes] = *sizes;
  // A given bit size wins even when it differs from the bytes: 12 bits in 2 bytes gives 12, while
  // 2 bytes alone give 16.
  if (bits)
    return bits;
  if (bytes)
    return static_cast<std::int64_t>(*bytes * 8);
  return std::nullopt;
}

std::expected<std::optional<std::uint64_t>, std::string> typeByteSize(const DIEResolver& resolve,
                                                                      const DebugDIE& die) {
  const auto sizes = sizeProperties(resolve, die);
  if (!sizes)
    return std::unexpected(sizes.error());
  const auto& [bits, bytes] = *sizes;
  if (bytes)
    return bytes;
  if (bits) {
    // Rounded toward negative infinity, also for a negative size.
    const std::int64_t below = ((*bits % 8) + 8) % 8;
    // Integer division truncates toward zero, so the nonnegative remainder is taken off first. For
    // 12 bits below is 4 and (12 - 4) / 8 is 1; for 3 bits it is 3 and the result 0; for -3 bits
    // it is 5 and the quotient -1.
    return static_cast<std::uint64_t>((*bits - below) / 8);
  }
  return std::nullopt;
}

} // namespace vornale::file::dwarf
