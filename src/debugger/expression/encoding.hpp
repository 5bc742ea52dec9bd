#pragma once
// A character encoding of the debugger's character-set settings. An encoding
// is identified by its name alone: the settings are stored, parsed and
// reported, and nothing converts characters with them.

#include "common/show.hpp"

#include <string>

namespace vornale::debugger::expression {

struct Encoding {
  std::string encodingName;

  friend bool operator==(const Encoding&, const Encoding&) = default;
};

inline const Encoding encodingUTF8{"UTF-8"};
inline const Encoding encodingUTF32{"UTF-32"};

// Encoding {encodingName = "UTF-8"}, in parentheses as an argument.
inline void showsPrec(std::string& out, int prec, const Encoding& e) {
  common::showRecord(out, prec, "Encoding", common::field("encodingName", e.encodingName));
}

} // namespace vornale::debugger::expression
