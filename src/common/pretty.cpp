/*
 * Builds documents as immutable trees of shared nodes and lays them out as text. The builders
 * choose no layout; that waits until renderPretty walks the tree with a stack of commands, each a
 * document with its indentation and mode. At a group met in broken mode it asks fits, which makes
 * the same walk without output over the group and what follows it on the line. Column and nesting
 * functions can be called in both walks, so they must give the same document for the same
 * argument.
 */
#include "common/pretty.hpp"

#include "common/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <variant>

namespace vornale::common::pretty {

namespace {

// The width is counted once, in characters, when the text is made. The layout just adds it to the
// column, so a newline inside the text would leave the column wrong up to the next break.
struct Text {
  std::string utf8;
  int width;
};
// A break: `flat` is what a flat group writes in its place; a hard break
// has no flat form.
struct Break {
  std::string_view flat;
  bool hard;
};
struct Cat {
  Doc a, b;
};
struct Nest {
  int indent;
  Doc d;
};
struct Group {
  Doc d;
};
struct Column {
  std::function<Doc(int)> f;
};
struct Nesting {
  std::function<Doc(int)> f;
};

} // namespace

struct Doc::Node {
  std::variant<std::monostate, Text, Break, Cat, Nest, Group, Column, Nesting> v;
};

namespace {

Doc make(auto alternative) {
  return Doc{std::make_shared<const Doc::Node>(Doc::Node{std::move(alternative)})};
}

const Doc& emptyDoc() {
  // Made from a node, not by Doc(), which copies its node from here and would re-enter this
  // initialisation.
  static const Doc d{std::make_shared<const Doc::Node>(Doc::Node{std::monostate{}})};
  return d;
}

bool isEmpty(const Doc& d) { return std::holds_alternative<std::monostate>(d.node().v); }

enum class Mode : std::uint8_t { Flat, Broken };

struct Cmd {
  int indent;
  Mode mode;
  Doc doc;
};

// Whether the first line of `first` followed by `rest` (taken from its top)
// holds in `room` more characters, starting at column `col`.
bool fits(long room, int col, Cmd first, const std::vector<Cmd>& rest) {
  // The top of the stack is its end. Commands of `rest` are copied in one at a time, only once the
  // group itself is used up, so the caller's stack stays as it was.
  std::vector<Cmd> work{std::move(first)};
  std::size_t next = rest.size();
  // Room of exactly 0 still fits: 11 characters in 11 columns pass, in 10 they end at -1.
  while (room >= 0) {
    if (work.empty()) {
      if (next == 0)
        return true;
      work.push_back(rest[--next]);
    }
    Cmd c = std::move(work.back());
    work.pop_back();
    const auto& v = c.doc.node().v;
    if (const auto* t = std::get_if<Text>(&v)) {
      room -= t->width;
      col += t->width;
    } else if (const auto* b = std::get_if<Break>(&v)) {
      // Only commands from `rest` can be broken here, as `first` comes in flat. Their break ends
      // the line, and all before it has fitted.
      if (c.mode == Mode::Broken)
        return true;
      if (b->hard)
        return false;
      room -= static_cast<long>(b->flat.size());
      col += static_cast<int>(b->flat.size());
    } else if (const auto* k = std::get_if<Cat>(&v)) {
      // The second part goes in first, so that the first part is taken next.
      work.push_back({c.indent, c.mode, k->b});
      work.push_back({c.indent, c.mode, k->a});
    } else if (const auto* n = std::get_if<Nest>(&v)) {
      work.push_back({c.indent + n->indent, c.mode, n->d});
    } else if (const auto* g = std::get_if<Group>(&v)) {
      work.push_back({c.indent, c.mode, g->d});
    } else if (const auto* f = std::get_if<Column>(&v)) {
      work.push_back({c.indent, c.mode, f->f(col)});
    } else if (const auto* f = std::get_if<Nesting>(&v)) {
      work.push_back({c.indent, c.mode, f->f(c.indent)});
    }
  }
  return false;
}

} // namespace

Doc::Doc() : node_(emptyDoc().node_) {}

// Counts the bytes that do not continue a character (continuation bytes are 10xxxxxx): "Σμ" has
// four bytes and width 2.
int textWidth(std::string_view utf8) {
  int n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++n;
  return n;
}

Doc empty() { return emptyDoc(); }

Doc text(std::string_view utf8) {
  if (utf8.empty())
    return emptyDoc();
  return make(Text{std::string(utf8), textWidth(utf8)});
}

Doc chr(char32_t c) {
  std::string s;
  appendUtf8(s, c);
  return text(s);
}

Doc line() { return make(Break{" ", false}); }
Doc linebreak() { return make(Break{"", false}); }
Doc hardline() { return make(Break{"", true}); }
Doc softline() { return group(line()); }
Doc softbreak() { return group(linebreak()); }

Doc operator+(const Doc& a, const Doc& b) {
  if (isEmpty(a))
    return b;
  if (isEmpty(b))
    return a;
  return make(Cat{a, b});
}

namespace {

Doc joined(const std::vector<Doc>& docs, const Doc& separator) {
  Doc out;
  bool first = true;
  for (const Doc& d : docs) {
    // An empty document in the list still gets its separator: vcat of an empty text and "a" is a
    // line break followed by "a".
    out = first ? d : out + separator + d;
    first = false;
  }
  return out;
}

} // namespace

Doc hcat(const std::vector<Doc>& docs) { return joined(docs, emptyDoc()); }
Doc vcat(const std::vector<Doc>& docs) { return joined(docs, linebreak()); }
Doc hsep(const std::vector<Doc>& docs) { return joined(docs, chr(U' ')); }

Doc nest(int i, const Doc& d) { return make(Nest{i, d}); }
Doc group(const Doc& d) { return make(Group{d}); }
Doc column(std::function<Doc(int)> f) { return make(Column{std::move(f)}); }
Doc nesting(std::function<Doc(int)> f) { return make(Nesting{std::move(f)}); }

Doc align(const Doc& d) {
  // With the current column k and nesting i, nesting by k - i brings the breaks of d to i + (k -
  // i) = k, whatever nests lie around it.
  return column([d](int k) { return nesting([d, k](int i) { return nest(k - i, d); }); });
}

Doc fill(int width, const Doc& d) {
  return column([d, width](int start) {
    return d + column([width, start](int end) {
             // The inner function runs after d is laid out, so `end` is the column d really
             // reached: from 10 to 12 with width 5, three blanks follow. If d breaks lines, its
             // last line is padded to column start + width.
             const int used = end - start;
             return used >= width ? emptyDoc() : text(std::string(width - used, ' '));
           });
  });
}

std::string renderPretty(double ribbon, int width, const Doc& d) {
  const int ribbonWidth =
      std::clamp(static_cast<int>(std::lround(width * ribbon)), 0, std::max(width, 0));
  std::string out;
  int col = 0;
  std::vector<Cmd> stack{{0, Mode::Broken, d}};
  while (!stack.empty()) {
    // Moved out of the stack, since `v` points into the node that `c` keeps alive and the pushes
    // below may move the stack's elements.
    Cmd c = std::move(stack.back());
    stack.pop_back();
    const auto& v = c.doc.node().v;
    if (const auto* t = std::get_if<Text>(&v)) {
      out += t->utf8;
      col += t->width;
    } else if (const auto* b = std::get_if<Break>(&v)) {
      if (c.mode == Mode::Flat && !b->hard) {
        out += b->flat;
        col += static_cast<int>(b->flat.size());
      } else {
        out += '\n';
        out.append(static_cast<std::size_t>(std::max(c.indent, 0)), ' ');
        col = c.indent;
      }
    } else if (const auto* k = std::get_if<Cat>(&v)) {
      stack.push_back({c.indent, c.mode, k->b});
      stack.push_back({c.indent, c.mode, k->a});
    } else if (const auto* n = std::get_if<Nest>(&v)) {
      stack.push_back({c.indent + n->indent, c.mode, n->d});
    } else if (const auto* g = std::get_if<Group>(&v)) {
      Cmd flat{c.indent, Mode::Flat, g->d};
      // In flat mode nothing is measured: the group around this one was already found to fit with
      // its contents flat.
      if (c.mode == Mode::Broken) {
        // The ribbon is counted from the nesting, the page from column 0. At width 10, ribbon 4,
        // indentation 4 and column 4 the room is min(6, 4) = 4.
        const long room = std::min<long>(width - col, ribbonWidth - col + c.indent);
        // `stack` no longer holds the group, only what follows it, so text directly behind the
        // group counts too and can make it break.
        if (!fits(room, col, flat, stack))
          flat.mode = Mode::Broken;
      }
      stack.push_back(std::move(flat));
    } else if (const auto* f = std::get_if<Column>(&v)) {
      stack.push_back({c.indent, c.mode, f->f(col)});
    } else if (const auto* f = std::get_if<Nesting>(&v)) {
      stack.push_back({c.indent, c.mode, f->f(c.indent)});
    }
  }
  return out;
}

std::string showPretty(const Doc& d) { return renderPretty(1.0, 79, d); }

void showPrettyIO(std::ostream& out, const Doc& d) { out << showPretty(d); }

PContext pContext(const std::vector<std::string>& names, AddressPrinter adr) {
  int longest = 0;
  for (const auto& name : names)
    longest = std::max(longest, textWidth(name));
  // Must come before `adr` is moved into the context below, as it calls it.
  const int rangeWidth = 2 * textWidth(adr(0)) + 1;
  return PContext{std::move(adr), 4, std::max(8, 1 + longest), rangeWidth};
}

} // namespace vornale::common::pretty
