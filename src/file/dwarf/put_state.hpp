#pragma once
// The sized section builder: builds the bytes of one object-file section in a
// single appending pass, keeping the byte offset at every step. It writes
// words in the target's byte order, texts, byte runs, zero fields and target
// addresses (each recording an address relocation), records where line
// programs start, and reserves 32-bit fields (handles) whose values are filled
// in when the section is complete.
//
// A builder computation is any callable taking the state (PutState&) and
// yielding its result; computations run in sequence on one state.
//
// The state is generic over the relocation records it collects, the section's
// side record (which holds the extension symbol table `_extSymTab` that the
// relocation maker consults and extends, and `_lineProgramOffsets`) and the
// relocation target type.

#include "common/base_types.hpp"
#include "common/bytes.hpp"
#include "common/clang/endian.hpp"
#include "object/relocation.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file::dwarf {

// The position of a reserved 32-bit field.
struct Handle {
  std::uint64_t offset = 0;
  friend constexpr auto operator<=>(const Handle&, const Handle&) = default;
};

constexpr std::uint64_t handleOffset(Handle h) { return h.offset; }

struct Val32 {
  std::uint32_t value = 0;
  friend constexpr bool operator==(const Val32&, const Val32&) = default;
};
struct Val64 {
  std::uint64_t value = 0;
  friend constexpr bool operator==(const Val64&, const Val64&) = default;
};
// The value of a reserved field.
using Val = std::variant<Val32, Val64>;

using Handles = std::map<Handle, std::optional<Val>>;

// The word writers of one byte order.
struct WordWriters {
  common::Bytes (*word16)(std::uint16_t);
  common::Bytes (*word32)(std::uint32_t);
  common::Bytes (*word64)(std::uint64_t);
};

// Little- or big-endian writers; under any other byte order the writers raise
// the internal error when called.
WordWriters wordWriters(translator::clang::Endian endian);

// The section's bytes with every reserved field written over its placeholder;
// an unset handle or a 64-bit value is an internal error.
common::Bytes patchHandles(const common::Bytes& bytes, const Handles& handles,
                           common::Bytes (*word32)(std::uint32_t));

template <typename Relocation, typename SectionRecord, typename Symbol = translator::RelSymbol>
struct PutState {
  // What an address field refers to.
  using AddressSymbol = Symbol;
  using ExtensionSymTab = std::remove_cvref_t<decltype(std::declval<SectionRecord&>()._extSymTab)>;
  // Makes the relocation of an address field at the offset that refers to the
  // symbol, consulting and extending the extension symbol table, which it
  // takes over and hands back (a section with many addresses must not copy
  // the table for each).
  using AddressRelocMaker = std::function<std::pair<ExtensionSymTab, Relocation>(
      std::uint64_t, const Symbol&, ExtensionSymTab)>;

  std::uint64_t _offset = 0;
  common::Bytes _builder;
  std::vector<Relocation> _relocs;
  common::StorageSize _addressSize;
  AddressRelocMaker _makeAddressReloc;
  SectionRecord _sectionRecord;
  WordWriters _words;
  Handles _handles;

  std::uint64_t getOffset() const { return _offset; }
  common::StorageSize addressStorageSize() const { return _addressSize; }

  void putWord8(std::uint8_t b) {
    _builder += static_cast<char>(b);
    ++_offset;
  }
  void putWord16(std::uint16_t v) { putLazyByteString(_words.word16(v)); }
  void putWord32(std::uint32_t v) { putLazyByteString(_words.word32(v)); }
  void putWord64(std::uint64_t v) { putLazyByteString(_words.word64(v)); }
  void putLazyByteString(std::string_view bytes) {
    _builder += bytes;
    _offset += bytes.size();
  }
  // The UTF-8 bytes of the text, with no terminator.
  void putString(std::string_view utf8) { putLazyByteString(utf8); }
  void putStringUtf8(std::string_view utf8) { putLazyByteString(utf8); }
  // n zero bytes; none when n <= 0.
  void putPlaceHolder(std::int64_t n) {
    if (n <= 0)
      return;
    _builder.append(static_cast<std::size_t>(n), '\0');
    _offset += static_cast<std::uint64_t>(n);
  }
  // Records an address relocation at the current offset, then appends the
  // address field as zeros: the relocation carries the address.
  void putAddress(const Symbol& symbol) {
    auto [table, relocation] =
        _makeAddressReloc(_offset, symbol, std::move(_sectionRecord._extSymTab));
    _relocs.push_back(std::move(relocation));
    _sectionRecord._extSymTab = std::move(table);
    putPlaceHolder(static_cast<std::int64_t>(_addressSize.unStorageSize));
  }
  void startLineProgram() { _sectionRecord._lineProgramOffsets.push_back(_offset); }
  // Reserves the field at the current offset (the caller appends its 4 bytes).
  Handle getLocationHandle() {
    const Handle h{_offset};
    _handles.insert_or_assign(h, std::nullopt);
    return h;
  }
  // The field's value: the low 32 bits of v; the last setting counts.
  void setHandle(Handle h, std::uint64_t v) {
    _handles.insert_or_assign(h, Val{Val32{static_cast<std::uint32_t>(v)}});
  }
  // The number of bytes the computation appends; this state stays as it was.
  // Sizes never depend on the side record, so the probe starts from an
  // empty one instead of a copy of this state's.
  template <typename F> std::uint64_t putSize(F&& computation) const {
    PutState probe{0, {}, {}, _addressSize, _makeAddressReloc, SectionRecord{}, _words, {}};
    std::forward<F>(computation)(probe);
    return probe._offset;
  }
};

// The computation's result with the section's bytes, relocations (in the
// order made) and side record.
template <typename Result, typename Relocation, typename SectionRecord> struct SectionResult {
  Result result;
  common::Bytes bytes;
  std::vector<Relocation> relocations;
  SectionRecord sectionRecord;
};

// A debug section as the object writer takes it: the finisher that turns the
// built bytes into the section's contents, the bytes, the relocations in
// writing order and the side record for the sections built after it.
template <typename Relocation, typename SectionRecord> struct DebugSectionContents {
  std::function<common::Bytes(const common::Bytes&)> finisher;
  common::Bytes bytes;
  std::vector<Relocation> relocations;
  SectionRecord sectionRecord;
};

// Runs the computation on a fresh state with the target's byte order.
template <typename Relocation, typename SectionRecord, typename Symbol = translator::RelSymbol,
          typename F>
auto runPS(translator::clang::Endian endian, common::StorageSize addressSize,
           typename PutState<Relocation, SectionRecord, Symbol>::AddressRelocMaker maker,
           SectionRecord record, F&& computation) {
  using State = PutState<Relocation, SectionRecord, Symbol>;
  State s{0, {}, {}, addressSize, std::move(maker), std::move(record), wordWriters(endian), {}};
  using R = std::invoke_result_t<F, State&>;
  using Result = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  auto finish = [&](Result result) {
    common::Bytes bytes = s._handles.empty()
                              ? std::move(s._builder)
                              : patchHandles(s._builder, s._handles, s._words.word32);
    return SectionResult<Result, Relocation, SectionRecord>{
        std::move(result), std::move(bytes), std::move(s._relocs), std::move(s._sectionRecord)};
  };
  if constexpr (std::is_void_v<R>) {
    std::forward<F>(computation)(s);
    return finish(std::monostate{});
  } else {
    auto result = std::forward<F>(computation)(s);
    return finish(std::move(result));
  }
}

} // namespace vornale::file::dwarf
