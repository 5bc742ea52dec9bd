/*
 * Runs relocateGroup against a small made-up link and checks the patched pattern, the load-time
 * relocations, and the warnings and errors left in the placement state. Stub relocation kinds,
 * each showing one behaviour, sit in a table beside the Nut's real XROM relocation. A test adjusts
 * a fresh Evaluation, and its run method turns that into link settings and relocates a group in
 * the first memory, starting from an empty state. The last test goes through the relocation pass
 * instead, so that binder, Nut table and coding work together on section bytes.
 */
#include "linker/relocation/relocation_group.hpp"

#include "linker/nut/nut_relocation_hook.hpp"
#include "linker/placement/placement_test_records.hpp"
#include "linker/relocation/relocation_test_fixtures.hpp"
#include "translator/target/nut/relocation.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace relocation_group_test {
namespace {

using namespace testing;
using file::elf::SectionIndexPlus;
using file::elf::SectionOperatorEntry;

using PositionResult = std::expected<LoadRelocatedValue, expr::ExprError>;
using UseCheck =
    std::function<std::optional<RelocationDiagnostic>(const Address&, const RelocationUseTarget&)>;

// Gives a number only when the expression is already a plain value. Anything still symbolic yields
// nullopt, which the stub encoders must handle themselves.
std::optional<std::int64_t> plainValue(const expr::Expr& e) {
  if (const auto* v = e.get<expr::Value>())
    return v->value;
  return std::nullopt;
}

// Builds a table entry around a stub encoder. With the defaults the use check is noRelUseCheck and
// the shift leaves values as they are, so a test sees the effect of just the part it replaces.
LoadRelocationDesc kind(std::uint8_t id, PositionValue<LoadRelocatedValue> value,
                        UseCheck check = noRelUseCheck,
                        std::function<std::int64_t(std::int64_t)> shift = std::identity{}) {
  return LoadRelocationDesc{RelID{id},
                            common::StorageSize{1},
                            common::BitSize{16},
                            std::move(value),
                            std::move(shift),
                            true,
                            {},
                            std::move(check)};
}

// The value plus the addend in `width` bits at bit `shift`.
PositionValue<LoadRelocatedValue> field(int shift, int width,
                                        std::optional<LoadTimeVariant> variant = std::nullopt) {
  // The closure copies shift, width and variant, because the table calls it long after this
  // function has returned.
  return [=](const RelocationContext&, const expr::Expr& e, const Addend& a) -> PositionResult {
    const auto v = plainValue(e);
    const auto addend = plainValue(a.value);
    if (!v || !addend)
      return cannotRelocate;
    // The mask drops high bits silently instead of reporting a range error. With shift 8 and width
    // 8, 0x40 plus addend 1 gives 0x41 and then 0x4100; with shift 0 and width 8, 0x4020 gives
    // 0x20.
    return LoadRelocatedValue{((*v + *addend) & ((std::int64_t{1} << width) - 1)) << shift,
                              variant};
  };
}

// The location counter of the patched place.
PositionResult locationCounter(const RelocationContext& context, const expr::Expr&, const Addend&) {
  // A counter that is not a plain number turns into -1, which no expectation here matches, so the
  // test fails instead of passing by accident.
  return LoadRelocatedValue{plainValue(*context.locationCounter).value_or(-1), std::nullopt};
}

// Stands for an encoder that rejects its value. The text reappears in the recorded error behind
// the symbol and its site.
PositionResult outOfRange(const RelocationContext&, const expr::Expr&, const Addend&) {
  return std::unexpected(expr::rangeError("value out of range"));
}

// Gives the same diagnostic for every address and target, so a case depends only on whether it is
// a warning or an error.
UseCheck verdict(RelocationDiagnostic diagnostic) {
  return [diagnostic](const Address&, const RelocationUseTarget&) { return diagnostic; };
}

constexpr RelID lowByte{1};
constexpr RelID highByte{2};
constexpr RelID location{3};
constexpr RelID failing{4};
constexpr RelID warned{5};
constexpr RelID refused{6};
constexpr RelID address{7};
constexpr RelID loadTime{8};
constexpr RelID shifted{9};
constexpr RelID xrom{13};

// A reference as object 1 makes it, not a definition. The name has to be found in the global
// symbols, which is why 'nowhere' counts as undefined.
LinkSymbol symbol(const Bytes& name) { return symbolIn(name, fragmentKey(1, 0)); }

// The offset is in bytes, while messages and the location counter use units of two bytes: offset 4
// is reported as offset 2.
SectionRelocation relocation(std::uint64_t offset, LinkSymbolTableEntry target, RelID number,
                             std::int32_t addend = 0) {
  return SectionRelocation{offset, std::move(target), number, addend};
}

// Takes units, not bytes, so a relocation at byte offset 4 goes with siteAt(2).
std::string siteAt(std::uint64_t units) {
  return " referenced from section '.text' at offset " + std::to_string(units) + " in a.o";
}

// ROM 0x4000-0x4FFF holds .text (object 1, section 1) at 0x4010 and .rodata
// at 0x4100; RAM 0x10000-0x1FFFF in bank 2 holds .data at 0x10020; LIB holds
// .lib at 0x8000, whose addresses the packing refuses. Symbols: foo = .text + 0x10, var = .data +
// 0, fn = .lib + 6, limit = absolute 0x40.
struct Evaluation {
  // ROM must stay first, since run relocates in the front memory and picks its sections by
  // position.
  std::vector<Mem> memories = [] {
    Mem ram = placedMemory("RAM", {0x10000, 0x1FFFF},
                           {placedAt(dataFragment(".data", 1, 2), 0x10020, 0x10)});
    // The bank belongs to the memory's prefix, from which the address packing takes it for symbols
    // placed in RAM.
    ram.m_prefix.adrBank = 2;
    return std::vector<Mem>{
        placedMemory("ROM", {0x4000, 0x4FFF},
                     {placedAt(fragment(".text", 1, 1), 0x4010, 0x40),
                      placedAt(dataFragment(".rodata", 1, 3), 0x4100, 0x10)}),
        ram, placedMemory("LIB", {0x8000, 0x8FFF}, {placedAt(fragment(".lib", 2, 1), 0x8000, 4)})};
  }();
  // Declared after memories because members are initialized in declaration order and this one
  // reads them. It is computed once, so a test that changes a placement has to assign it again.
  SectionFragmentIndex<NoReloc> index = sectionEntryMap(memories);
  GlobalSymbolTable globals{
      {"foo", symbolIn("foo", fragmentKey(1, 1), 0x10)},
      {"var", symbolIn("var", fragmentKey(1, 2), 0)},
      {"fn", symbolIn("fn", fragmentKey(2, 1), 6)},
      {"limit", symbolIn("limit", {{1}, file::elf::absoluteSI}, 0x40)},
  };
  // Each key repeats the number given to its entry. RelID 99 is left out on purpose, as a test
  // relies on it being unsupported.
  LinkRelocationTable table{
      {lowByte, kind(1, field(0, 8))},
      {highByte, kind(2, field(8, 8))},
      {location, kind(3, locationCounter)},
      {failing, kind(4, outOfRange)},
      {warned, kind(5, field(0, 16), verdict(RelWarning{"target far away"}))},
      {refused, kind(6, field(0, 16), verdict(RelError{"target not allowed"}))},
      {address, kind(7, field(0, 24))},
      {loadTime, kind(8, field(0, 32, LoadTimeVariant::RelocateAddressAtLoadTime))},
      {shifted, kind(9, field(0, 16), noRelUseCheck, [](std::int64_t v) { return v >> 1; })},
      {xrom, liftToLoadReloc(target::nut::relXROM())},
  };
  std::optional<OutputFormat> format;
  RelocationRequestBuilder builder = nutRelocationHook;
  // The length is passed explicitly because the bytes start with a zero, at which a plain C string
  // would end. The first two bytes form the word 0x001F, which is 31.
  std::map<std::string, Bytes> images{{"LIB", Bytes("\x00\x1F\x01\x02", 4)}};
  // Mutable because the image builder made in the const method setting counts its calls here.
  mutable int imagesBuilt = 0;

