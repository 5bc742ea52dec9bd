#pragma once
// The document printer of the list files and the reports (Wadler/Leijen
// style): documents built from texts, concatenation, nesting, line breaks
// that a group may put on one line, alignment and padding, laid out at a
// page width and ribbon fraction; and the pretty-print context the
// linker's reports share for printing addresses.
//
// Widths and columns count characters (code points of the UTF-8 texts), not
// bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::common::pretty {

class Doc {
public:
  struct Node;

  // The empty document: it takes no room.
  Doc();
  explicit Doc(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  const Node& node() const { return *node_; }

private:
  std::shared_ptr<const Node> node_;
};

Doc empty();
// A text without line breaks; the empty text is the empty document.
Doc text(std::string_view utf8);
Doc chr(char32_t c);
// A line break that a group lays out as one blank.
Doc line();
// A line break that a group lays out as nothing.
Doc linebreak();
// A line break in every layout; a group holding one is never flat.
Doc hardline();
// line and linebreak, each in a group of its own.
Doc softline();
Doc softbreak();

// Concatenation: b follows a directly.
Doc operator+(const Doc& a, const Doc& b);
Doc hcat(const std::vector<Doc>& docs);
// The documents one per line (joined by linebreak).
Doc vcat(const std::vector<Doc>& docs);
// The documents joined by blanks.
Doc hsep(const std::vector<Doc>& docs);

// The line breaks of d indent by i more columns.
Doc nest(int i, const Doc& d);
// d on one line when the rest of the current line fits, as it stands
// otherwise.
Doc group(const Doc& d);
// The line breaks of d indent to the column where d starts.
Doc align(const Doc& d);
// The document of the current column, of the current nesting.
Doc column(std::function<Doc(int)> f);
Doc nesting(std::function<Doc(int)> f);
// d padded with blanks to `width` columns; a wider d is kept whole and the
// next document follows it directly.
Doc fill(int width, const Doc& d);

// The layout at `width` columns of which at most ribbon × width hold text
// on one line (indentation not counted).
std::string renderPretty(double ribbon, int width, const Doc& d);

// The layout at 79 columns, ribbon 1.0, with nothing appended.
std::string showPretty(const Doc& d);
void showPrettyIO(std::ostream& out, const Doc& d);

// ---------------------------------------------------------------------------
// Pretty-print context of the linker's reports

using AddressPrinter = std::function<std::string(std::uint64_t)>;

struct PContext {
  AddressPrinter ppadr; // prints addresses and sizes alike
  int ppIndent = 4;
  int ppSectionWidth = 8;
  int ppAddressRangeWidth = 1;
};

// A context for these section names: indentation 4, a name column one wider
// than the longest name (8 at least), a range column holding two addresses
// of the width of ppadr(0) and the "-" between them.
PContext pContext(const std::vector<std::string>& names, AddressPrinter adr);

// The number of characters of a UTF-8 text.
int textWidth(std::string_view utf8);

} // namespace vornale::common::pretty
