#pragma once
// Runs a parser of the RPN source grammar in the tests of the parser.

#include "common/parse_util.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace vornale::translator::target::nut::rpn::testing {

// The value of `parser` over the whole of `text` (source "t.rpn"), or the
// one-line error with its position.
template <typename P> auto run(const P& parser, std::string_view text) {
  namespace p = common::parse;
  using T = p::ValueOf<p::ParserOf<const P&>>;
  const auto r = p::parseText(parser << p::eof(), "t.rpn", text);
  std::expected<T, std::string> out =
      r ? std::expected<T, std::string>(*r)
        : std::unexpected(common::parserErrorTextSingleLinePos(r.error()));
  if (!out && out.error().ends_with('\n'))
    out.error().pop_back();
  return out;
}

// The error of a run, or "no error".
std::string errorOf(const auto& result) { return result ? "no error" : result.error(); }

} // namespace vornale::translator::target::nut::rpn::testing
