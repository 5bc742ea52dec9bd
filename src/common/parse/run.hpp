#pragma once
// Running a parser over one text.

#include "common/parse/combinator.hpp"

#include <expected>
#include <string_view>

namespace vornale::common::parse {

template <typename T> struct Parsed {
  T value;
  Position end; // where the parser stopped
};

// Runs p over the input from `start`. Nothing requires p to reach the end
// of the input: grammars that must end with `<< eof()`.
template <ParserArg P>
std::expected<Parsed<ValueOf<ParserOf<P>>>, ParseError> runParser(P&& p, const Input& input,
                                                                  Position start = {}) {
  const auto parser = asParser(std::forward<P>(p));
  auto r = parser(State{&input, start});
  if (!r.ok())
    return std::unexpected(toParseError(r.error, input));
  return Parsed<ValueOf<ParserOf<P>>>{std::move(*r.value), r.state.pos};
}

namespace detail {
template <typename T>
std::expected<T, ParseError> valueOnly(std::expected<Parsed<T>, ParseError> parsed) {
  if (!parsed)
    return std::unexpected(std::move(parsed.error()));
  return std::move(parsed->value);
}
} // namespace detail

// Runs p over a UTF-8 text (parseText) or a byte string (parseBytes) under
// a source name, from line 1, column 1, with tab stops every 8 columns.
template <ParserArg P>
std::expected<ValueOf<ParserOf<P>>, ParseError> parseText(P&& p, std::string_view sourceName,
                                                          std::string_view text) {
  const Input input{text, Encoding::Utf8, std::string(sourceName)};
  return detail::valueOnly(runParser(std::forward<P>(p), input));
}

template <ParserArg P>
std::expected<ValueOf<ParserOf<P>>, ParseError> parseBytes(P&& p, std::string_view sourceName,
                                                           std::string_view bytes) {
  const Input input{bytes, Encoding::Bytes, std::string(sourceName)};
  return detail::valueOnly(runParser(std::forward<P>(p), input));
}

} // namespace vornale::common::parse
