#pragma once
// A std::variant whose copies, moves, destructor and equality are compiled
// once. Each of them visits every alternative, and a large variant that many
// sources hold would otherwise have them compiled again in each of those
// sources. SharedVariant declares them and defines them below, out of the
// class: a header that names a SharedVariant declares their instantiation
// for its types with VORNALE_SHARED_VARIANT(extern, Type) (and
// VORNALE_SHARED_VARIANT_EQUALITY for the equality), and one source defines
// it with VORNALE_SHARED_VARIANT(, Type).
//
// It is used as the variant it derives from: std::visit, std::get,
// std::get_if, std::holds_alternative, index(), std::variant_size and
// std::variant_alternative take it as it is, and it converts from each
// alternative.

#include <cstddef>
#include <type_traits>
#include <variant>

namespace vornale::common {

template <typename... Alternative> class SharedVariant : public std::variant<Alternative...> {
public:
  using Variant = std::variant<Alternative...>;
  using Variant::Variant;

  SharedVariant() = default;
  SharedVariant(const SharedVariant& other);
  SharedVariant(SharedVariant&& other) noexcept;
  SharedVariant& operator=(const SharedVariant& other);
  SharedVariant& operator=(SharedVariant&& other) noexcept;
  ~SharedVariant();

  // Only for alternatives that have an equality.
  bool operator==(const SharedVariant& other) const;
};

template <typename... Alternative>
SharedVariant<Alternative...>::SharedVariant(const SharedVariant& other)
    : Variant(static_cast<const Variant&>(other)) {}

template <typename... Alternative>
SharedVariant<Alternative...>::SharedVariant(SharedVariant&& other) noexcept
    : Variant(static_cast<Variant&&>(other)) {
  static_assert(std::is_nothrow_move_constructible_v<Variant>);
}

template <typename... Alternative>
SharedVariant<Alternative...>&
SharedVariant<Alternative...>::operator=(const SharedVariant& other) {
  Variant::operator=(static_cast<const Variant&>(other));
  return *this;
}

template <typename... Alternative>
SharedVariant<Alternative...>&
SharedVariant<Alternative...>::operator=(SharedVariant&& other) noexcept {
  static_assert(std::is_nothrow_move_assignable_v<Variant>);
  Variant::operator=(static_cast<Variant&&>(other));
  return *this;
}

template <typename... Alternative> SharedVariant<Alternative...>::~SharedVariant() {}

template <typename... Alternative>
bool SharedVariant<Alternative...>::operator==(const SharedVariant& other) const {
  return static_cast<const Variant&>(*this) == static_cast<const Variant&>(other);
}

} // namespace vornale::common

// Its size and alternatives are those of the variant.
template <typename... Alternative>
struct std::variant_size<vornale::common::SharedVariant<Alternative...>>
    : std::variant_size<std::variant<Alternative...>> {};
template <std::size_t I, typename... Alternative>
struct std::variant_alternative<I, vornale::common::SharedVariant<Alternative...>>
    : std::variant_alternative<I, std::variant<Alternative...>> {};

// The instantiation of the copies, moves and destructor of a SharedVariant
// type (the type, or a name for it, after the first argument): declared with
// `extern` as the first argument, defined with an empty one. As explicit
// instantiations of common's template they stand in namespace vornale or
// outside it, with the type's name qualified from there.
#define VORNALE_SHARED_VARIANT(EXTERN, ...)                                                        \
  EXTERN template __VA_ARGS__::SharedVariant(const SharedVariant& other);                          \
  EXTERN template __VA_ARGS__::SharedVariant(SharedVariant&& other) noexcept;                      \
  EXTERN template __VA_ARGS__& __VA_ARGS__::operator=(const SharedVariant& other);                 \
  EXTERN template __VA_ARGS__& __VA_ARGS__::operator=(SharedVariant&& other) noexcept;             \
  EXTERN template __VA_ARGS__::~SharedVariant()

// The same for its equality, where the alternatives have one.
#define VORNALE_SHARED_VARIANT_EQUALITY(EXTERN, ...)                                               \
  EXTERN template bool __VA_ARGS__::operator==(const SharedVariant& other) const
