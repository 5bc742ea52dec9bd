#pragma once
// Generic construction of instructions: building an InstrNut of a given
// constructor without knowing what its fields hold. The caller supplies the
// field values one at a time through a field step, which the builder hands,
// for every field, the description of the field's type.
//
// A description names a type; the descriptions of lists, optional values and
// pairs also lead to those of their elements, and the description of InstrNut
// over an operand type is its builder, so a field step can build nested
// instructions with the builder it is handed.

#include "common/enum.hpp"
#include "common/integer.hpp"
#include "common/symbol.hpp"
#include "object/nut/instruction.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::target::nut {

// ---------------------------------------------------------------------------
// Constructor descriptions

// An algebraic constructor, by its 1-based position in its type.
struct AlgebraicConstr {
  std::int64_t index;
};
// The constructors of literal types.
struct IntConstr {
  common::Integer value;
};
struct FloatConstr {
  double value;
};
struct CharConstr {
  char32_t value;
};

struct Constr {
  std::variant<AlgebraicConstr, IntConstr, FloatConstr, CharConstr> rep;
  std::string name;
  std::string dataTypeName;
};

// The index of an algebraic constructor; a ProgramError for any other.
std::int64_t constrIndex(const Constr& c);

// ---------------------------------------------------------------------------
// Type descriptions

template <typename T> struct Description { std::string typeName; };
template <typename T> struct Description<std::vector<T>> {
  std::string typeName;
  const Description<T>* element;
};
template <typename T> struct Description<std::optional<T>> {
  std::string typeName;
  const Description<T>* element;
};
template <typename A, typename B> struct Description<std::pair<A, B>> {
  std::string typeName;
  const Description<A>* first;
  const Description<B>* second;
};

using IntegerPair = std::pair<std::int64_t, std::int64_t>;

// The descriptions of the fixed field types. The machine integer (ENROM,
// DisasmWrapper) and the 64-bit integers of NAME's pair are described apart,
// although both hold 64 bits.
inline const Description<bool> truthValueDescription{"truth value"};
inline const Description<std::int64_t> machineIntegerDescription{"machine integer"};
inline const Description<std::int64_t> int64Description{"64-bit signed integer"};
inline const Description<std::uint16_t> word16Description{"16-bit unsigned integer"};
inline const Description<std::string> textDescription{"text"};
inline const Description<Reg> regDescription{"Reg"};
inline const Description<Field> fieldDescription{"Field"};
inline const Description<common::Symbol> symbolDescription{"Symbol"};
inline const Description<std::vector<common::Symbol>> symbolListDescription{"list of Symbol",
                                                                            &symbolDescription};
inline const Description<IntegerPair> integerPairDescription{"pair of 64-bit signed integers",
                                                             &int64Description, &int64Description};
inline const Description<std::optional<IntegerPair>> optionalIntegerPairDescription{
    "optional pair of 64-bit signed integers", &integerPairDescription};

// The building operation of Reg and Field: index k gives the k-th value for
// k from 1 to n - 1 and every other index the last value.
template <common::Enumeration T> T gunfoldEnum(const Constr& c) {
  const std::int64_t index = constrIndex(c);
  if (index >= 1 && index < common::enumCount<T>())
    return common::toEnum<T>(index - 1);
  return common::lastValue<T>();
}

// ---------------------------------------------------------------------------
// InstrNut

namespace construction_detail {

template <typename Alternatives, std::size_t... Tags>
constexpr auto constructorNames(std::index_sequence<Tags...>) {
  return std::array<std::string_view, sizeof...(Tags)>{
      std::variant_alternative_t<Tags, Alternatives>::name...};
}

} // namespace construction_detail

// The constructor description of an instruction.
template <typename O, typename E, typename D> Constr toConstr(const InstrNut<O, E, D>& instr) {
  using Alternatives = typename InstrNut<O, E, D>::Alternatives;
  static constexpr auto names = construction_detail::constructorNames<Alternatives>(
      std::make_index_sequence<std::variant_size_v<Alternatives>>{});
  return {AlgebraicConstr{instr.constructorIndex()}, std::string(names[instr.tag()]), "InstrNut"};
}