  // The image builder keeps a pointer to this Evaluation, so the object must outlive the setting
  // and must not be moved while the setting is in use. Format, builder and symbols are read when
  // this is called; later changes need a new setting.
  LinkRelocationSetting<NoReloc> setting() const {
    return LinkRelocationSetting<NoReloc>{
        .opcodeByteSize = 2,
        .addressRelID = address,
        .packAddress = [](const Address& a) -> std::expected<std::uint64_t, std::string> {
          const auto& placed = std::get<PlacedAddress>(a);
          if (placed.prefix.adrMemory == "LIB")
            return std::unexpected(std::string("memory 'LIB' has no packed form"));
          // The bank goes in from bit 20 upwards, with 0 when there is none: bank 2 and 0x10020
          // give 0x200000 | 0x10020 = 0x210020.
          return (static_cast<std::uint64_t>(placed.prefix.adrBank.value_or(0)) << 20) |
                 placed.number;
        },
        .scatterRelocations = {},
        .outputFormat = format,
        .offsetText = [](std::uint64_t units) { return std::to_string(units); },
        .relocationRequestBuilder = builder,
        .globalSymbolMap = globals,
        .prunedSymbolMap = {},
        .baseAddressContext = {},
        .memoryContentsBuilder =
            [this](const Mem& m, PlacementState state) {
              ++imagesBuilt;
              Mem built = m;
              // Throws std::out_of_range for a memory that has no entry in images, so a request
              // for any page but LIB fails loudly.
              built.m_contents = images.at(memoryName(m));
              return std::pair{std::move(built), std::move(state)};
            },
        .loadRelocType = NoReloc{},
    };
  }

