#include "common/address_read.hpp"

#include "common/parse/parse.hpp"

#include <cstddef>
#include <vector>

namespace vornale::debugger {

std::optional<MemoryKind> readMemoryKind(std::string_view text) {
  using namespace common::parse;
  const auto name =
      choice(withValue(chunk("Code"), MemoryKind::Code), withValue(chunk("Data"), MemoryKind::Data),
             withValue(chunk("CpuInternal"), MemoryKind::CpuInternal));
  const auto opening = many(single(U'(') << space());
  // As many closing parentheses as opened ones.
  const auto enclosed = andThen(opening, [name](const std::vector<char32_t>& opened) {
    return name << count(opened.size(), space() >> single(U')'));
  });
  const auto parsed = parseText(space() >> enclosed << space() << eof(), "MemoryKind", text);
  if (!parsed)
    return std::nullopt;
  return *parsed;
}

} // namespace vornale::debugger
