// Fuzz target of the relocatable object reader: any bytes give an object or
// an error text that names the member, never a crash or an internal error.
// Every object read is also put through the pruning (whose corrupt-object
// failures are fatal errors) and the shared weak data removal.

#include "common/exception.hpp"
#include "file/elf/linking_read.hpp"
#include "fuzz_check.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

using namespace vornale::file::elf;

namespace {

// The target the linker reads Nut objects for: big-endian, with the Nut's
// shadow relocation.
const ObjectTarget& nutTarget() {
  static const ObjectTarget target = objectTarget(vornale::translator::target::nut::configNut(
      vornale::translator::target::nut::defaultOptionsNut()));
  return target;
}

void prune(const ELFObject& object) {
  KeepSet some;
  if (const auto progbits = object.eo_shMap.find(1); progbits != object.eo_shMap.end())
    for (const auto& [i, h] : progbits->second)
      if (i % 2 == 0)
        some.insert({object.eo_tuIndex, SectionIndexNumber{static_cast<std::uint16_t>(i)}});
  try {
    const ELFObject pruned = pruneELFObject(false, nutTarget().endian, some, object);
    check(pruned.eo_refs == object.eo_refs);
    check(pruneSharedWeaks({object, pruned}).size() == 2);
  } catch (const vornale::common::MyException& e) {
    check(std::holds_alternative<vornale::common::FatalError>(e.alternative()));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto object = extractObjectCode(nutTarget(), TUIndex{0}, "lib/fuzz.a", "fuzz.o", bytes);
  if (object) {
    check(object->eo_defs_pruned.empty());
    prune(*object);
  } else {
    check(object.error().starts_with("fuzz.o: "));
  }
  return 0;
}
