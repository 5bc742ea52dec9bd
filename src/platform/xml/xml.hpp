#pragma once
// XML documents as plain trees, read and written through libxml2 (only
// xml.cpp sees its headers). The tree is namespace-unaware: names keep their
// prefixes and namespace declarations are attributes like any other.
//
// A document read here is outside input: no entity is expanded, no DTD or
// other external file is loaded, nothing is fetched from the network, and a
// document holding an entity reference (other than the five predefined ones
// and character references) is refused. Text of white space only, comments
// and processing instructions are dropped; CDATA sections become text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::platform::xml {

struct Attribute {
  std::string name;
  std::string value;

  friend bool operator==(const Attribute&, const Attribute&) = default;
};

struct Node;

struct Element {
  std::string name;
  // In document order.
  std::vector<Attribute> attributes;
  std::vector<Node> children;
  // The line of its start tag in the document it was read from; 0 for an
  // element made in memory.
  std::int64_t line = 0;
};

// Character data, or an element.
struct Node {
  std::variant<std::string, Element> content;
};

// The element's first attribute of that name; null when it has none.
const Attribute* findAttribute(const Element& element, std::string_view name);

// Whether XML 1.0 can carry the character: no control character other than
// tab, line feed and carriage return, no surrogate, U+FFFE or U+FFFF.
bool carriesCharacter(char32_t c);

// Whether XML 1.0 can carry the text as characters: well-formed UTF-8 (no
// overlong form, surrogate or code beyond U+10FFFF) of characters it
// carries.
bool carriesText(std::string_view text);

// The root element of the document in `bytes`; the document's own
// declaration decides its character encoding. A failure gives the parser's
// message.
std::expected<Element, std::string> parseDocument(std::string_view bytes);

// The document of `root` in UTF-8: an XML declaration, then each element on
// a line of its own, indented by its depth. Fails, naming the culprit, when
// a name is no XML name or a text holds what XML 1.0 cannot carry
// (ill-formed UTF-8, control characters other than tab, line feed and
// carriage return).
std::expected<std::string, std::string> writeDocument(const Element& root);

} // namespace vornale::platform::xml
