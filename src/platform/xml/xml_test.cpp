/*
 * Checks the XML reader, the writer and the record mappings, mostly by comparing literal documents
 * with exact trees, texts or messages. The XmlTest cases call `parseDocument` and `writeDocument`
 * directly, covering encodings, entities and characters that XML cannot carry. The XmlMappingTest
 * cases run the small Box and Item records through `boxMapping`, so a document passes through the
 * parser and then `readElement`, or a record through `writeElement` and then the writer. The
 * entity test alone touches the file system, with a temporary file that it removes at its end.
 */
#include "platform/xml/mapping.hpp"
#include "platform/xml/xml.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vornale::platform::xml {
namespace {

using ::testing::HasSubstr;

TEST(XmlTest, ReadsElementsAttributesAndTextDroppingBlanksAndComments) {
  const auto root =
      parseDocument("<?xml version=\"1.0\"?>\n<!-- c -->\n<a x=\"1\" y=\"&lt;&#65;\">\n"
                    "  <b/>\n  <!-- d --><?pi here?>\n  text <![CDATA[<raw>]]>\n</a>\n");
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(root->name, "a");
  EXPECT_EQ(root->attributes, (std::vector<Attribute>{{"x", "1"}, {"y", "<A"}}));
  // Of the content only b and one text remain: the CDATA section joins the text on both sides of
  // it, and its angle brackets stay characters.
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(std::get<Element>(root->children[0].content).name, "b");
  EXPECT_EQ(std::get<std::string>(root->children[1].content), "\n  text <raw>\n");
}

TEST(XmlTest, KeepsNamespacesAsNamesAndAttributes) {
  const auto root = parseDocument("<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:x=\"1\"/>");
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(root->name, "p:a");
  EXPECT_EQ(root->attributes,
            (std::vector<Attribute>{{"xmlns:p", "urn:p"}, {"xmlns", "urn:d"}, {"p:x", "1"}}));
}

TEST(XmlTest, DeclaredEncodingDecidesTheCharacters) {
  const auto root = parseDocument("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a t=\"\xE9\"/>");
  ASSERT_TRUE(root) << root.error();
  // Byte E9 is U+00E9 in ISO-8859-1, which takes the two bytes C3 A9 in the tree's UTF-8.
  EXPECT_EQ(root->attributes[0].value, "\xC3\xA9");
}

TEST(XmlTest, RefusesMalformedDocuments) {
  // In order: no content, an unclosed element, two roots, a repeated attribute and text without an
  // element.
  for (const char* bad : {"", "<a>", "<a/><b/>", "<a x=\"1\" x=\"2\"/>", "text"})
    EXPECT_FALSE(parseDocument(bad)) << bad;
}

TEST(XmlTest, NeverExpandsOrLoadsEntities) {
  const std::string secret =
      (std::filesystem::temp_directory_path() / ("xml-entity-" + std::to_string(::getpid())))
          .string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // parser could open it.
  std::ofstream(secret) << "<b/>";
  const auto external =
      parseDocument("<!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret + "\">]><a>&e;</a>");
  ASSERT_FALSE(external);
  EXPECT_THAT(external.error(), HasSubstr("&e;"));
  // An entity in an attribute value meets a separate check, in the attribute loop of `convert`.
  EXPECT_FALSE(parseDocument("<!DOCTYPE a [<!ENTITY e \"x\">]><a t=\"&e;\"/>"));
  EXPECT_FALSE(parseDocument("<!DOCTYPE a SYSTEM \"" + secret + "\"><a>&undeclared;</a>"));
  // The billion laughs stay unexpanded.
  EXPECT_FALSE(parseDocument("<!DOCTYPE a [<!ENTITY l \"lol\"><!ENTITY l2 \"&l;&l;&l;&l;\">]>"
                             "<a>&l2;</a>"));
  std::remove(secret.c_str());
}

TEST(XmlTest, WritesIndentedUtf8WithADeclaration) {
  Element b{"b", {{"q", "a\"<&>\tb\nc"}}, {}};
  Element root{"a", {{"x", "1"}, {"y", ""}}, {Node{b}, Node{Element{"c", {}, {}}}}};
  const auto written = writeDocument(root);
  ASSERT_TRUE(written) << written.error();
  // The tab and line feed are written as character references because a parser turns such raw
  // characters in attribute values into spaces; the read-back below depends on it.
  EXPECT_EQ(*written, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a x=\"1\" y=\"\">\n"
                      "  <b q=\"a&quot;&lt;&amp;&gt;&#9;b&#10;c\"/>\n  <c/>\n</a>\n");
  const auto back = parseDocument(*written);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::get<Element>(back->children[0].content).attributes[0].value, "a\"<&>\tb\nc");
}

