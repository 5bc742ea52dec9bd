#pragma once
// AlternativeStorage: one of a list of alternatives held in place, with its
// position among them. A Nut instruction and an RPN step hold their
// alternative in one, in place of a std::variant (see the class).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace vornale::translator::target::nut::instruction_detail {

// The first of a list of types.
template <typename First, typename...> struct FirstOf { using type = First; };

// The position of T among Ts, where it is one of them exactly once.
template <typename T, typename... Ts> constexpr std::size_t positionOf() {
  constexpr std::array<bool, sizeof...(Ts)> matches{std::is_same_v<T, Ts>...};
  static_assert(std::ranges::count(matches, true) == 1, "the type is one of the alternatives");
  return static_cast<std::size_t>(std::ranges::find(matches, true) - matches.begin());
}

// One of the alternatives Ts held in place, with its position among them:
// what std::variant<Ts...> holds, with the operations an instruction uses.
// std::variant reaches the alternative at position n through n nested
// unions, with a constructor of each for every alternative it builds: for
// the 94 alternatives of an instruction, its copy and its move instantiated
// some 4,400 constructors each, most of what a source that compiles them,
// or that builds many kinds of instruction, cost to compile. Here each
// operation is one function per alternative, found by position in a table.
template <typename... Ts> class AlternativeStorage {
  static_assert(sizeof...(Ts) <= 255, "positions fit in a byte");
  // Moving one never fails, so that assignment can give up the alternative
  // held before it takes the new one.
  static_assert((std::is_nothrow_move_constructible_v<Ts> && ...));

public:
  template <typename T, typename... Args>
  explicit AlternativeStorage(std::in_place_type_t<T>, Args&&... args)
      : position_(positionOf<T, Ts...>()) {
    ::new (static_cast<void*>(bytes_)) T(std::forward<Args>(args)...);
  }
  AlternativeStorage(const AlternativeStorage& other) : position_(other.position_) {
    copies[position_](bytes_, other.bytes_);
  }
  AlternativeStorage(AlternativeStorage&& other) noexcept : position_(other.position_) {
    moves[position_](bytes_, other.bytes_);
  }
  // The copy is made first: where it fails, this one is left as it was.
  AlternativeStorage& operator=(const AlternativeStorage& other) {
    if (this != &other)
      *this = AlternativeStorage(other);
    return *this;
  }
  AlternativeStorage& operator=(AlternativeStorage&& other) noexcept {
    if (this != &other) {
      destroys[position_](bytes_);
      moves[other.position_](bytes_, other.bytes_);
      position_ = other.position_;
    }
    return *this;
  }
  ~AlternativeStorage() { destroys[position_](bytes_); }

  std::size_t index() const { return position_; }

  template <typename T> const T* getIf() const {
    return position_ == positionOf<T, Ts...>() ? held<T>(bytes_) : nullptr;
  }

  // f(alternative held); f gives the same type for every alternative.
  template <typename F> decltype(auto) visit(F& f) const {
    using Result = std::invoke_result_t<F&, const typename FirstOf<Ts...>::type&>;
    static constexpr std::array<Result (*)(F&, const std::byte*), sizeof...(Ts)> calls{
        &call<Result, F, Ts>...};
    return calls[position_](f, bytes_);
  }

private:
  template <typename T> static const T* held(const std::byte* bytes) {
    return std::launder(reinterpret_cast<const T*>(bytes));
  }
  template <typename T> static T* held(std::byte* bytes) {
    return std::launder(reinterpret_cast<T*>(bytes));
  }
  template <typename T> static void copy(std::byte* to, const std::byte* from) {
    ::new (static_cast<void*>(to)) T(*held<T>(from));
  }
  template <typename T> static void move(std::byte* to, std::byte* from) noexcept {
    ::new (static_cast<void*>(to)) T(std::move(*held<T>(from)));
  }
  template <typename T> static void destroy(std::byte* bytes) noexcept { held<T>(bytes)->~T(); }
  template <typename Result, typename F, typename T>
  static Result call(F& f, const std::byte* bytes) {
    static_assert(std::is_same_v<std::invoke_result_t<F&, const T&>, Result>,
                  "the visitor gives the same type for every alternative");
    return f(*held<T>(bytes));
  }

  static constexpr std::array<void (*)(std::byte*, const std::byte*), sizeof...(Ts)> copies{
      &copy<Ts>...};
  static constexpr std::array<void (*)(std::byte*, std::byte*), sizeof...(Ts)> moves{&move<Ts>...};
  static constexpr std::array<void (*)(std::byte*), sizeof...(Ts)> destroys{&destroy<Ts>...};

  alignas(Ts...) std::byte bytes_[std::max({sizeof(Ts)...})];
  std::uint8_t position_;
};

} // namespace vornale::translator::target::nut::instruction_detail
