/*
 * Turns the model of one MI line into text, working from the outside in: a record writes its
 * prefix, its class name and its results, and a value recurses through tuples and lists until it
 * reaches a leaf. Leaf text and stream text both go through cStringLiteral, the one place that
 * quotes and escapes, while result names and class names bypass it. The functions share no mutable
 * state, so the text depends only on the line passed in and on the formatters its leaves carry.
 */
#include "debugger/mi/output.hpp"

#include "common/overloaded.hpp"

#include <array>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

namespace {

using common::overloaded;

// Indexed by the ordinal of MiRecordClass, so the order here must be the order of the enumerators:
// ordinal 5, AsyncClassStopped, gives "stopped". Swapped entries would still compile and put a
// wrong class name on the wire.
constexpr std::array<std::string_view, 14> classNames = {"done",
                                                         "running",
                                                         "connected",
                                                         "error",
                                                         "exit",
                                                         "stopped",
                                                         "thread-group-added",
                                                         "thread-group-removed",
                                                         "thread-group-started",
                                                         "thread-group-exited",
                                                         "thread-created",
                                                         "thread-exited",
                                                         "thread-selected",
                                                         "breakpoint-modified"};

// Writes commas between items only, so an empty list adds nothing and its caller's brackets stand
// alone, as in {} or [].
template <typename T> void showJoined(std::string& out, const std::vector<T>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      out += ',';
    out += show(items[i]);
  }
}

// The text as the body of a C string literal: a double quote and a
// backslash escaped, line feed and tab by their letters, every other byte
// outside printable ASCII (non-ASCII characters byte by byte) as three
// octal digits, so that no digit after it can lengthen the escape. A
// client decodes it back to exactly the text's bytes, and the line is
// printable ASCII, which a client that splits its input into chunks before
// it decodes UTF-8 still reads whole.
void appendCStringBody(std::string& out, std::string_view text) {
  for (const char c : text) {
    // Where char is signed, a byte above 127 is negative and would fail the range test and shift
    // into wrong digits; the unsigned copy avoids both.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte >= 32 && byte < 127) {
      out += c;
    } else {
      out += '\\';
      // Two, three and three bits make the digits, so the first is at most 3. Byte 0xa9 is 169:
      // 169 >> 6 is 2, 21 & 7 is 5, 169 & 7 is 1, written as \251.
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    }
  }
}

std::string cStringLiteral(std::string_view text) {
  std::string out = "\"";
  appendCStringBody(out, text);
  out += '"';
  return out;
}

} // namespace

// These three fit MiLeafBool's formatter, so the leaf itself chooses which pair of words its flag
// becomes.
std::string boolYN(bool flag) { return flag ? "y" : "n"; }
std::string bool10(bool flag) { return flag ? "1" : "0"; }
std::string booltf(bool flag) { return flag ? "true" : "false"; }

std::string_view show(RecordType type) {
  switch (type) {
  case RecordType::ResultRecord: return "^";
  case RecordType::AsyncRecord: return "*";
  case RecordType::NotifyRecord: return "=";
  }
  // Reached only by a value that is none of the enumerators, since each of them returns above.
  return "";
}

std::string_view show(MiRecordClass recordClass) {
  return classNames[static_cast<std::size_t>(common::ordinal(recordClass))];
}

std::string show(const MiLeafValue& leaf) {
  // Flag and address leaves call their formatter here, at show time, so it must be set: calling an
  // empty std::function throws. A shown value uses its stored display text and ignores its address
  // formatter.
  return std::visit(overloaded{
                        [](const MiLeafString& l) { return l.text; },
                        [](const MiLeafBool& l) { return l.formatter(l.flag); },
                        [](const MiLeafInteger& l) { return std::to_string(l.integer); },
                        [](const MiLeafIntegerList& l) {
                          // The numbers become one string, not an MI list: {1, 2} ends up as the
                          // single literal "1, 2", and no numbers as an empty one.
                          std::string out;
                          for (std::size_t i = 0; i < l.integers.size(); ++i)
                            out += (i > 0 ? ", " : "") + std::to_string(l.integers[i]);
                          return out;
                        },
                        [](const MiLeafFullAddress& l) { return l.formatter(l.address); },
                        [](const MiLeafShownValue& l) { return l.displayText; },
                    },
                    leaf);
}

std::string show(const MiValue& value) {
  std::string out;
  // The leaf's text arrives plain and is escaped exactly once, here. Escaping it in the leaf
  // overload as well would double every backslash.
  std::visit(overloaded{
                 [&](const MiLeaf& l) { out += cStringLiteral(show(l.leaf)); },
                 [&](const MiTuple& t) {
                   out += '{';
                   showJoined(out, t.results);
                   out += '}';
                 },
                 [&](const MiValueList& l) {
                   out += '[';
                   showJoined(out, l.values);
                   out += ']';
                 },
                 [&](const MiResultList& l) {
                   // Both kinds of list use square brackets and differ only in their items:
                   // ["1","a"] for values, [a="-5"] for results.
                   out += '[';
                   showJoined(out, l.results);
                   out += ']';
                 },
             },
             value.value);
  return out;
}

std::string show(const MiResult& result) { return result.name + "=" + show(result.value); }

std::string show(const MiOutput& output) {
  return std::visit(overloaded{
                        [](const MiRecord& r) {
                          std::string out(show(r.recordType));
                          out += show(r.recordClass);
                          // The comma leads each result, the first included, because the class
                          // name stands before it; a record without results is just ^done.
                          for (const MiResult& result : r.results)
                            out += "," + show(result);
                          return out;
                        },
                        [](const MiOutputStream& s) {
                          // A newline within the text becomes a backslash and an n, so the text
                          // cannot break the line in two.
                          return streamIndicator(s.stream) + cStringLiteral(s.text);
                        },
                    },
                    output);
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
