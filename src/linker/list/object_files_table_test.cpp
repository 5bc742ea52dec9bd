/*
 * Compares whole rendered object files tables with their expected text, blanks and line breaks
 * included. Small builders make the objects and fragments, and table() passes them on with units
 * shown by their own index and sizes in four hexadecimal digits. One test bypasses table() to use
 * the numbering that unitNumbers derives from the linked objects. The rule lengths are written as
 * sums of the unit, name and archive widths.
 */
#include "linker/list/object_files_table.hpp"

#include "common/util.hpp"
#include "linker/placement/placement_test_records.hpp"
#include "object/rt_attr.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace object_files_table_test {
namespace {

using namespace testing;
using common::pretty::showPretty;
using file::elf::TUIndex;

std::string hex4(std::uint64_t value) { return common::hex(4, value); }

// Leaving out the archive or the choices means there are none, which the table treats differently
// from an empty name or an empty list.
XRefObject unit(std::int64_t index, std::string path,
                std::optional<std::string> archive = std::nullopt,
                std::optional<ActiveList> choices = std::nullopt) {
  return XRefObject{std::move(path), std::move(archive), TUIndex{index}, std::move(choices)};
}

// The fragments of one test may all lie at address 0, as the table shows their sizes and not their
// places.
Section sized(const Bytes& name, std::int64_t object, std::uint64_t size) {
  return placedAt(fragment(name, object, 1), 0, size);
}

// Each object shown by its own index.
UnitNumbers asIndexed(const std::vector<XRefObject>& objects) {
  UnitNumbers units;
  // Two objects with the same index share one entry; emplace keeps the first, and the second would
  // hold the same number.
  for (const XRefObject& object : objects)
    units.emplace(object.xo_tuIndex, object.xo_tuIndex.unTUIndex);
  return units;
}

// An object that the section map lacks gets no section lines, so the default map gives bare rows.
std::string table(const std::vector<XRefObject>& objects,
                  std::map<TUIndex, SectionsByName> sections = {}) {
  return showPretty(
      objectFilesTable(objects, ObjectSections(std::move(sections)), asIndexed(objects), hex4));
}

// The rule is "Unit" and a blank, "Filename" and a blank, then "Archive": 5 + 9 + 7. The size 0x16
// is printed in hexadecimal.
TEST(ObjectFilesTable, OneObjectWithOneSection) {
  // Each head is followed by a blank however short the names are, and the
  // rule spans the heads.
  EXPECT_EQ(table({unit(0, "a.o")}, {{TUIndex{0}, {{".text", {sized(".text", 0, 0x16)}}}}}),
            "Unit Filename Archive\n" + std::string(5 + 9 + 7, '-') +
                "\n  0  a.o      -\n          >  .text 0016\n\n");
}

TEST(ObjectFilesTable, ShowsTheUnitsNumberedInOrderPastAnArchiveAndAMemberLeftOut) {
  // h.o is input 0 and lib.a input 1; of lib.a's members, the first loaded
  // (index 2) is not kept and the second (index 3) is.
  ObjectsByIndex link;
  // Indexes 0 and 3 are the only ones entered, so they are shown as 0 and 1.
  link[TUIndex{0}].eo_filepath = "h.o";
  link[TUIndex{3}].eo_filepath = "f.o";
  const std::vector<XRefObject> objects{unit(3, "f.o", "lib.a"), unit(0, "h.o")};
  // Called directly because table() would number the units by index and show 3 for f.o. The
  // objects go in with f.o first and come out by unit.
  EXPECT_EQ(
      showPretty(objectFilesTable(objects, ObjectSections(std::map<TUIndex, SectionsByName>{}),
                                  unitNumbers(link), hex4)),
      "Unit Filename Archive\n" + std::string(5 + 9 + 7, '-') +
          "\n"
          "  0  h.o      -\n"
          "  1  f.o      lib.a\n"
          "\n");
}

TEST(ObjectFilesTable, WithoutObjectsTheColumnsHaveTheirFixedWidths) {
  // The unit column 5, the fixed name column 17 and the head "Archive" 7 make 29.
  EXPECT_EQ(table({}), "Unit Filename         Archive\n" + std::string(29, '-') + "\n\n");
}

// 12345 widens the digits to 5 and the unit column to 6, so -1 gets three blanks in front and
// sorts first. The two objects of unit 3 keep their input order, start.o before second.o.
TEST(ObjectFilesTable, SortsByUnitAndAlignsNumbersPathsAndArchives) {
  const std::vector<XRefObject> objects{unit(12345, "main.o"), unit(3, "start.o", "libc.a"),
                                        unit(-1, "neg.o"), unit(3, "second.o", "")};
  EXPECT_EQ(table(objects), "Unit  Filename Archive\n" + std::string(6 + 9 + 7, '-') +
                                "\n"
                                "   -1 neg.o    -\n"
                                "    3 start.o  libc.a\n"
                                // An empty archive name leaves its cell empty.
                                "    3 second.o \n"
                                "12345 main.o   -\n"
                                "\n");
}

// Unit 1 adds 2 and 3 to 0005 in a key column of 6, while ".text.long" widens unit 3's column to
// 11. Unit 2 has an empty choice list and so a line with nothing after its opening; unit 3 has no
// list and no such line.
TEST(ObjectFilesTable, ListsChoicesAndSectionTotalsInEachUnitsOwnKeyColumn) {
  const ActiveList choices{{rtAttrByName("core", "41"), RTbuiltInDefault{}},
                           {rtAttrByName("cstartup", "board"), RTboardSupport{"x"}}};
  const std::vector<XRefObject> objects{unit(1, "crt.o", "lib.a", choices),
                                        unit(2, "empty.o", "lib.a", ActiveList{}),
                                        unit(3, "main.o")};
  std::map<TUIndex, SectionsByName> sections{
      {TUIndex{1}, {{".text", {sized(".text", 1, 2), sized(".text", 1, 3)}}}},
      {TUIndex{3},
       {{".data", {sized(".data", 3, 0x10)}}, {".text.long", {sized(".text.long", 3, 0x100)}}}},
  };
  EXPECT_EQ(table(objects, sections),
            "Unit Filename Archive\n" + std::string(5 + 9 + 7, '-') +
                "\n"
                "  1  crt.o    lib.a\n"
                "          # picked based on core=41 (built-in default) cstartup=board (default "
                "for x board support)\n"
                "          >  .text 0005\n"
                "  2  empty.o  lib.a\n"
                "          # picked based on \n"
                "  3  main.o   -\n"
                "          >  .data      0010\n"
                "          >  .text.long 0100\n"
                "\n");
}

// The blank after the escaped section name shows that its column is measured on the escaped text:
// 5 characters and 1, where the raw name would give 3. The escaped path has 8 characters and the
// archive 7, just as long as their heads, so the rule keeps its usual length.
TEST(ObjectFilesTable, EscapesControlBytesAndMeasuresTheEscapedNames) {
  // The tab is written as \t since \x09 before the b would be read as one longer hexadecimal
  // escape.
  const std::vector<XRefObject> objects{unit(0, "a\tb.o", "l\x7f.a")};
  EXPECT_EQ(table(objects, {{TUIndex{0}, {{"s\n", {sized("s\n", 0, 1)}}}}}),
            "Unit Filename Archive\n" + std::string(5 + 9 + 7, '-') +
                "\n"
                "  0  a\\x09b.o l\\x7f.a\n"
                "          >  s\\x0a 0001\n"
                "\n");
}

} // namespace
} // namespace object_files_table_test
} // namespace vornale::translator::linker
