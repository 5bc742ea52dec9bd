#pragma once
// Readers of option arguments built on the parser kernel. An option that
// takes more than a plain string reads its argument with a text parser
// wrapped by `optionArgParse`: the whole argument must be accepted, and a
// rejection becomes the option's error text. Keywords are matched without
// regard to letter case by the kernel's `chunkIgnoreCase` (the keyword
// matcher `symbol'` of the option definitions).

#include "common/cli/parser.hpp"
#include "common/parse/parse.hpp"
#include "common/show.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace vornale::common::options {

// The argument reader that runs `parser` over the whole argument text, as
// it was given (nothing trimmed), under the source name "cmdline". A
// rejection is the error on lines of its own, without its position.
template <parse::ParserArg P> auto optionArgParse(P&& parser) {
  using T = parse::ValueOf<parse::ParserOf<P>>;
  const parse::Parser<T> whole(std::forward<P>(parser) << parse::eof());
  return cli::Reader<T>([whole](const std::string& argument) -> std::expected<T, std::string> {
    auto result = parse::parseText(whole, "cmdline", argument);
    if (!result)
      return std::unexpected(parse::errorTextMultiLine(result.error()));
    return std::move(*result);
  });
}

// The order in which to try alternatives named by `texts`: every text that
// extends another is tried before it, and of equal texts the later first.
// Gives indices into `texts`.
std::vector<std::size_t> orderAlternatives(const std::vector<std::string>& texts);

// The parser that accepts the display text of any of `values`, letter case
// ignored, and yields that value. With no values it always fails, naming
// nothing.
template <typename T> parse::Parser<T> altsParser(const std::vector<T>& values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const T& value : values)
    texts.push_back(show(value));
  std::vector<parse::Parser<T>> alternatives;
  alternatives.reserve(values.size());
  for (std::size_t index : orderAlternatives(texts))
    alternatives.emplace_back(
        parse::withValue(parse::chunkIgnoreCase(texts[index]), values[index]));
  return parse::choice(std::move(alternatives));
}

} // namespace vornale::common::options