// The description of InstrNut over one operand type, formed once from the
// descriptions of the operand type, of Equ's expression type and of the
// directive type, and then never changed.
template <typename O, typename E, typename D> class Description<InstrNut<O, E, D>> {
public:
  using Instr = InstrNut<O, E, D>;

  Description(Description<O> operand, Description<E> expression, Description<D> directive)
      : operand_(std::move(operand)), expression_(std::move(expression)),
        directive_(std::move(directive)), operands_{"list of " + operand_.typeName, &operand_},
        instructions_{"list of " + std::string(typeName), this},
        optionalInstructions_{"optional " + instructions_.typeName, &instructions_} {}
  // The derived descriptions refer to the builder and to each other.
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;

  static constexpr std::string_view typeName = "InstrNut";

  // Builds the instruction of constructor `c`: `wrapStep(constr)` with the
  // description of the constructor selected, then `fieldStep(description)`
  // for each field in declaration order, each returning the field's value.
  // Indexes 1 to 93 select the constructor at that position, every other one
  // DIRECTIVE. A constructor that is not algebraic is refused before either
  // step runs.
  template <typename FieldStep, typename WrapStep>
  Instr gunfold(FieldStep&& fieldStep, WrapStep&& wrapStep, const Constr& c) const {
    const std::int64_t index = constrIndex(c);
    const std::size_t tag = index >= 1 && index < static_cast<std::int64_t>(alternativeCount)
                                ? static_cast<std::size_t>(index - 1)
                                : alternativeCount - 1;
    static constexpr auto builders =
        builderTable<FieldStep, WrapStep>(std::make_index_sequence<alternativeCount>{});
    return builders[tag](*this, fieldStep, wrapStep);
  }

private:
  using Alternatives = typename Instr::Alternatives;
  static constexpr std::size_t alternativeCount = std::variant_size_v<Alternatives>;

  template <typename FieldStep, typename WrapStep, std::size_t... Tags>
  static constexpr auto builderTable(std::index_sequence<Tags...>) {
    using Builder = Instr (*)(const Description&, FieldStep&, WrapStep&);
    return std::array<Builder, sizeof...(Tags)>{&build<Tags, FieldStep, WrapStep>...};
  }

  template <std::size_t Tag, typename FieldStep, typename WrapStep>
  static Instr build(const Description& self, FieldStep& fieldStep, WrapStep& wrapStep) {
    using Alternative = std::variant_alternative_t<Tag, Alternatives>;
    using Fields = decltype(std::declval<const Alternative&>().fields());
    wrapStep(Constr{AlgebraicConstr{static_cast<std::int64_t>(Tag) + 1},
                    std::string(Alternative::name), std::string(typeName)});
    // Braced initialisation evaluates the steps in field order.
    return [&]<std::size_t... Fs>(std::index_sequence<Fs...>) {
      return Instr(Alternative{fieldStep(
          self.descriptionOf(std::type_identity<std::tuple_element_t<Fs, Fields>>{}))...});
    }
    (std::make_index_sequence<std::tuple_size_v<Fields>>{});
  }

  using OperandField = instruction_detail::OperandField<O>;
  using OperandListField = instruction_detail::OperandListField<O>;
  template <typename T> using Id = std::type_identity<T>;

  const Description<O>& descriptionOf(Id<OperandField>) const { return operand_; }
  const Description<std::vector<O>>& descriptionOf(Id<OperandListField>) const { return operands_; }
  const Description& descriptionOf(Id<const Boxed<Instr>&>) const { return *this; }
  const Description<std::optional<std::vector<Instr>>>&
  descriptionOf(Id<const std::optional<std::vector<Instr>>&>) const {
    return optionalInstructions_;
  }
  const Description<E>& descriptionOf(Id<const E&>) const { return expression_; }
  const Description<D>& descriptionOf(Id<const D&>) const { return directive_; }
  static const auto& descriptionOf(Id<const bool&>) { return truthValueDescription; }
  static const auto& descriptionOf(Id<const std::int64_t&>) { return machineIntegerDescription; }
  static const auto& descriptionOf(Id<const std::uint16_t&>) { return word16Description; }
  static const auto& descriptionOf(Id<const std::string&>) { return textDescription; }
  static const auto& descriptionOf(Id<const Reg&>) { return regDescription; }
  static const auto& descriptionOf(Id<const Field&>) { return fieldDescription; }
  static const auto& descriptionOf(Id<const common::Symbol&>) { return symbolDescription; }
  static const auto& descriptionOf(Id<const std::vector<common::Symbol>&>) {
    return symbolListDescription;
  }
  static const auto& descriptionOf(Id<const std::optional<IntegerPair>&>) {
    return optionalIntegerPairDescription;
  }

  Description<O> operand_;
  Description<E> expression_;
  Description<D> directive_;
  Description<std::vector<O>> operands_;
  Description<std::vector<Instr>> instructions_;
  Description<std::optional<std::vector<Instr>>> optionalInstructions_;
};

} // namespace vornale::translator::target::nut
