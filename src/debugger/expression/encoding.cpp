#include "debugger/expression/encoding.hpp"

#include "common/exception.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

namespace vornale::debugger::expression {

const std::map<std::string, Encoding>& encodings() {
  static const std::map<std::string, Encoding> table{{"UTF-8", Encoding{"UTF-8"}},
                                                     {"UTF-32", Encoding{"UTF-32"}}};
  return table;
}

std::optional<Encoding> lookupEncoding(std::string_view name) {
  std::u32string upper = common::decodeUtf8(name);
  for (char32_t& c : upper)
    c = common::toUpperCase(c);
  const auto it = encodings().find(common::encodeUtf8(upper));
  if (it == encodings().end())
    return std::nullopt;
  return it->second;
}

namespace encoding_detail {
Encoding knownEncoding(std::string_view name, std::string_view missing) {
  auto found = lookupEncoding(name);
  if (!found)
    common::internalError(std::string(missing));
  return std::move(*found);
}
} // namespace encoding_detail

} // namespace vornale::debugger::expression
