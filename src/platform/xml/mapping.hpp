#pragma once
// Two-way mappings between records and XML elements, declared once and run
// in both directions. An element mapping names the element, its attributes
// in the order they are written (an attribute may be left out of a record's
// element), and its content. Reading finds attributes
// by name in any order; a required attribute that is missing, a value that
// its mapping refuses, an attribute the mapping does not name and content
// the mapping does not take all make the element unreadable. Every failure
// names what was wrong.

#include "platform/xml/xml.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::platform::xml {

// A value and its attribute text: `read` gives nothing for a text that is
// not a value's form.
template <typename V> struct ValueMapping {
  std::function<std::string(const V&)> write;
  std::function<std::optional<V>(std::string_view)> read;
};

// One attribute of the element that maps a record R.
template <typename R> struct AttributeMapping {
  std::string name;
  // A missing optional attribute leaves the record's field as it started.
  bool required = true;
  std::function<std::string(const R&)> write;
  // False when the text is not the field's form.
  std::function<bool(R&, std::string_view)> read;
  // Whether a record's element carries the attribute; none: always.
  std::function<bool(const R&)> written{};
};

template <typename R, typename V>
AttributeMapping<R> attribute(std::string name, V R::*field, ValueMapping<V> value,
                              bool required = true) {
  return {std::move(name), required,
          [field, write = value.write](const R& r) { return write(r.*field); },
          [field, read = value.read](R& r, std::string_view text) {
            auto v = read(text);
            if (v)
              r.*field = std::move(*v);
            return v.has_value();
          }};
}

template <typename R, typename V>
AttributeMapping<R> optionalAttribute(std::string name, V R::*field, ValueMapping<V> value) {
  return attribute(std::move(name), field, std::move(value), false);
}

// The content of an element mapping a record R, both ways; `read` must take
// every node it is given.
template <typename R> struct ContentMapping {
  std::function<std::vector<Node>(const R&)> write;
  std::function<std::expected<void, std::string>(R&, std::span<const Node>)> read;
};

template <typename R> struct ElementMapping {
  std::string name;
  std::vector<AttributeMapping<R>> attributes;
  // None: the element has no content.
  std::optional<ContentMapping<R>> content;
  // Whether reading passes over attributes that the mapping does not name.
  bool ignoresOtherAttributes = false;
};

// Text as it stands, the empty text included.
inline ValueMapping<std::string> text() {
  return {[](const std::string& s) { return s; },
          [](std::string_view s) { return std::optional<std::string>(s); }};
}

template <typename R> Element writeElement(const ElementMapping<R>& mapping, const R& record) {
  Element element{mapping.name, {}, {}, 0};
  for (const AttributeMapping<R>& a : mapping.attributes)
    if (!a.written || a.written(record))
      element.attributes.push_back({a.name, a.write(record)});
  if (mapping.content)
    element.children = mapping.content->write(record);
  return element;
}

// The record of `element`, its fields not in the mapping as in `start`.
template <typename R>
std::expected<R, std::string> readElement(const ElementMapping<R>& mapping, const Element& element,
                                          R start = {}) {
  const auto fail = [&](const std::string& what) {
    return std::unexpected(mapping.name + ": " + what);
  };
  if (element.name != mapping.name)
    return std::unexpected("expected the element " + mapping.name + ", found " + element.name);
  std::vector<bool> taken(element.attributes.size(), false);
  for (const AttributeMapping<R>& a : mapping.attributes) {
    const Attribute* at = findAttribute(element, a.name);
    if (!at) {
      if (a.required)
        return fail("the attribute " + a.name + " is missing");
      continue;
    }
    taken[static_cast<std::size_t>(at - element.attributes.data())] = true;
    if (!a.read(start, at->value))
      return fail("the attribute " + a.name + " does not accept \"" + at->value + "\"");
  }
  for (std::size_t i = 0; i < taken.size(); ++i)
    if (!taken[i] && !mapping.ignoresOtherAttributes)
      return fail("unexpected attribute " + element.attributes[i].name);
  if (mapping.content) {
    if (auto read = mapping.content->read(start, element.children); !read)
      return fail(read.error());
  } else if (!element.children.empty()) {
    return fail("unexpected content");
  }
  return start;
}

// Content of elements only: one element per item of the record's list, in
// list order; an item read starts as `start`.
template <typename R, typename E>
ContentMapping<R> elementList(std::vector<E> R::*field, ElementMapping<E> item, E start = {}) {
  return {
      [field, item](const R& r) {
        std::vector<Node> nodes;
        for (const E& e : r.*field)
          nodes.push_back(Node{writeElement(item, e)});
        return nodes;
      },
      [field, item, start](R& r, std::span<const Node> nodes) -> std::expected<void, std::string> {
        std::vector<E> items;
        for (const Node& node : nodes) {
          const auto* element = std::get_if<Element>(&node.content);
          if (!element)
            return std::unexpected(std::string("unexpected text"));
          auto e = readElement(item, *element, start);
          if (!e)
            return std::unexpected(e.error());
          items.push_back(std::move(*e));
        }
        r.*field = std::move(items);
        return {};
      }};
}

} // namespace vornale::platform::xml
