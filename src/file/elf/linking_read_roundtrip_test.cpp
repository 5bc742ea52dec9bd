// Objects the object writer makes read back into what they were made from.

#include "file/elf/linking_read.hpp"
#include "translator/object_writer/object_writer.hpp"

#include "translator/object_writer/test_object.hpp"

#include <gtest/gtest.h>

namespace vornale::file::elf {
namespace {

using namespace test_object;

const a::Node<Instr> line = nopAt("r.s", 1);

class RoundTrip : public ::testing::Test, public WriterInputs {
protected:
  // Writes the sections to bytes in memory and reads those back as input 4 of the link, taken from
  // an archive with a directory in its path. Both checks are non-fatal, so a failed read is
  // reported and the caller goes on with an empty object, whose map lookups with at() then throw.
  ELFObject writeAndRead(const std::vector<Section>& sections) {
    const auto code = object("w.o", sections);
    EXPECT_TRUE(code.diagnostics.empty());
    auto read =
        extractObjectCode(objectTarget(config), TUIndex{4}, "lib/nut/libw.a", "w.o", code.bytes);
    // The error text is streamed only when the check fails, so error() is not called on a
    // successful read.
    EXPECT_TRUE(read) << read.error();
    return read ? std::move(*read) : ELFObject{};
  }

  // Hides the inherited define of the same name, which is why the call below is qualified. The
  // tests need no particular source position, so each symbol gets the same one.
  void define(const std::string& name, expr::Expr value, translator::SymbolBinding binding) {
    WriterInputs::define(name, std::move(value), binding, common::SourcePos{{"r.s", 1, 1}, {}});
  }
};

TEST_F(RoundTrip, SectionsSymbolsRelocationsAndVendorInformationReadBack) {
  // The symbols cover three cases: the start of a fragment, a place inside one (two bytes into
  // fragment 20, past its first word) and a name defined elsewhere.
  define("entry", expr::Reloc{expr::SectionID{1}, a::FragmentID{10}, 0}, translator::Public{});
  define("counter", expr::Reloc{expr::SectionID{2}, a::FragmentID{20}, 2}, translator::Public{});
  define("external", expr::Value{0}, translator::Extern{});
  const translator::RelocationExpr call{std::nullopt,
                                        translator::unusedRelocation(translator::RelID{4}), 0,
                                        expr::Identifier{common::intern("external")}, 0};
  // The sizes are given by hand and have to agree with the nodes: fragment 10 holds one word and a
  // relocated pair, 2 + 4 = 6 bytes.
  const std::vector<Section> sections = {
      section(1, "code", common::SectionType::TEXT,
              {rootFragment(10, {words({0x130}), relocated({call}, words({0, 0}))}, 6)}),
      section(2, "data", common::SectionType::DATA, {rootFragment(20, {words({2, 3})}, 4)}),
      section(3, "bss", common::SectionType::BSS,
              {rootFragment(30, {a::SpaceNode<Instr>{8, line}}, 8)})};
  const ELFObject o = writeAndRead(sections);

  EXPECT_EQ(o.eo_tuIndex, TUIndex{4});
  // The reader keeps just the file name of the archive, without its directories.
  EXPECT_EQ(o.eo_archive, "libw.a");
  EXPECT_EQ(o.eo_filepath, "w.o");
  EXPECT_EQ(o.eo_header.e_type, ET_TYPE::ET_REL);
  EXPECT_TRUE(o.eo_defs_pruned.empty());
  // Program sections 2 to 4, one per fragment, with their contents in the
  // target's (big-endian) byte order.
  const auto& progbits = o.eo_shMap.at(1);
  ASSERT_GE(progbits.size(), 2u);
  EXPECT_EQ(progbits[0].first, 2);
  EXPECT_EQ(progbits[0].second.sh_name, "code");
  // The length is passed because the contents include zero bytes; without it the string would end
  // at the first one.
  EXPECT_EQ(progbits[0].second.sh_data, std::string("\x01\x30\0\0\0\0", 6));
  EXPECT_EQ(progbits[0].second.sh_addralign, translator::Alignment{2});
  EXPECT_EQ(progbits[1].second.sh_name, "data");
  EXPECT_EQ(progbits[1].second.sh_data, std::string("\0\x02\0\x03", 4));
  // Key 8 is SHT_NOBITS. Such a section has a size but no bytes in the file, so the header's size
  // is what is checked.
  ASSERT_EQ(o.eo_shMap.at(8).size(), 1u);
  EXPECT_EQ(o.eo_shMap.at(8)[0].second.sh_name, "bss");
  EXPECT_EQ(o.eo_shMap.at(8)[0].second.sh_size, 8u);

  const auto& entry = o.eo_defs.at("entry");
  EXPECT_EQ(entry.st_shndx, (SectionIndexPlus{TUIndex{4}, SectionIndexNumber{2}}));
  EXPECT_EQ(entry.st_value, 0u);
  EXPECT_EQ(entry.st_bind, translator::SymbolBinding{translator::Public{}});
  // The index is the ELF section's, not the assembler's: assembler section 2 became ELF section 3.
  EXPECT_EQ(o.eo_defs.at("counter").st_shndx,
            (SectionIndexPlus{TUIndex{4}, SectionIndexNumber{3}}));
  EXPECT_EQ(o.eo_defs.at("counter").st_value, 2u);
  ASSERT_TRUE(o.eo_refs.contains("external"));

  // Relocations are keyed by the section they apply to, here the code in section 2. The offset is
  // 2 because the word 0x130 fills bytes 0 and 1.
  const auto& relocations = o.eo_relas.at(2);
  ASSERT_EQ(relocations.size(), 1u);
  EXPECT_EQ(relocations[0].r_offset, 2u);
  EXPECT_EQ(relocations[0].r_reloc_type, translator::RelID{4});
  EXPECT_EQ(relocations[0].r_symtab_index.st_name, "external");

  ASSERT_TRUE(o.eo_vendorInfo);
  EXPECT_EQ(prunableObject(false, o),
            (Prunability{true, dwarf::DW_LANG(dwarf::DW_LANG::DW_LANG_ASSEMBLY)}));
  const auto& fragments = o.eo_vendorInfo->at(dwarf::DW_Tag::DW_TAG_fragment);
  ASSERT_EQ(fragments.size(), 3u);
  EXPECT_EQ(std::get<dwarf::DIE_Fragment>(fragments.begin()->second)._fs_section,
            SectionIndex{SectionIndexNumber{2}});
  ASSERT_TRUE(o.eo_vendorConfigInfo);
  EXPECT_TRUE(o.eo_vendorConfigInfo->contains(dwarf::DW_Tag::DW_TAG_option_settings));
}

// The object is written without sections, and the target differs from the matching one in its
// architecture alone, so no other mismatch can explain the refusal.
TEST_F(RoundTrip, ObjectForAnotherFamilyIsRefused) {
  const auto code = objectCode<Reg, CPU, Instr>(
      [](CPU core) { return common::show(core); }, [](const auto&) { return std::nullopt; },
      [](const auto&) { return std::nullopt; }, config, common::Language::Assembly, options,
      dwarf::ToolSpecificDebugInfo<Reg>{}, "/w", {}, {}, environment, {}, {}, {});
  ObjectTarget other = objectTarget(config);
  other.theArch = translator::clang::Arch::Arch6502;
  EXPECT_EQ(extractObjectCode(other, TUIndex{0}, "x/l.a", "w.o", code.bytes).error(),
            "w.o: object file has wrong architecture");
}

} // namespace
} // namespace vornale::file::elf
