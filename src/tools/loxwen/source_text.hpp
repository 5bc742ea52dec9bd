#pragma once
// The line layout shared by every board source the Ravivo tool writes:
// statements indented by seven blanks, each line ended by one line feed.

#include <string>
#include <string_view>

namespace vornale::tools::loxwen {

inline constexpr std::string_view statementIndent = "       ";

// The seven blanks, the statement and a line feed.
inline void appendStatement(std::string& out, std::string_view statement) {
  out += statementIndent;
  out += statement;
  out += '\n';
}

// A line from the first column.
inline void appendLine(std::string& out, std::string_view line) {
  out += line;
  out += '\n';
}

} // namespace vornale::tools::loxwen