  // The group applied to the section at `section` of ROM (0: .text, 1: .rodata).
  std::pair<GroupResult<NoReloc>, PlacementState> run(std::int64_t pattern,
                                                      const std::vector<SectionRelocation>& group,
                                                      std::size_t section = 0) const {
    const LinkRelocationSetting<NoReloc> link = setting();
    const RelocationInputs<NoReloc> inputs{
        link,
        table,
        {link.globalSymbolMap, link.prunedSymbolMap, memories, index, link.scatterRelocations}};
    const Mem& rom = memories.front();
    // Starts from the empty state each time, so diagnostics never carry over from one run to the
    // next.
    return relocateGroup(inputs, rom, rom.m_sections[section], pattern, {}, group,
                         emptyPlacementState);
  }
};

TEST(RelocationGroup, LocationIsTheSectionStartPlusTheOffsetInUnits) {
  Evaluation evaluation;
  // The fragment's own location now differs from its placed address 0x4010. The expected 0x4003 is
  // 0x4000 plus 6 bytes / 2, which shows that the counter follows s_location.
  evaluation.memories[0].m_sections[0].s_location = 0x4000;
  evaluation.index = sectionEntryMap(evaluation.memories);
  const auto [result, state] = evaluation.run(0, {relocation(6, symbol("foo"), location)});
  EXPECT_EQ(result.value, 0x4003);
  EXPECT_EQ(state, emptyPlacementState);
}

TEST(RelocationGroup, OrsTheFieldsOfAllRelocationsIntoThePattern) {
  const Evaluation evaluation;
  const SectionRelocation low = relocation(0, symbol("foo"), lowByte);        // 0x4020 -> 0x20
  const SectionRelocation high = relocation(0, symbol("limit"), highByte, 1); // 0x41 -> 0x4100
  // Both orders must give 0x30000 | 0x20 | 0x4100 = 0x34120, as OR does not depend on order. The
  // bits already in the pattern survive.
  for (const auto& group : {std::vector{low, high}, std::vector{high, low}}) {
    const auto [result, state] = evaluation.run(0x30000, group);
    EXPECT_EQ(result.value, 0x34120);
    EXPECT_TRUE(result.loadTimeRelocs.empty());
    EXPECT_EQ(state, emptyPlacementState);
  }
  EXPECT_EQ(evaluation.run(0x30000, {low}).first.value, 0x30020);
  // An empty group returns the pattern unchanged.
  EXPECT_EQ(evaluation.run(0x30000, {}).first.value, 0x30000);
}

TEST(RelocationGroup, FailuresRecordTheirMessageAndLeaveThePattern) {
  const Evaluation evaluation;
  const std::string foo = "symbol 'foo'" + siteAt(2) + ": ";
  struct Case {
    const char* name;
    SectionRelocation relocation;
    std::int64_t pattern;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
  };
  // The pattern 0x7 has low bits set, so a failure that cleared or overwrote it would show. An
  // undefined symbol counts as 0 and encoding goes on: addend 0x30 gives 0x7 | 0x30 = 0x37.
  const std::vector<Case> cases = {
      {"unknown number after an unknown symbol",
       relocation(4, symbol("nowhere"), RelID{99}),
       0x7,
       {},
       {"undefined symbol 'nowhere'" + siteAt(2),
        "unsupported relocation number: RelID {unRelID = 99}"}},
      {"encoding fails",
       relocation(4, symbol("foo"), failing),
       0x7,
       {},
       {foo + "value out of range"}},
      {"use check refuses",
       relocation(4, symbol("foo"), refused),
       0x7,
       {},
       {foo + "target not allowed"}},
      {"use check warns: the relocation still applies",
       relocation(4, symbol("foo"), warned),
       0x7 | 0x4020,
       {foo + "target far away"},
       {}},
      {"undefined symbol: one error, the bits of value 0 still applied",
       relocation(4, symbol("nowhere"), lowByte, 0x30),
       0x37,
       {},
       {"undefined symbol 'nowhere'" + siteAt(2)}},
      {"undefined symbol: a failing encoding adds nothing",
       relocation(4, symbol("nowhere"), failing),
       0x7,
       {},
       {"undefined symbol 'nowhere'" + siteAt(2)}},
      {"undefined symbol: a use-check warning is still recorded",
       relocation(4, symbol("nowhere"), warned),
       0x7,
       {"symbol 'nowhere'" + siteAt(2) + ": target far away"},
       {"undefined symbol 'nowhere'" + siteAt(2)}},
      {"the target's packing refuses the address",
       relocation(4, symbol("fn"), address),
       0x7,
       {},
       {"symbol 'fn'" + siteAt(2) + ": memory 'LIB' has no packed form"}},
      {"section operator made by the linker",
       relocation(4, SectionOperatorEntry<Bytes>{{SectionOperatorKind::SectionStart, ".text"}},
                  failing),
       0x7,
       {},
       {".sectionStart(.text) referenced from section '.text' at offset 2 (generated internally "
        "in linker): value out of range"}},
  };
  for (const Case& c : cases) {
    const auto [result, state] = evaluation.run(0x7, {c.relocation});
    EXPECT_EQ(result.value, c.pattern) << c.name;
    EXPECT_EQ(state.ps_warnings, c.warnings) << c.name;
    EXPECT_EQ(state.ps_errors, c.errors) << c.name;
  }
}

TEST(RelocationGroup, AbsoluteValuesAreShiftedInExecutableSectionsOnly) {
  const Evaluation evaluation;
  // The absolute 0x40 is halved to 0x20 in .text but kept in .rodata, while the address 0x4020 of
  // foo is not shifted even in .text.
  EXPECT_EQ(evaluation.run(0, {relocation(0, symbol("limit"), shifted)}).first.value, 0x20);
  EXPECT_EQ(evaluation.run(0, {relocation(0, symbol("limit"), shifted)}, 1).first.value, 0x40);
  EXPECT_EQ(evaluation.run(0, {relocation(0, symbol("foo"), shifted)}).first.value, 0x4020);
}

TEST(RelocationGroup, AddressRelocationsPackAddressesAndKeepPlainNumbers) {
  const Evaluation evaluation;
  // A placed address goes through packAddress, bank included, whereas the absolute limit has no
  // memory and keeps its number.
  EXPECT_EQ(evaluation.run(0, {relocation(0, symbol("var"), address)}).first.value, 0x210020);
  EXPECT_EQ(evaluation.run(0, {relocation(0, symbol("limit"), address)}).first.value, 0x40);
}

TEST(RelocationGroup, LoadTimeRelocationsOnlyForHunkAndTos) {
  struct Case {
    std::optional<OutputFormat> format;
    std::int64_t stored;
    bool loadReloc;
  };
  // For TOS and Hunk the stored value is the distance from the start of RAM, 0x10020 - 0x10000 =
  // 0x20, and the entry names RAM as the base to add. Other formats store the full address.
  const std::vector<Case> cases = {
      {OutputFormat::TOS, 0x20, true},
      {OutputFormat::Hunk, 0x20, true},
      {OutputFormat::Raw, 0x10020, false},
      {std::nullopt, 0x10020, false},
  };
  for (const Case& c : cases) {
    Evaluation evaluation;
    evaluation.format = c.format;
    const auto [result, state] = evaluation.run(0, {relocation(8, symbol("var"), loadTime)});
    EXPECT_EQ(result.value, c.stored);
    EXPECT_EQ(state, emptyPlacementState);
    // An assertion rather than an expectation, because the checks below index the first entry.
    ASSERT_EQ(result.loadTimeRelocs.size(), c.loadReloc ? 1u : 0u);
    if (c.loadReloc) {
      // The byte position in ROM's image: 8 + 2 * (0x4010 - 0x4000).
      EXPECT_EQ(result.loadTimeRelocs[0].loadRelocOffset, 0x28u);
      EXPECT_EQ(result.loadTimeRelocs[0].loadRelocIndex, "RAM");
    }
  }
  // An absolute value does not move with any memory, so even TOS gets no load-time entry for it.
  Evaluation absolute;
  absolute.format = OutputFormat::TOS;
  const auto [result, state] = absolute.run(0, {relocation(0, symbol("limit"), loadTime)});
  EXPECT_EQ(result.value, 0x40);
  EXPECT_TRUE(result.loadTimeRelocs.empty());
}

TEST(RelocationGroup, XromCallsTakeTheNumberFromTheFirstWordOfTheCalledPage) {
  // fn lies at 0x8006: function number 2 of the page.
  const auto xromWords = [](std::int64_t number) {
    // For number 31 this is (7 + 0x1A0) << 10 = 0x69C00, joined with (3 << 6) + 2 = 0xC2, so
    // 0x69CC2.
    return (((number >> 2) + 0x1A0) << 10) | (((number & 3) << 6) + 2);
  };
  Evaluation evaluation;
  auto [called, state] = evaluation.run(0, {relocation(0, symbol("fn"), xrom)});
  EXPECT_EQ(called.value, xromWords(31));
  EXPECT_EQ(state, emptyPlacementState);
  EXPECT_EQ(evaluation.imagesBuilt, 1);

  // The first word is now 0x0020, which is 32 and one of the numbers refused. The pattern then
  // stays 0.
  evaluation.images["LIB"] = Bytes("\x00\x20", 2);
  std::tie(called, state) = evaluation.run(0, {relocation(0, symbol("fn"), xrom)});
  EXPECT_EQ(called.value, 0);
  EXPECT_EQ(state.ps_errors,
            std::vector<std::string>{"symbol 'fn'" + siteAt(0) + ": illegal XROM number: 32"});

  // Other relocations never build an image.
  evaluation.imagesBuilt = 0;
  evaluation.run(0, {relocation(0, symbol("fn"), lowByte)});
  EXPECT_EQ(evaluation.imagesBuilt, 0);
}

TEST(RelocationGroup, XromCallToAnUnplacedOrAbsoluteSymbolHasNoPage) {
  const Evaluation evaluation;
  const auto [result, state] = evaluation.run(0, {relocation(0, symbol("limit"), xrom)});
  EXPECT_EQ(state.ps_errors,
            std::vector<std::string>{"symbol 'limit'" + siteAt(0) +
                                     ": unable to determine destination memory page for limit"});
  // The lookup of the page fails before any image is requested.
  EXPECT_EQ(evaluation.imagesBuilt, 0);
}

TEST(GroupRelocationBinder, RelocatesPlacedMemoriesFromTheSymbolsAndSectionsOfTheLink) {
  // .text at 0x4010 takes foo (.data + 3, .data at 0x210) in its first word
  // and the size of .data in its second, through the Nut's 10-bit data
  // relocation.
  constexpr RelID dataWord{4};
  // Two words of zero bytes, so that every bit set in the result comes from a relocation.
  Section text = placedAt(fragment(".text", 1, 1), 0x4010, 2);
  text.s_header.sh_data = Bytes(4, '\0');
  text.s_relocation = {
      relocation(0, symbolIn("foo", fragmentKey(1, 0)), dataWord),
      relocation(2, SectionOperatorEntry<Bytes>{{SectionOperatorKind::SectionSize, ".data"}},
                 dataWord)};
  const std::vector<Mem> memories{
      placedMemory("ROM", {0x4000, 0x4FFF}, {text}),
      placedMemory("RAM", {0x200, 0x3FF}, {placedAt(dataFragment(".data", 1, 2), 0x210, 0x10)})};
  Evaluation evaluation;
  // Replaced before setting is called below, since the setting takes its symbols from here. The
  // memories of this Evaluation play no part: the pass binds the look-ups to the local ones.
  evaluation.globals = {{"foo", symbolIn("foo", fragmentKey(1, 2), 3)}};
  const LinkRelocationTable nutKinds =
      liftRelocationMap(relocationTable(target::nut::relocations()));
  // The two table members are references. The Nut table is a named local for that reason, and the
  // empty map is a temporary that brace initialization keeps alive as long as inputs.
  const RelocationPassInputs<NoReloc> inputs{
      .relocationTable = nutKinds,
      .loadTimeRelocationTables = {},
      .outputFormat = std::nullopt,
      .coding = nutCoding(),
      .bindLookups = groupRelocationBinder(
          std::make_shared<const LinkRelocationSetting<NoReloc>>(evaluation.setting())),
  };
  const auto [relocated, state] = relocatePlacedMemories(inputs, memories, emptyPlacementState);
  // The first word is 0x210 + 3 = 0x213 and the second the size 0x10, each stored high byte first.
  EXPECT_EQ(relocated[0].m_sections[0].s_header.sh_data, Bytes("\x02\x13\x00\x10", 4));
  EXPECT_EQ(state, emptyPlacementState);
}

} // namespace
} // namespace relocation_group_test
} // namespace vornale::translator::linker
