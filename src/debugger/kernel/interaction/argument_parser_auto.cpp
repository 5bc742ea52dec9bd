// Arguments of the settings that are either left to the debugger ("auto")
// or given a value: character sets, source language and architecture.

#include "debugger/kernel/interaction/argument_parser.hpp"

#include "common/arch.hpp"
#include "debugger/target/description.hpp"

#include <string>
#include <utility>

namespace vornale::debugger::kernel::interaction {

using namespace common::parse;

namespace {

using translator::clang::Arch;

// The keyword fails without consuming input when it does not match, so the
// explicit alternative then starts at the beginning of the argument.
template <typename T> ArgParser<AutoWrapper<T>> automatic(T value) {
  return withValue(symbolPrime(autoKeyword), AutoWrapper<T>{Auto<T>{std::move(value)}});
}

template <typename T> AutoWrapper<T> chosen(T value) {
  return AutoWrapper<T>{Explicit<T>{std::move(value)}};
}

ArgParser<AutoWrapper<expression::Encoding>> namedEncoding(std::string name) {
  if (auto encoding = expression::lookupEncoding(name))
    return pure(chosen(std::move(*encoding)));
  return fail<AutoWrapper<expression::Encoding>>("unknown character encoding: " + name);
}

ArgParser<AutoWrapper<Arch>> targetArchitecture(const ArgumentParserState* state) {
  const Arch target = state->targetConfig.asConfig->theArch;
  return choice(automatic(target),
                withValue(symbolPrime(common::archDisplayName(target)), chosen(target)));
}

} // namespace

const ArgParser<AutoWrapper<expression::Encoding>>& parseEncoding() {
  static const ArgParser<AutoWrapper<expression::Encoding>> parser =
      choice(automatic(expression::encodingUTF8), andThen(word(), namedEncoding));
  return parser;
}

const ArgParser<AutoWrapper<common::Language>>& parseLanguageAuto() {
  static const ArgParser<AutoWrapper<common::Language>> parser =
      choice(automatic(common::Language::C), map(parseLanguage(), chosen<common::Language>));
  return parser;
}

const ArgParser<AutoWrapper<Arch>>& parseArchitectureAuto() {
  static const ArgParser<AutoWrapper<Arch>> parser =
      andThen(argumentParserState(), targetArchitecture);
  return parser;
}

} // namespace vornale::debugger::kernel::interaction
