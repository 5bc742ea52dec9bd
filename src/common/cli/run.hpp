#pragma once
// Running a command-line grammar over the arguments of a program, and the
// texts it shows: the help listing, the usage line and the usage errors.
//
// Options and positional arguments may be interleaved; a lone "--" makes
// every later argument positional and a lone "-" is a positional argument.
// A long option takes its argument as the next word or after "="
// (--output-file=a.o), a short one as the next word or attached (-oa.o);
// short switches may be grouped behind one dash (-lg); a dash inside a group
// is no switch, and the whole argument is an invalid option. Long names must
// be written in full. Reading takes time linear in the length of the command
// line.

#include "common/cli/parser.hpp"

#include <any>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::common::cli {

// The texts around a grammar: the header heads the help listing, the
// program description follows the usage line, and a usage error ends the
// program with `failureStatus`.
struct ParserInfo {
  std::string header;
  std::string progDesc;
  int failureStatus = 1;
};

// The ways a parse can end besides a value.
struct HelpRequested {};
struct InfoRequested {
  std::string text;
};
struct UsageError {
  std::string message;
};

template <typename T> using ParseResult = std::variant<T, HelpRequested, InfoRequested, UsageError>;

// Raised to end the program with `status` (after help, version or a usage
// error, and by the error exit); the top level lets it through unchanged.
struct ExitRequest {
  int status;
};

namespace detail {
using Outcome = std::variant<Value, HelpRequested, InfoRequested, UsageError>;
Outcome runGrammar(const NodePtr& grammar, const std::vector<std::string>& args);
std::string helpText(const NodePtr& grammar, const ParserInfo& info, std::string_view progName);
std::string usageErrorText(const NodePtr& grammar, const ParserInfo& info,
                           std::string_view progName, std::string_view message);
} // namespace detail

// Reads `args` (without the program name) from left to right. A help or
// information request, or an error, ends the parse where it is found.
template <typename T>
ParseResult<T> parse(const Parser<T>& grammar, const std::vector<std::string>& args) {
  detail::Outcome outcome = detail::runGrammar(grammar.node(), args);
  return std::visit(
      [](auto&& r) -> ParseResult<T> {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, detail::Value>)
          return std::any_cast<T>(std::move(r));
        else
          return std::move(r);
      },
      std::move(outcome));
}

// The help listing: header, usage line with the program description, and
// "Available options:" with every entry that is not internal.
template <typename T>
std::string helpText(const Parser<T>& grammar, const ParserInfo& info, std::string_view progName) {
  return detail::helpText(grammar.node(), info, progName);
}

// What a usage error shows: the message, an empty line, the usage line and
// the program description.
template <typename T>
std::string usageErrorText(const Parser<T>& grammar, const ParserInfo& info,
                           std::string_view progName, std::string_view message) {
  return detail::usageErrorText(grammar.node(), info, progName, message);
}

// Parses `args` and gives the value; help and information requests are
// written on standard output and end the program with status 0, a usage
// error on standard error with `failureStatus`, each by an ExitRequest.
template <typename T>
T execParser(const Parser<T>& grammar, const ParserInfo& info, std::string_view progName,
             const std::vector<std::string>& args);

namespace detail {
[[noreturn]] void exitWith(const NodePtr& grammar, const ParserInfo& info,
                           std::string_view progName, const Outcome& outcome);
} // namespace detail

template <typename T>
T execParser(const Parser<T>& grammar, const ParserInfo& info, std::string_view progName,
             const std::vector<std::string>& args) {
  detail::Outcome outcome = detail::runGrammar(grammar.node(), args);
  if (auto* value = std::get_if<detail::Value>(&outcome))
    return std::any_cast<T>(std::move(*value));
  detail::exitWith(grammar.node(), info, progName, outcome);
}

} // namespace vornale::common::cli
