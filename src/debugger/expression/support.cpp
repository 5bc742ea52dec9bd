/*
 * Finds a type's size by one of two routes: from the size attributes of its debugging-information
 * entry when its annotation carries one, otherwise from its type part, the target configuration
 * and the type system. One shared, immovable object does the work, and the two functions of a
 * lookup both hold it. Undetermined sizes are reported and replaced by a fallback, while unusable
 * size attributes throw BadDebugInfo.
 */
#include "debugger/expression/support.hpp"

#include "common/diagnostic_sink.hpp"
#include "common/lazy.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "file/dwarf/die.hpp"
#include "translator/compiler/type.hpp"

#include <limits>
#include <string>
#include <utility>
#include <variant>

namespace vornale::debugger::expression {
namespace {

namespace c = translator::compiler;

// A multiple of 8, so an undetermined type has the consistent sizes 32 bits and 4 bytes.
constexpr std::int64_t fallbackBits = 32;

// Nothing remembers that a type was reported, so asking again for its size reports it again.
std::int64_t couldNotLookUp(const file::dwarf::XDIE<file::dwarf::RefDIE>& entry) {
  common::reportDiagnostic(
      "typeSize could not look up: " + common::show(file::dwarf::dieTag(entry)) +
      " falling back to size " + std::to_string(fallbackBits));
  return fallbackBits;
}

std::int64_t couldNotDetermine(const DQT& type) {
  common::reportDiagnostic("typeSize could not determine size of : " + common::show(type) +
                           " falling back to size " + std::to_string(fallbackBits));
  return fallbackBits;
}

// The entry's sizes in bits and bytes, each as present. A kind of entry
// without sizes, and sizes too large for a bit count, are bad debugging
// information: the entries come from a file.
file::dwarf::SizeProperties entrySizes(const file::dwarf::DIEResolver& resolve,
                                       const file::dwarf::XDIE<file::dwarf::RefDIE>& entry) {
  const auto sizes = file::dwarf::sizeProperties(resolve, entry);
  if (!sizes)
    throw kernel::BadDebugInfo(sizes.error());
  const auto& [bits, bytes] = *sizes;
  // The byte limit keeps the later multiplication by 8 within a signed 64-bit count: 2^60 - 1
  // bytes pass, 2^60 do not. Negative bit counts are refused because the byte size is unsigned.
  if ((bits && *bits < 0) ||
      (bytes && *bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 8)))
    throw kernel::BadDebugInfo("bad DWARF: type size out of range");
  return *sizes;
}

// Whether the size of `_Bool` may still be taken from the program's type
// map: once only, so that a `_Bool` found there never sends the lookup back.
enum class BoolFromTypeMap : std::uint8_t { Follow, Stop };

// Its size methods are const and share one cached value, the size of int.
class Sizes {
public:
  Sizes(TargetTypeConfig config, TypeSystem types,
        std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo, file::dwarf::DIEResolver resolve)
      : config_(std::move(config)), types_(std::move(types)), debugInfo_(std::move(debugInfo)),
        resolve_(std::move(resolve)),
        intBits_([this] { return bits(types_.int_, BoolFromTypeMap::Follow); }) {}
  // The deferred size of int captures `this`, so a copy would compute through the original object.
  // Deleting the copy operations also leaves the class without implicit moves.
  Sizes(const Sizes&) = delete;
  Sizes& operator=(const Sizes&) = delete;

