// Keywords of command arguments, matched exactly or in any letter case.

#include "debugger/kernel/interaction/argument_parser.hpp"

namespace vornale::debugger::kernel::interaction {

using namespace common::parse;

ArgParser<std::string> symbol(std::string_view keyword) { return lexeme(chunk(keyword)); }

ArgParser<std::string> symbolPrime(std::string_view keyword) {
  return lexeme(chunkIgnoreCase(keyword));
}

} // namespace vornale::debugger::kernel::interaction
