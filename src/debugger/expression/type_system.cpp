/*
 * Fills in the integer types that the type checker uses without a lookup by name. Short, long and
 * long long have fixed widths, int and unsigned int follow the configuration, and the two size
 * types come from the program's own typedefs where it has them.
 */
#include "debugger/expression/type_system.hpp"

#include "debugger/expression/support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "translator/clang/definitions.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <optional>
#include <string>

namespace vornale::debugger::expression {
namespace {

namespace c = translator::compiler;
using common::BitSize;
using translator::clang::IntegerKind;

DQT signedOf(std::int64_t bits, IntegerKind kind) {
  return mkdqt(c::Signed{BitSize{bits}, kind, std::nullopt});
}

DQT unsignedOf(std::int64_t bits, IntegerKind kind) {
  return mkdqt(c::Unsigned{BitSize{bits}, kind, std::nullopt});
}

// The program's type of that name, else the configuration's.
DQT namedOr(const kernel::ProgramDebugInfo* debugInfo, const std::string& name,
            const c::Fallible<c::XQualType<TypeAnnotation>>& configured) {
  // Debug information, when given, must carry a type map, even an empty one, because the pointer
  // is dereferenced unchecked.
  if (debugInfo) {
    const kernel::TypeMap& types = *debugInfo->_typeMap;
    if (const auto found = types.find(name); found != types.end())
      return found->second.type();
  }
  return configured.get();
}

} // namespace

// With a 16-bit int, int_ and uint have 16 bits while long_ stays at 32. A program whose size_t is
// a 24-bit typedef gets that type, even if the configuration says 32.
TypeSystem typeSystem(const TargetTypeConfig& config, const kernel::ProgramDebugInfo* debugInfo) {
  return TypeSystem{
      .short_ = signedOf(16, IntegerKind::IntegerShort),
      .int_ = config.intType,
      .long_ = signedOf(32, IntegerKind::IntegerLong),
      .longlong = signedOf(64, IntegerKind::IntegerLongLong),
      .uint = unsignedOf(config.typeConfiguration.intSize.unBitSize, IntegerKind::IntegerUInt),
      .ulong = unsignedOf(32, IntegerKind::IntegerULong),
      .ulonglong = unsignedOf(64, IntegerKind::IntegerULongLong),
      .size_t_ = namedOr(debugInfo, "size_t", config.size_t_),
      .ptrdiff_t_ = namedOr(debugInfo, "ptrdiff_t", config.ptrdiff_t_),
  };
}

} // namespace vornale::debugger::expression
