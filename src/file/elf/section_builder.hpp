#pragma once
// How the debug and vendor section builders meet the object writer: they
// run on the sized section builder with the object's relocation records and
// side record, through a section runner that the writer supplies, and give
// back a finisher, the bytes, the relocations and the next side record.

#include "common/base_types.hpp"
#include "common/bytes.hpp"
#include "common/clang/endian.hpp"
#include "common/exception.hpp"
#include "file/dwarf/put_state.hpp"
#include "file/elf/data.hpp"
#include "file/elf/section_record.hpp"
#include "object/relocation.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace vornale::file::elf {

using ObjectRelocation = Relocation<SymbolIdent>;
using ObjectPutState = dwarf::PutState<ObjectRelocation, SectionRecord>;

// Runs a builder computation on a fresh builder for the given side record;
// address fields record their relocations through the writer's maker.
class SectionRunner {
public:
  using Maker = ObjectPutState::AddressRelocMaker;

  // A runner whose targets write addresses in `addressSize` bytes; objects
  // need 4, and any other size makes every run an internal error ("need
  // relocations").
  SectionRunner(translator::clang::Endian endian, common::StorageSize addressSize, Maker maker)
      : endian_(endian), addressSize_(addressSize), maker_(std::move(maker)) {}

  template <typename F> auto operator()(const SectionRecord& record, F&& computation) const {
    if (addressSize_.unStorageSize != 4)
      common::internalError("need relocations");
    return dwarf::runPS<ObjectRelocation, SectionRecord>(endian_, addressSize_, maker_, record,
                                                         std::forward<F>(computation));
  }

private:
  translator::clang::Endian endian_;
  common::StorageSize addressSize_;
  Maker maker_;
};

// What a builder gives: the section's bytes are the finisher applied to the
// bytes.
using BuiltSection = dwarf::DebugSectionContents<ObjectRelocation, SectionRecord>;

using SectionBuilder = std::function<BuiltSection(const SectionRunner&, const SectionRecord&)>;

// The abbreviation section's builder: bytes and the next side record.
using AbbrevBuilder = std::function<std::pair<common::Bytes, SectionRecord>(const SectionRunner&,
                                                                            const SectionRecord&)>;

} // namespace vornale::file::elf
