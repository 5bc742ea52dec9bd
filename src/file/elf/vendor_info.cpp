/*
 * Turns what is known about an object into a small graph of entries under node 1, and that graph
 * into the bytes of a vendor section. The encoder runs the section builder with zeros in the
 * header to learn where the abbreviation table starts; the finisher it returns runs the builder
 * again to put the real header before the same body. Both runs start from the caller's side
 * record, so the finisher keeps a copy of it.
 */
#include "file/elf/vendor_info.hpp"

#include "common/exception.hpp"
#include "common/integer.hpp"
#include "file/dwarf/leb128.hpp"
#include "file/dwarf/tag.hpp"
#include "file/dwarf/write_support.hpp"

namespace vornale::file::elf {

namespace {

using translator::assembler::FragmentAttribute;

// Node numbers of the trees: the first ones have fixed roles.
constexpr std::int64_t nroot = 1;
// Nodes 2 to 6 are the root's children in .vornale_info; fragments are numbered from 7 on, so a
// new fixed node must also move the start of that count in writeVendorInfo.
constexpr std::int64_t nlineFragment = 2;
constexpr std::int64_t nrt = 3;
constexpr std::int64_t nformatters = 4;
constexpr std::int64_t nsections = 5;
constexpr std::int64_t nreq = 6;
// Repeats the number of nlineFragment without a clash, since each section builds a graph of its
// own.
constexpr std::int64_t noptSettings = 2;

// Length, version and abbreviation-table offset.
constexpr std::uint64_t vendorHeaderSize = 10;

void child(dwarf::DIEGraph& graph, common::Node parent, common::Node node,
           dwarf::XDIE<dwarf::RefDIE> entry) {
  graph.insertNode(node, std::move(entry));
  graph.insertEdge(parent, node, dwarf::EdgeKind::Child);
}

dwarf::DIE_InfoRoot infoRoot(common::Language language) {
  return dwarf::DIE_InfoRoot{dwarf::languageDwarf(language)};
}

} // namespace

dwarf::DIE_Fragment fragmentEntry(SectionIndex section,
                                  const std::optional<common::options::Qualifier>& qualifier,
                                  const std::vector<FragmentAttribute>& attributes) {
  // Value initialization leaves the flags absent, which is distinct from a flag set to false.
  dwarf::DIE_Fragment entry{};
  entry._fs_section = section;
  entry._fs_qualifier = qualifier;
  for (const FragmentAttribute attribute : attributes) {
    switch (attribute) {
    case FragmentAttribute::Reorder: entry._fs_reorder = true; break;
    case FragmentAttribute::NoReorder: entry._fs_reorder = false; break;
    case FragmentAttribute::Root: entry._fs_root = true; break;
    case FragmentAttribute::NoRoot: entry._fs_root = false; break;
    case FragmentAttribute::NoInit: entry._fs_noinit = true; break;
    }
  }
  return entry;
}

BuiltSection writeVendorSection(const SectionRunner& run, const SectionRecord& record,
                                const dwarf::DIEGraph& graph, common::Node root) {
  const auto encoders = dwarf::standardEncoders<ObjectPutState>(false);
  // Abbreviation keys depend on no side record (see writeDWARFSection).
  const dwarf::ByteRunner<ObjectPutState> byteRunner =
      [&run](const dwarf::Action<ObjectPutState>& action) {
        // Just the bytes of such a run are kept; its side record and relocations are dropped.
        return run(emptySectionRecord, action).bytes;
      };
  const auto entries =
      dwarf::encodeGrDIE<ObjectPutState>(common::BitSize{32}, encoders, byteRunner, graph, root);
  // Offsets count from the start of the section, so the first entry sits at 10, right behind the
  // header.
  const auto bound = dwarf::bindOffsets(vendorHeaderSize, {}, entries);
  auto first = run(record, [&](ObjectPutState& s) {
    // Length and table offset are not known yet; the zeros hold their places so that everything
    // behind the header already has its final offset.
    s.putWord32(0);
    s.putWord16(1);
    s.putWord32(0);
    for (const auto& entry : bound.entries)
      dwarf::tackOnAbbrev(s, bound.registry, entry);
    // Must be taken after the last entry and before the table is written: 12 bytes of entries give
    // 10 + 12 = 22.
    const auto abbrevOffset = static_cast<std::uint32_t>(s.getOffset());
    dwarf::writeAbbrevs(s, bound.registry);
    return abbrevOffset;
  });
  // Captures copies, because the finisher is called after this function has returned.
  auto finisher = [run, record, abbrevOffset = first.result](const common::Bytes& bytes) {
    // With fewer than 10 bytes substr could throw, and with fewer than 4 the length below would
    // wrap.
    if (bytes.size() < vendorHeaderSize)
      common::internalError("vendor information section without its header");
    return run(record,
               [&](ObjectPutState& s) {
                 // The unit length leaves out its own 4 bytes: a section of 45 bytes records 41.
                 s.putWord32(static_cast<std::uint32_t>(bytes.size() - 4));
                 s.putWord16(1);
                 s.putWord32(abbrevOffset);
                 s.putLazyByteString(std::string_view(bytes).substr(vendorHeaderSize));
               })
        .bytes;
  };
  // Relocations and side record come from the first run; the finisher yields bytes alone.
  return BuiltSection{std::move(finisher), std::move(first.bytes), std::move(first.relocations),
                      std::move(first.sectionRecord)};
}

BuiltSection
writeVendorInfo(common::Language language, const SectionRunner& run,
                const std::vector<dwarf::DIE_Fragment>& fragments,
                const std::vector<translator::RTAttr>& rtAttributes,
                const std::vector<std::pair<std::string, dwarf::Formatter>>& formatters,
                const std::vector<common::Symbol>& requiredSymbols, const SectionRecord& record) {
  dwarf::DIEGraph graph;
  graph.insertNode(nroot, infoRoot(language));
  // Lists the offsets the record holds at this moment, so the line programs must be recorded
  // before this section is built.
  child(graph, nroot, nlineFragment, dwarf::DIE_FragmentLineProgram{record._lineProgramOffsets});
  child(graph, nroot, nrt, dwarf::DIE_RTAttributes{rtAttributes});
  child(graph, nroot, nformatters, dwarf::DIE_FormattersUsed{formatters});
  child(graph, nroot, nsections, dwarf::DIE_Fragments{});
  std::vector<std::string> required;
  for (const common::Symbol& symbol : requiredSymbols)
    required.push_back(symbol.text());
  child(graph, nroot, nreq, dwarf::DIE_Requires{std::move(required)});
  // The increment comes before use: two fragments become nodes 7 and 8, both below nsections and
  // not below the root.
  common::Node node = nreq;
  for (const auto& fragment : fragments)
    child(graph, nsections, ++node, fragment);
  return writeVendorSection(run, record, graph, nroot);
}

BuiltSection writeVendorConfigInfo(common::Language language,
                                   const dwarf::DIE_OptionSettings& settings,
                                   const SectionRunner& run, const SectionRecord& record) {
  dwarf::DIEGraph graph;
  graph.insertNode(nroot, infoRoot(language));
  child(graph, nroot, noptSettings, settings);
  return writeVendorSection(run, record, graph, nroot);
}

} // namespace vornale::file::elf
