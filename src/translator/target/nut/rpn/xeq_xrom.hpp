#pragma once
// Calls of the module's own functions by XROM: in a module program every
// XEQ of a global label becomes an XROM call by the same name, except for
// the names that the option "xeq-from-rom" keeps.

#include "common/options/record.hpp"
#include "translator/target/nut/rpn/instruction.hpp"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vornale::translator::target::nut::rpn {

// A calculator text as a name: each code (0 to 255) the character with that
// code. Names compared with "xeq-from-rom" and the symbols of an RPN object
// are formed so.
std::string calculatorName(const Bytes& text);

// The predicate on names (UTF-8, one character per calculator code) that
// an XEQ becomes an XROM call for.
using XeqTransform = std::function<bool(const std::string&)>;

// The names of every value, split at white space; values of white space
// alone give none.
std::set<std::string> xeqKeepSet(const std::vector<std::string>& values);

// True for every name that is not kept as an XEQ.
XeqTransform transformXEQfun(const std::vector<std::string>& xeqFromRom);
template <typename Core>
XeqTransform transformXEQfun(const common::options::Options<Core>& options) {
  return transformXEQfun(options._optXEQROM);
}

// The program with each XEQ by a name the predicate holds for turned into an
// XROM call by that name, in the same context; every other node unchanged.
Program makeXROM(const XeqTransform& transform, const Program& program);

} // namespace vornale::translator::target::nut::rpn
