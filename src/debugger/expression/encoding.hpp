#pragma once
// The character encodings of the debugger's character-set settings. An
// encoding is identified by its name alone: the settings are stored, parsed
// and reported, and nothing converts characters with them.

#include "common/show.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vornale::debugger::expression {

struct Encoding {
  std::string encodingName;

  friend bool operator==(const Encoding&, const Encoding&) = default;
};

// The known encodings, UTF-8 and UTF-32, each under its name in upper case.
const std::map<std::string, Encoding>& encodings();

// The known encoding of that name. Each character of the name is mapped to
// its simple upper-case form and the result compared exactly with the
// table's names: "utf-8" finds UTF-8, "UTF8" and "utf-8 " find nothing.
std::optional<Encoding> lookupEncoding(std::string_view name);

namespace encoding_detail {
// What lookupEncoding finds for the name; an internal error with the text
// `missing` when it finds nothing.
Encoding knownEncoding(std::string_view name, std::string_view missing);
} // namespace encoding_detail

// Looked up once. Inline, so that they are ready before any later variable
// of a source that includes this header is initialised.
inline const Encoding encodingUTF8 = encoding_detail::knownEncoding("UTF-8", "no UTF-8 encoding");
inline const Encoding encodingUTF32 =
    encoding_detail::knownEncoding("UTF-32", "no UTF-32 encoding");

// Encoding {encodingName = "UTF-8"}, in parentheses as an argument.
inline void showsPrec(std::string& out, int prec, const Encoding& e) {
  common::showRecord(out, prec, "Encoding", common::field("encodingName", e.encodingName));
}

} // namespace vornale::debugger::expression
