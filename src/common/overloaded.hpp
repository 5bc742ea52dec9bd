#pragma once
// Visitor helper for std::visit over the alternatives of a std::variant.

namespace vornale::common {

template <typename... Fs> struct overloaded : Fs... {
  using Fs::operator()...;
};
template <typename... Fs> overloaded(Fs...) -> overloaded<Fs...>;

} // namespace vornale::common
