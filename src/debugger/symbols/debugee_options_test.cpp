/*
 * Checks how settings recorded in vendor sections are merged into debugger options. Small builders
 * make settings entries with one field set, wrap them in sections and run the merge on a DebugInfo
 * that holds nothing else. A table covers single sections, and separate tests cover the order of
 * two sections and the absence of debug information.
 */
#include "debugger/symbols/debugee_options.hpp"

#include "object/nut/instruction.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

using common::options::CodeModel;
using common::options::Qualifier;
using common::options::Target;
using file::dwarf::DIE_OptionSettings;
using translator::target::nut::CPU;
using translator::target::nut::Reg;
using Options = common::options::Options<CPU>;

// The merge looks up its entries under this same tag; entries filed under another one would be
// ignored.
const auto settingsTag = file::dwarf::DW_Tag(file::dwarf::DW_Tag::DW_TAG_option_settings);

// A vendor section holding the entries under the option-settings tag.
VendorConfiguration section(const std::vector<file::dwarf::XDIE<std::uint64_t>>& entries) {
  VendorConfiguration configuration;
  // The subscript creates the group even when there are no entries. So `section({})` has the tag
  // with an empty group, whereas a default VendorConfiguration lacks the tag; the table below
  // tests both.
  auto& group = configuration[settingsTag];
  // Offsets only need to differ, so that two equal entries stay two: they land at 0x10 and 0x11
  // and make the section ambiguous.
  std::int64_t offset = 0x10;
  for (const auto& entry : entries)
    group.emplace(offset++, entry);
  return configuration;
}

VendorConfiguration recording(const DIE_OptionSettings& settings) { return section({settings}); }

// Sections are given in program order, and the merge walks them from the back. Only the vendor
// sections are filled in, because the merge reads no other part of the debug information.
Options merged(const Options& options, const std::vector<VendorConfiguration>& sections) {
  DebugInfo<Reg> info;
  info._vendorInfo = std::make_shared<const std::vector<VendorConfiguration>>(sections);
  return debugeeOptions(coreNames<CPU>(), options, &info);
}

// Starts from the defaults for the Nut core, so an expected value differs from `plain` only in
// what `change` sets.
Options with(auto&& change) {
  Options options = common::options::defaultOptions(CPU::Nut);
  change(options);
  return options;
}

// Leaves the other settings unset, as the next three builders do, so that a case exercises one
// rule at a time. The name need not belong to a known core.
DIE_OptionSettings core(const char* name) {
  DIE_OptionSettings s{};
  s._optsetting_core = name;
  return s;
}

DIE_OptionSettings codeModel(CodeModel model) {
  DIE_OptionSettings s{};
  s._optsetting_codeModel = model;
  return s;
}

DIE_OptionSettings target(Target t) {
  DIE_OptionSettings s{};
  s._optsetting_target = t;
  return s;
}

DIE_OptionSettings qualifiers(std::vector<Qualifier> list) {
  DIE_OptionSettings s{};
  s._optsetting_enabled_qualifiers = std::move(list);
  return s;
}

const Options plain = common::options::defaultOptions(CPU::Nut);

TEST(DebugeeOptions, RecordedSettingsFillWhatTheOptionsLeaveOpen) {
  const auto far = with([](Options& o) { o._optCodeModel = CodeModel::CodeModelFar; });
  const auto c64 = with([](Options& o) { o._optTarget = Target::TargetC64; });
  const auto nearFar = with([](Options& o) {
    o._optEnableAttribute = {Qualifier::Near, Qualifier::Far};
  });
  const auto near = recording(codeModel(CodeModel::CodeModelNear));
  const auto mega65 = recording(target(Target::TargetMega65));
  // Each row gives the starting options, the sections and the result. Rows that expect their
  // starting options back show a setting that was already chosen, an unknown core name or a
  // section that does not count.
  const struct {
    Options options;
    std::vector<VendorConfiguration> sections;
    Options expected;
  } cases[] = {
      {far, {near}, far},
      {plain, {near}, with([](Options& o) { o._optCodeModel = CodeModel::CodeModelNear; })},
      {plain, {recording(core("VUZE"))}, with([](Options& o) { o._optCore = CPU::VUZE; })},
      {plain, {recording(core("vuze"))}, plain},
      {plain, {recording(core("Z80"))}, plain},
      {c64, {mega65}, c64},
      {plain, {mega65}, with([](Options& o) { o._optTarget = Target::TargetMega65; })},
      {nearFar,
       {recording(qualifiers({Qualifier::Far, Qualifier::Huge, Qualifier::Near}))},
       with([](Options& o) {
         // The current qualifiers keep their places. Of the recorded Far, Huge, Near only Huge is
         // new, and it goes to the end.
         o._optEnableAttribute = {Qualifier::Near, Qualifier::Far, Qualifier::Huge};
       })},
      // A section counts only with exactly one settings entry.
      {plain, {section({core("VUZE"), core("VUZE")})}, plain},
      {plain, {section({})}, plain},
      {plain, {VendorConfiguration{}}, plain},
  };
  // The index in the message tells which row failed, since all rows share this one expectation.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(merged(cases[i].options, cases[i].sections), cases[i].expected) << "case " << i;
}

TEST(DebugeeOptions, TheFirstSectionIsAppliedLast) {
  // Both sections record all four settings with conflicting values, so each result below shows
  // which of the two prevails.
  DIE_OptionSettings first = core("VUZE");
  first._optsetting_codeModel = CodeModel::CodeModelNear;
  first._optsetting_target = Target::TargetC64;
  first._optsetting_enabled_qualifiers = {Qualifier::Huge};
  DIE_OptionSettings last = core("Nut");
  last._optsetting_codeModel = CodeModel::CodeModelFar;
  last._optsetting_target = Target::TargetMega65;
  last._optsetting_enabled_qualifiers = {Qualifier::Far, Qualifier::Huge};
  const auto own = with([](Options& o) { o._optEnableAttribute = {Qualifier::Near}; });
  const Options result = merged(own, {recording(first), recording(last)});
  // A recorded core replaces the current one, so the section applied last wins: first Nut, then
  // VUZE.
  EXPECT_EQ(result._optCore, CPU::VUZE);
  // The code model and the target are settled by the section applied earlier. Far fills the open
  // model and Mega65 replaces the embedded target, after which Near and C64 find nothing left to
  // fill.
  EXPECT_EQ(result._optCodeModel, CodeModel::CodeModelFar);
  EXPECT_EQ(result._optTarget, Target::TargetMega65);
  // Near is the user's own; the last section appends Far and Huge, and the Huge of the first
  // section is already there.
  EXPECT_EQ(result._optEnableAttribute,
            (std::vector<Qualifier>{Qualifier::Near, Qualifier::Far, Qualifier::Huge}));
  // Taking over a recorded core does not mark the core as specified.
  EXPECT_FALSE(result._optCoreSpecified);
}

TEST(DebugeeOptions, WithoutDebugInformationTheOptionsStay) {
  const auto far = with([](Options& o) { o._optCodeModel = CodeModel::CodeModelFar; });
  // The template arguments are spelled out because a null pointer cannot tell the register type.
  // The extra parentheses keep the macro from splitting at their comma.
  EXPECT_EQ((debugeeOptions<CPU, Reg>(coreNames<CPU>(), far, nullptr)), far);
}

} // namespace
} // namespace vornale::debugger::kernel
