#pragma once
// The Nut's last word on a relocation: an XROM call takes the XROM number of
// the called module's page from the first word of that page.

#include "common/bytes.hpp"
#include "object/expr/expr.hpp"
#include "object/rel_id.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace vornale::translator::linker {

// Any relocation but the XROM call passes unchanged. An XROM call becomes
// the XROM reference of its value, the number read from the first two bytes
// (most significant first) of the destination page; it fails when the page
// is unknown, shorter than two bytes or holds a number outside 1 to 31.
// The page comes as placement's `SymbolContext`, its type spelled out so
// that the output plan can name the hook beside the writers' headers.
std::expected<expr::Expr, std::string>
nutRelocationHook(const expr::Expr& value, RelID number,
                  const std::optional<std::string>& symbolName,
                  const std::function<std::optional<common::Bytes>()>& page);

} // namespace vornale::translator::linker
