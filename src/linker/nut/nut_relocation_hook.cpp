/*
 * Turns the expression of an XROM call into a reference that carries the number of the destination
 * page. The page is asked for only once the relocation is known to need it, so other relocations
 * cannot fail for lack of one.
 */
#include "linker/nut/nut_relocation_hook.hpp"

#include "translator/target/nut/relocation.hpp"

namespace vornale::translator::linker {

std::expected<expr::Expr, std::string>
nutRelocationHook(const expr::Expr& value, RelID number,
                  const std::optional<std::string>& symbolName,
                  const std::function<std::optional<common::Bytes>()>& page) {
  if (!target::nut::useRelocationXROM(ordinal(number)))
    return value;
  const std::optional<common::Bytes> bytes = page();
  if (!bytes)
    return std::unexpected(symbolName
                               ? "unable to determine destination memory page for " + *symbolName
                               : std::string("unable to determine destination memory page and no "
                                             "symbol given"));
  if (bytes->size() < 2)
    return std::unexpected(std::string("not enough bytes"));
  // The casts keep a byte of 0x80 or more from turning negative. Both bytes count: 01 05 gives 256
  // + 5 = 261, which is refused below.
  const std::int64_t xrom =
      static_cast<unsigned char>((*bytes)[0]) << 8 | static_cast<unsigned char>((*bytes)[1]);
  if (xrom == 0 || xrom >= 32)
    return std::unexpected("illegal XROM number: " + std::to_string(xrom));
  return expr::RelocationXROM{xrom, value};
}

} // namespace vornale::translator::linker