  std::int64_t bits(const DQT& type, BoolFromTypeMap boolRule) const {
    // The type's own annotation and the part its typedefs alias, as
    // desugaring gives them.
    if (const auto* entry = std::get_if<HasDIE>(&type.rawAnnotation)) {
      // The bit size wins over the byte size: an entry of 12 bits in 2 bytes gives 12, not 16. An
      // entry with a byte size of 6 alone gives 48.
      const auto [bitSize, byteSize] = entrySizes(resolve_, *entry->_die);
      if (bitSize)
        return *bitSize;
      if (byteSize)
        return static_cast<std::int64_t>(*byteSize) * 8;
      return couldNotLookUp(*entry->_die);
    }
    // The pointer case passes the whole type on because its qualifiers choose the memory.
    // Enumerations take the size of int, and kinds not named here, such as arrays and structs, end
    // in the fallback.
    return std::visit(common::overloaded{
                          [](const c::Signed& s) { return s.size.unBitSize; },
                          [](const c::Unsigned& u) { return u.size.unBitSize; },
                          [](const c::Float& f) { return f.size.unBitSize; },
                          [](const c::Void&) { return std::int64_t{0}; },
                          [&](const c::Bool&) { return boolBits(boolRule); },
                          [&](const c::Pointer<TypeAnnotation>&) { return pointerBits(type); },
                          [&](const c::Enum<TypeAnnotation>&) { return intBits_.get(); },
                          [&](const auto&) { return couldNotDetermine(type); },
                      },
                      c::typePart(type));
  }

  // Prefers the byte size, the reverse of the order in `bits`, so that 12 bits in 2 bytes give 2.
  // An entry with neither size falls through to `bits`, which reports it and yields 32 / 8 = 4.
  std::uint64_t bytes(const DQT& type) const {
    if (const auto* entry = std::get_if<HasDIE>(&type.rawAnnotation)) {
      const auto [bitSize, byteSize] = entrySizes(resolve_, *entry->_die);
      if (byteSize)
        return *byteSize;
      if (bitSize)
        return static_cast<std::uint64_t>(*bitSize / 8);
    }
    // The division drops a remainder: a 12-bit integer has 1 byte.
    return static_cast<std::uint64_t>(bits(type, BoolFromTypeMap::Follow) / 8);
  }

private:
  // The size of the program's own `_Bool` when it names one, else the
  // target's.
  std::int64_t boolBits(BoolFromTypeMap boolRule) const {
    // The type found is sized with Stop, so if it is a plain `_Bool` again, the target's size ends
    // the search instead of an endless recursion.
    if (boolRule == BoolFromTypeMap::Follow && debugInfo_) {
      const kernel::TypeMap& types = *debugInfo_->_typeMap;
      if (const auto found = types.find("_Bool"); found != types.end())
        return bits(found->second.type(), BoolFromTypeMap::Stop);
    }
    return config_.boolSize.unBitSize;
  }

  // The pointer size of the memory that governs the pointer type.
  std::int64_t pointerBits(const DQT& type) const {
    // A type whose qualifiers select a memory that the configuration lacks gets the fallback size
    // rather than an error.
    const auto memory = config_.allMemories.find(config_.memoryQualifierKey(type));
    if (memory == config_.allMemories.end())
      return couldNotDetermine(type);
    return memory->second.memPointerSize.unBitSize;
  }

  TargetTypeConfig config_;
  TypeSystem types_;
  std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo_;
  file::dwarf::DIEResolver resolve_;
  // Declared last, after the members that its function reads through `this`.
  common::Lazy<std::int64_t> intBits_;
};

} // namespace

TypeLookup newTypeLookup(TargetTypeConfig config, TypeSystem types,
                         std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo,
                         file::dwarf::DIEResolver resolve) {
  // A std::function must be able to copy what it captures, and Sizes cannot be copied, so both
  // functions hold it by shared pointer. That also keeps the program's debug information alive as
  // long as a copy of the lookup exists.
  const auto sizes = std::make_shared<const Sizes>(std::move(config), std::move(types),
                                                   std::move(debugInfo), std::move(resolve));
  return TypeLookup{
      [sizes](const DQT& type) { return sizes->bits(type, BoolFromTypeMap::Follow); },
      [sizes](const DQT& type) { return sizes->bytes(type); },
  };
}

// The internal annotation means that a type built here is sized by its type part, not by an entry.
DQT mkdqt(translator::compiler::XType<TypeAnnotation> part) {
  return DQT({{}, std::move(part), InternalQT{}});
}

DQT pdqt(DQT pointee) {
  return mkdqt(translator::compiler::Pointer<TypeAnnotation>{std::move(pointee)});
}

} // namespace vornale::debugger::expression
