#pragma once
// The contents of an object's .debug_frame section: one common information
// entry (32-bit DWARF, version 4, empty augmentation, alignment factors 1)
// followed by one frame description entry per function that the tool lists.
// Every entry is padded with DW_CFA_nop until the section offset is a multiple
// of the address size; the CIE pointer and the initial location of a frame
// description entry are address fields with relocations, the address range a
// 32-bit word.

#include "common/bytes.hpp"
#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/integer.hpp"
#include "file/dwarf/cfi.hpp"
#include "file/dwarf/cfi_write.hpp"
#include "file/dwarf/expression_write.hpp"
#include "file/dwarf/leb128.hpp"
#include "file/dwarf/put_state.hpp"
#include "object/assembler/as_config.hpp"
#include "object/relocation.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

// The rules in force at every function's entry, in output order.
template <typename R, typename Ref>
using InitialRegisterCFI = std::vector<std::pair<R, RegisterRule<R, XDwarfExpr<Ref>>>>;

namespace frame_info_detail {

inline constexpr std::uint32_t cieId = 0xFFFFFFFF;
inline constexpr std::uint8_t cieVersion = 4;

// Writes one entry: its length field, the fields that write, the padding to a
// multiple of the address size, and the length bound to what follows the
// length field. An entry too long for its 32-bit length is an internal error.
template <typename State, typename F> void putEntry(State& s, F&& fields) {
  const std::uint64_t start = s.getOffset();
  const Handle length = s.getLocationHandle();
  s.putWord32(0);
  fields();
  const std::uint64_t a = s.addressStorageSize().unStorageSize;
  if (a > 1 && s.getOffset() % a != 0)
    s.putPlaceHolder(static_cast<std::int64_t>(a - s.getOffset() % a));
  const std::uint64_t size = s.getOffset() - (start + 4);
  if (size > 0xFFFFFFFF)
    common::internalError(".debug_frame: an entry of " + std::to_string(size) +
                          " bytes does not fit its 32-bit length");
  s.setHandle(length, size);
}

} // namespace frame_info_detail

// Builds .debug_frame. runSection(record, computation) runs the computation
// on a fresh section builder (offset 0, the target byte order and address
// size, the object writer's address-relocation maker) and returns its
// SectionResult; expressions are encoded in runs of their own on the same
// record, of which only the bytes are kept. An expression that refers to a
// debugging-information entry, an initial rule without a standard
// instruction, an instruction without an encoding and a code length outside
// 0 to 2^32 - 1 are internal errors.
template <typename Ref, typename R, typename SectionRecord, typename Runner>
auto writeFrameInfo(const std::vector<CFIWriterEntry<Ref, R>>& cfiWriter,
                    const InitialRegisterCFI<R, Ref>& initialRegisterCFI,
                    const translator::assembler::AsConfig<R>& config, Runner&& runSection,
                    const SectionRecord& record) {
  using Address = translator::RelSymbol;
  const common::BitSize sizeDWARF = config.dwarfConfig.sizeDWARF;
  const OffsetLookup<Ref> lookup = badOffsetLookup<Ref>("cfi");
  const CFIExprEncoder<Ref> encodeExpr = [&](const XDwarfExpr<Ref>& e) {
    return runSection(record, [&](auto& s) { encodeDwarfExpr(s, sizeDWARF, lookup, e); }).bytes;
  };
  std::vector<DW_CFA<Ref, R, Address>> initial;
  initial.reserve(initialRegisterCFI.size());
  for (const auto& rule : initialRegisterCFI)
    initial.push_back(baseEncodeRegister<Address>(rule));

  auto section = [&](auto& s) {
    using frame_info_detail::putEntry;
    putEntry(s, [&] {
      s.putWord32(frame_info_detail::cieId);
      s.putWord8(frame_info_detail::cieVersion);
      s.putWord8(0); // empty augmentation
      s.putWord8(static_cast<std::uint8_t>(s.addressStorageSize().unStorageSize));
      s.putWord8(0); // segment selector size
      encodeULEB128(s, common::Integer(1));
      encodeSLEB128(s, common::Integer(1));
      encodeULEB128(
          s, common::integerFromInt64(common::ordinal(config.dwarfConfig.dwReturnAddressRegister)));
      encodeCFI(s, encodeExpr, initial);
    });
    for (const auto& [start, length, instructions] : cfiWriter) {
      if (length < 0 || length > 0xFFFFFFFF)
        common::internalError(".debug_frame: the code length " + std::to_string(length) +
                              " does not fit the 32-bit address range");
      putEntry(s, [&] {
        s.putAddress(Address{translator::RelDebugSection{".debug_frame", 0}});
        s.putAddress(start);
        s.putWord32(static_cast<std::uint32_t>(length));
        encodeCFI(s, encodeExpr, instructions.instructions);
      });
    }
  };
  auto result = runSection(record, section);
  using Relocation = typename decltype(result.relocations)::value_type;
  return DebugSectionContents<Relocation, SectionRecord>{
      [](const common::Bytes& bytes) { return bytes; }, std::move(result.bytes),
      std::move(result.relocations), std::move(result.sectionRecord)};
}

} // namespace vornale::file::dwarf
