// The object pass: the per-object step run over the objects in order on the
// state that the attribute check starts.

#include "linker/intake/object_pass.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace object_pass_test {
namespace {

using file::elf::ELFObject;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

ELFObject object(const std::string& path, const std::string& printfClass) {
  ELFObject o{};
  o.eo_filepath = path;
  o.eo_vendorInfo = file::dwarf::VendorInfo{};
  (*o.eo_vendorInfo)[file::dwarf::DW_Tag::DW_TAG_rt_attributes][1] =
      file::dwarf::DIE_RTAttributes{std::vector{rtAttrByName("printf", printfClass)}};
  return o;
}

Section named(const std::string& name) {
  Section s{};
  s.s_header.sh_name = name;
  s.s_size = 1;
  return s;
}

// A step that makes one group of a section named after the object and
// records a warning naming it.
std::pair<SectionGroup, PlacementState> step(const SectionGroupMaker& maker,
                                             const ELFObject& object, PlacementState state) {
  return {maker({named(object.eo_filepath)}),
          addPlacementWarning(std::move(state), object.eo_filepath)};
}

TEST(ObjectPass, RunsTheStepOverTheObjectsAfterTheAttributeConflicts) {
  const auto [results, state] =
      objectPass({object("a.o", "float"), object("b.o", "nofloat")}, clang::Arch::ArchNut, step);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(sectionGroupNameString(results[0]), "a.o");
  EXPECT_EQ(sectionGroupNameString(results[1]), "b.o");
  EXPECT_FALSE(results[0].sg_placementGroup);
  EXPECT_THAT(state.ps_warnings, ElementsAre("a.o", "b.o"));
  EXPECT_THAT(state.ps_errors, ElementsAre(R"(runtime model attribute "printf" mismatch: value )"
                                           R"("float" (in a.o) and value "nofloat" (in b.o))"));
}

TEST(ObjectPass, WithoutObjectsGivesNoResultsAndTheEmptyState) {
  const auto [results, state] = objectPass({}, clang::Arch::ArchNut, step);
  EXPECT_THAT(results, IsEmpty());
  EXPECT_EQ(state, emptyPlacementState);
}

} // namespace
} // namespace object_pass_test
} // namespace vornale::translator::linker
