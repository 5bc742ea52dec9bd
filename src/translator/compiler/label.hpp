#pragma once
// The label of a basic block of the back end's control-flow graphs: an
// opaque number that tells blocks apart, shown "L" and the number.

#include <compare>
#include <cstdint>
#include <string>

namespace vornale::translator::compiler {

struct Label {
  std::int64_t number;
  friend bool operator==(const Label&, const Label&) = default;
  friend auto operator<=>(const Label&, const Label&) = default;
};

// "L7", never parenthesised.
void showsPrec(std::string& out, int prec, const Label& l);

} // namespace vornale::translator::compiler
