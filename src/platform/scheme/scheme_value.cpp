/*
 * Inspects and prints Scheme values, each a variant held in `kind`. The lookups return pointers
 * into the value they are given, or an empty result when it has another shape, so what they return
 * lives no longer than that value. `written` starts from an empty string, and `write` appends to
 * it, recursing through nested lists.
 */
#include "platform/scheme/scheme.hpp"

#include "common/overloaded.hpp"

namespace vornale::platform::scheme {

const std::vector<Value>* properList(const Value& v) {
  const auto* list = std::get_if<List>(&v.kind);
  // The empty list gives a pointer to an empty vector; null means no list at all or a dotted one.
  return list && !list->tail ? &list->items : nullptr;
}

const std::string* symbolName(const Value& v) {
  const auto* symbol = std::get_if<Symbol>(&v.kind);
  return symbol ? &symbol->name : nullptr;
}

const common::Integer* exactInteger(const Value& v) {
  return std::get_if<common::Integer>(&v.kind);
}

std::optional<std::pair<const Value*, const Value*>> dottedPair(const Value& v) {
  const auto* list = std::get_if<List>(&v.kind);
  // (a . b) gives a and b, while (a b . c), with two items before the dot, gives nothing.
  if (!list || !list->tail || list->items.size() != 1)
    return std::nullopt;
  return std::pair{&list->items.front(), list->tail.get()};
}

bool isSymbol(const Value& v, std::string_view name) {
  const std::string* symbol = symbolName(v);
  return symbol && *symbol == name;
}

void write(std::string& out, const Value& v) {
  std::visit(common::overloaded{
                 [&](const Symbol& s) { out += s.name; },
                 [&](const String& s) {
                   out += '"';
                   out += s.text;
                   out += '"';
                 },
                 [&](const common::Integer& n) { out += n.get_str(); },
                 [&](const Boolean& b) { out += b.value ? "#t" : "#f"; },
                 [&](const List& list) {
                   out += '(';
                   for (std::size_t i = 0; i < list.items.size(); ++i) {
                     if (i > 0)
                       out += ' ';
                     write(out, list.items[i]);
                   }
                   // Items a and b with the tail c come out as (a b . c).
                   if (list.tail) {
                     out += " . ";
                     write(out, *list.tail);
                   }
                   out += ')';
                 },
                 [&](const Other& o) { out += o.written; },
             },
             v.kind);
}

std::string written(const Value& v) {
  std::string out;
  write(out, v);
  return out;
}

} // namespace vornale::platform::scheme
