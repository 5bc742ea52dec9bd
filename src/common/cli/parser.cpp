/*
 * Holds the non-template part of the grammar builders, plus the storage for repeated elements. The
 * builders only assemble immutable nodes; matching and evaluation happen later, when the grammar
 * is run over the arguments. Elements that may be absent are paired with a `pure` fallback, which
 * supplies the value when nothing matched.
 */
#include "common/cli/parser.hpp"

#include <charconv>

namespace vornale::common::cli {

namespace detail {

Collected Collected::appended(Value v) const {
  Collected out;
  // Only a prefix that covers the whole vector may grow it in place; older holders keep their own
  // `size_` and so don't see the new value. With three values stored and `size_` 2, the third
  // belongs to another branch, so the first two are copied to a new vector.
  if (shared_ && shared_->size() == size_) {
    out.shared_ = shared_;
  } else {
    out.shared_ = std::make_shared<std::vector<Value>>();
    if (shared_)
      out.shared_->assign(shared_->begin(), shared_->begin() + static_cast<std::ptrdiff_t>(size_));
  }
  out.shared_->push_back(std::move(v));
  out.size_ = size_ + 1;
  return out;
}

// The vector may hold more than `size_` values, added by later trees, so the copy stops at
// `size_`.
std::vector<Value> Collected::values() const {
  if (!shared_)
    return {};
  // Not a braced list: that would make a list of two iterators held as values.
  return std::vector<Value>(shared_->begin(),
                            shared_->begin() + static_cast<std::ptrdiff_t>(size_));
}

} // namespace detail

Parser<bool> switchFlag(Mods mods) { return alt(flag(true, std::move(mods)), pure(false)); }

Reader<std::string> str() {
  return [](const std::string& text) -> std::expected<std::string, std::string> { return text; };
}

Reader<std::int64_t> integer() {
  return [](const std::string& text) -> std::expected<std::int64_t, std::string> {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // `from_chars` stops at the first character it can't use, so "12x" is caught by `ptr != end`.
    // It takes no leading plus or blank, and a number beyond 64 bits sets `ec`.
    if (ec != std::errc() || ptr != end || text.empty())
      return std::unexpected("cannot parse value `" + text + "'");
    return value;
  };
}

Parser<std::string> strOption(Mods mods) { return option(str(), std::move(mods)); }

Parser<std::string> strArgument(Mods mods) { return argument(str(), std::move(mods)); }

Parser<std::monostate> infoOption(std::string text, Mods mods) {
  Parser<std::monostate> request(detail::makeNode(
      detail::Leaf{detail::LeafKind::Info, std::move(mods), {}, {}, std::move(text)}));
  // An unmatched leaf has no value, so without this fallback the run would report the request as
  // missing.
  return alt(request, pure(std::monostate{}));
}

Parser<std::monostate> helpOption() {
  // Matching this leaf ends the parse before a value is taken, so the flag value, reader and text
  // stay empty.
  Parser<std::monostate> request(detail::makeNode(detail::Leaf{detail::LeafKind::Help,
                                                               {.longName = "help",
                                                                .shortName = 'h',
                                                                .help = "Show this help text",
                                                                .visibility = Visibility::Hidden},
                                                               {},
                                                               {},
                                                               {}}));
  return alt(request, pure(std::monostate{}));
}

} // namespace vornale::common::cli
