/*
 * Turns XML bytes into an Element tree and back, with libxml2 in between. Parsing builds a libxml2
 * document, checks that it is well formed and lets `convert` copy it node by node into plain
 * values. Writing goes the other way: `build` checks names and texts while it makes a libxml2
 * document, which is then serialised into a buffer. Both entry points call `initialise` first,
 * since the entity loader it installs must be in place before libxml2 does any work. Failures come
 * back as messages in std::expected.
 */
#include "platform/xml/xml.hpp"

#include "common/utf8.hpp"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

namespace vornale::platform::xml {

namespace {

struct FreeDoc {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct FreeParser {
  void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};
struct FreeString {
  void operator()(xmlChar* s) const { xmlFree(s); }
};
struct FreeBuffer {
  void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
using DocPtr = std::unique_ptr<xmlDoc, FreeDoc>;

// No document read or written here may make libxml2 open anything: every
// external DTD, entity or other resource is refused before it is opened.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// The loader is a setting of the whole process, so other users of libxml2 in the program get it
// too; call_once keeps concurrent first calls from racing.
void initialise() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(refuseExternal);
  });
}

const xmlChar* chars(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// libxml2 may give null for an absent string, such as the value of an attribute written as y="";
// here that becomes the empty string.
std::string text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

std::string qualifiedName(const xmlChar* name, const xmlNs* ns) {
  if (ns && ns->prefix)
    return text(ns->prefix) + ":" + text(name);
  return text(name);
}

bool isBlank(std::string_view s) {
  return s.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

std::string entityRefused(const xmlNode* ref) {
  return "line " + std::to_string(ref->line) + ": the entity reference &" + text(ref->name) +
         "; is not expanded";
}

std::expected<Element, std::string> convert(const xmlNode* node) {
  Element element{qualifiedName(node->name, node->ns), {}, {}, xmlGetLineNo(node)};
  // libxml2 keeps namespace declarations apart from the other attributes, so they come first in
  // the result: a tag with x="1" xmlns="u" gives xmlns, then x.
  for (const xmlNs* ns = node->nsDef; ns; ns = ns->next)
    element.attributes.push_back(
        {ns->prefix ? "xmlns:" + text(ns->prefix) : std::string("xmlns"), text(ns->href)});
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    // This check must precede xmlNodeListGetString, which with its last argument 1 would put the
    // entity's content into the value.
    for (const xmlNode* c = a->children; c; c = c->next)
      if (c->type == XML_ENTITY_REF_NODE)
        return std::unexpected(entityRefused(c));
    const std::unique_ptr<xmlChar, FreeString> value(
        xmlNodeListGetString(node->doc, a->children, 1));
    element.attributes.push_back({qualifiedName(a->name, a->ns), text(value.get())});
  }
  for (const xmlNode* c = node->children; c; c = c->next) {
    switch (c->type) {
    case XML_ELEMENT_NODE: {
      auto child = convert(c);
      if (!child)
        return child;
      element.children.push_back(Node{std::move(*child)});
      break;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      // Blankness is judged per node: white space between elements goes, but a text with any other
      // character keeps its outer white space.
      if (std::string content = text(c->content); !isBlank(content))
        element.children.push_back(Node{std::move(content)});
      break;
    case XML_COMMENT_NODE:
    case XML_PI_NODE: break;
    case XML_ENTITY_REF_NODE: return std::unexpected(entityRefused(c));
    default:
      return std::unexpected("line " + std::to_string(c->line) + ": unexpected node in " +
                             element.name);
    }
  }
  return element;
}

std::string parserMessage(xmlParserCtxt* parser) {
  const xmlError* error = xmlCtxtGetLastError(parser);
  if (!error || !error->message)
    return "not a well-formed XML document";
  std::string message = error->message;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
    message.pop_back();
  return "line " + std::to_string(error->line) + ": " + message;
}

bool isName(const std::string& name) {
  // `carriesText` comes before the libxml2 check because `chars` passes a C string: "a\0b" would
  // be judged as "a" alone, but a zero byte is refused first.
  return !name.empty() && carriesText(name) && xmlValidateNameValue(chars(name)) == 1;
}

// Builds `element` under `parent` (the document itself when null); the
// document owns every node as soon as it is made, so a failure frees them.
std::expected<void, std::string> build(xmlDoc* doc, xmlNode* parent, const Element& element) {
  if (!isName(element.name))
    return std::unexpected("the element name \"" + element.name + "\" is no XML name");
  xmlNode* node = xmlNewDocNode(doc, nullptr, chars(element.name), nullptr);
  if (!node)
    return std::unexpected(std::string("out of memory"));
  if (parent)
    xmlAddChild(parent, node);
  else
    xmlDocSetRootElement(doc, node);
  for (const Attribute& a : element.attributes) {
    if (!isName(a.name))
      return std::unexpected("the attribute name \"" + a.name + "\" of " + element.name +
                             " is no XML name");
    // A value "x\0y" would reach libxml2 as "x", so it has to be refused before xmlNewProp. The
    // value goes in unescaped; the serialiser does the escaping.
    if (!carriesText(a.value))
      return std::unexpected("the attribute " + a.name + " of " + element.name +
                             " holds a character that XML cannot carry");
    xmlNewProp(node, chars(a.name), chars(a.value));
  }
  for (const Node& child : element.children) {
    if (const auto* s = std::get_if<std::string>(&child.content)) {
      if (!carriesText(*s))
        return std::unexpected("the text of " + element.name +
                               " holds a character that XML cannot carry");
      // xmlAddChild merges a text node into a text node just before it, so neighbouring text
      // children come out as one run.
      xmlAddChild(node, xmlNewDocText(doc, chars(*s)));
    } else if (auto built = build(doc, node, std::get<Element>(child.content)); !built) {
      return built;
    }
  }
  return {};
}

} // namespace

bool carriesCharacter(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The empty text passes, as all_of holds for no characters; `isName` therefore tests for emptiness
// itself.
bool carriesText(std::string_view text) {
  // Strictly well formed: an overlong form (C0 AF for "/") is no UTF-8,
  // and a parser refuses it when the document is read back.
  if (common::firstIllFormedUtf8(text))
    return false;
  const std::u32string characters = common::decodeUtf8(text);
  return std::ranges::all_of(characters, carriesCharacter);
}

// The result points into `element.attributes`; `readElement` subtracts the start of that vector to
// get the attribute's index, so a pointer to a copy would not do.
const Attribute* findAttribute(const Element& element, std::string_view name) {
  for (const Attribute& attribute : element.attributes)
    if (attribute.name == name)
      return &attribute;
  return nullptr;
}

std::expected<Element, std::string> parseDocument(std::string_view bytes) {
  initialise();
  // xmlCtxtReadMemory takes its length as an int, so the cast below keeps the size only up to
  // INT_MAX.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX))
    return std::unexpected(std::string("the document is too large"));
  const std::unique_ptr<xmlParserCtxt, FreeParser> parser(xmlNewParserCtxt());
  if (!parser)
    return std::unexpected(std::string("out of memory"));
  // No entity substitution, no DTD loading or validation, no network.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                      XML_PARSE_NOCDATA | XML_PARSE_BIG_LINES;
  const DocPtr doc(xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()),
                                     nullptr, nullptr, options));
  if (!doc || !parser->wellFormed)
    return std::unexpected(parserMessage(parser.get()));
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root)
    return std::unexpected(std::string("the document has no root element"));
  // `convert` copies names and texts into strings of the tree's own, so nothing in it points into
  // the document freed on return.
  return convert(root);
}

std::expected<std::string, std::string> writeDocument(const Element& root) {
  initialise();
  const DocPtr doc(xmlNewDoc(BAD_CAST "1.0"));
  if (!doc)
    return std::unexpected(std::string("out of memory"));
  if (auto built = build(doc.get(), nullptr, root); !built)
    return std::unexpected(built.error());
  const std::unique_ptr<xmlBuffer, FreeBuffer> buffer(xmlBufferCreate());
  // libxml2 adds no indentation inside an element that holds text, as that would change its
  // content.
  xmlSaveCtxt* save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_FORMAT);
  if (!buffer || !save)
    return std::unexpected(std::string("out of memory"));
  const long written = xmlSaveDoc(save, doc.get());
  // Closing flushes what is pending into the buffer and frees the context, so it comes before both
  // the error return and the reading of the buffer.
  xmlSaveClose(save);
  if (written < 0)
    return std::unexpected(std::string("the document could not be serialised"));
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

} // namespace vornale::platform::xml