TEST(XmlTest, WritingRefusesWhatXmlCannotCarry) {
  EXPECT_FALSE(writeDocument(Element{"1a", {}, {}}));
  EXPECT_FALSE(writeDocument(Element{"a", {{"b c", "1"}}, {}}));
  EXPECT_FALSE(writeDocument(Element{"a", {{"b", std::string("\x01")}}, {}}));
  // The length 3 keeps the zero byte in the string; without it the text would end after x.
  EXPECT_FALSE(writeDocument(Element{"a", {{"b", std::string("x\0y", 3)}}, {}}));
  EXPECT_FALSE(writeDocument(Element{"a", {{"b", "\xFF"}}, {}}));
  // Overlong forms, a surrogate and the noncharacters U+FFFE and U+FFFF.
  for (const char* text : {"\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xF0\x80\x80\xAF",
                           "\xED\xA0\x80", "\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
    EXPECT_FALSE(carriesText(text)) << text;
    EXPECT_FALSE(writeDocument(Element{"a", {{"b", text}}, {}})) << text;
  }
  // U+FFFD (EF BF BD) is accepted although its neighbour U+FFFE is not.
  EXPECT_TRUE(carriesText("caf\xC3\xA9 \xEF\xBF\xBD \xF0\x9F\x98\x80\t\n\r"));
  EXPECT_FALSE(writeDocument(Element{"a", {}, {Node{std::string("\x1B")}}}));
}

struct Item {
  std::string name;
  std::int64_t size = 0;
};
struct Box {
  std::string label;
  std::vector<Item> items;
};

ValueMapping<std::string> plain() {
  return {[](const std::string& s) { return s; },
          [](std::string_view s) { return std::optional<std::string>(s); }};
}
// Takes exactly one digit, so "3" gives 3 and "10" is refused, which gives the tests a value that
// can fail.
ValueMapping<std::int64_t> digit() {
  return {[](std::int64_t n) { return std::to_string(n); },
          [](std::string_view s) -> std::optional<std::int64_t> {
            if (s.size() != 1 || s[0] < '0' || s[0] > '9')
              return std::nullopt;
            return s[0] - '0';
          }};
}

// Built on the first call and kept, so the returned reference stays valid. Items start with size
// 7, not the member's default 0, so a test can tell which of the two a missing attribute leaves.
const ElementMapping<Box>& boxMapping() {
  static const ElementMapping<Box> mapping{
      "box",
      {attribute("label", &Box::label, plain())},
      elementList(&Box::items,
                  ElementMapping<Item>{"item",
                                       {attribute("name", &Item::name, plain()),
                                        optionalAttribute("size", &Item::size, digit())},
                                       std::nullopt},
                  Item{"", 7})};
  return mapping;
}

TEST(XmlMappingTest, WritesAttributesInOrderAndReadsThemInAny) {
  const Box box{"l", {{"a", 1}, {"b", 2}}};
  const Element e = writeElement(boxMapping(), box);
  EXPECT_EQ(writeDocument(e).value(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<box label=\"l\">\n"
            "  <item name=\"a\" size=\"1\"/>\n  <item name=\"b\" size=\"2\"/>\n"
            "</box>\n");
  const auto read =
      readElement(boxMapping(), *parseDocument("<box label=\"l\"><item size=\"3\" "
                                               "name=\"c\"/><item name=\"d\"/></box>"));
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->items.size(), 2u);
  EXPECT_EQ(read->items[0].name, "c");
  EXPECT_EQ(read->items[0].size, 3);
  // A missing optional attribute keeps the start value.
  EXPECT_EQ(read->items[1].size, 7);
}

TEST(XmlMappingTest, RefusesWhatTheMappingDoesNotName) {
  // Each level puts its element name before an inner failure, hence "box: item: ". A name mismatch
  // adds no prefix of its own, so a wrong child shows just "box: ".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<crate label=\"l\"/>", "expected the element box, found crate"},
      {"<box/>", "box: the attribute label is missing"},
      {"<box label=\"l\" extra=\"1\"/>", "box: unexpected attribute extra"},
      {"<box label=\"l\"><item name=\"a\" size=\"10\"/></box>",
       "box: item: the attribute size does not accept \"10\""},
      {"<box label=\"l\"><item name=\"a\">x</item></box>", "box: item: unexpected content"},
      {"<box label=\"l\">text</box>", "box: unexpected text"},
      {"<box label=\"l\"><other/></box>", "box: expected the element item, found other"},
  };
  for (const auto& [document, error] : cases) {
    const auto root = parseDocument(document);
    // The documents are all well formed, so a failure below comes from the mapping and not from
    // the parser.
    ASSERT_TRUE(root) << document;
    EXPECT_EQ(readElement(boxMapping(), *root).error(), error) << document;
  }
}

} // namespace
} // namespace vornale::platform::xml
