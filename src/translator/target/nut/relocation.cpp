#include "translator/target/nut/relocation.hpp"

#include "common/overloaded.hpp"
#include "object/expr/operators.hpp"
#include "object/expr/reduce.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vornale::translator::target::nut {

namespace {

using Result = std::expected<std::int64_t, expr::ExprError>;

const expr::Display identity = [](std::int64_t v) { return v; };

// The checked value of an expression in a field of the width that takes
// both the signed and the unsigned spelling; the check masks it to the
// width, so a negative value never spills over the bits around the field.
Result mixed(std::int64_t width, const expr::Expr& e) {
  return symbolRangeCheck([](std::int64_t v) { return v; }, width, e, identity, notScaled);
}

Result signedField(std::int64_t width, const expr::Expr& e) {
  return symbolRangeCheckSigned([](std::int64_t v) { return v; }, width, e, identity, notScaled);
}

std::optional<std::int64_t> plainValue(const expr::Expr& e) {
  if (const auto* v = e.get<expr::Value>())
    return v->value;
  return std::nullopt;
}

std::int64_t wrappingAdd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// S + A of a value and a value addend.
std::optional<std::int64_t> plainSum(const expr::Expr& e, const Addend& a) {
  const auto s = plainValue(e);
  const auto addend = plainValue(a.value);
  if (!s || !addend)
    return std::nullopt;
  return wrappingAdd(*s, *addend);
}

std::optional<std::int64_t> locationValue(const RelocationContext& context) {
  if (!context.locationCounter)
    return std::nullopt;
  return plainValue(*context.locationCounter);
}

// A kind whose value is f of the sum S + A checked in the width.
PositionValue<std::int64_t> checkedSum(std::int64_t width,
                                       std::function<std::int64_t(std::int64_t)> f) {
  return [width, f = std::move(f)](const RelocationContext&, const expr::Expr& e,
                                   const Addend& a) -> Result {
    const auto sum = plainSum(e, a);
    if (!sum)
      return cannotRelocate;
    const Result r = mixed(width, expr::Value{*sum});
    if (!r)
      return r;
    return f(*r);
  };
}

// The two-word absolute address layout: low byte in bits 9..2 of the first
// word, high byte in bits 9..2 of the second.
std::int64_t class1Layout(std::int64_t r) { return ((r & 0xFF) << 12) | ((r & 0xFF00) >> 6); }

std::vector<std::function<expr::Expr(const expr::Expr&)>> dots(std::size_t n) {
  return std::vector<std::function<expr::Expr(const expr::Expr&)>>(n, dotted);
}

using UseCheck =
    std::function<std::optional<RelocationDiagnostic>(const Address&, const RelocationUseTarget&)>;

RelocationDesc kind(std::uint8_t id, std::uint64_t size, std::int64_t partSize, bool linkerOnly,
                    PositionValue<std::int64_t> value, UseCheck check = noRelUseCheck) {
  return RelocationDesc{{
      .relID = RelID{id},
      .relSize = common::StorageSize{size},
      .relPartSize = common::BitSize{partSize},
      .relPositionValue = std::move(value),
      .relValueShift = std::identity{},
      .relLinkerOnly = linkerOnly,
      .relDotted = dots(size == 0 ? 1 : size),
      .relUseCheck = std::move(check),
  }};
}

const PlacedAddress* placed(const Address& a) { return std::get_if<PlacedAddress>(&a); }

// The placed address that a use target stands for, if any.
const PlacedAddress* placedTarget(const RelocationUseTarget& target) {
  const auto* address = std::get_if<Address>(&target);
  return address ? placed(*address) : nullptr;
}

bool pageRelocatable(const PlacedAddress& a) { return a.prefix.adrLoadReloc.has_value(); }

std::optional<RelocationDiagnostic> class1Check(const Address&, const RelocationUseTarget& target) {
  const PlacedAddress* t = placedTarget(target);
  if (t && pageRelocatable(*t))
    return RelError{"explicit jump to page relocatable location will not work, use RGO/RXQ"};
  return std::nullopt;
}

constexpr std::string_view fatNotSamePage =
    ".fat directive must refer to something inside same memory page";

std::optional<RelocationDiagnostic> fatCheck(const Address& place,
                                             const RelocationUseTarget& target) {
  const RelocationDiagnostic sameKind =
      RelError{".fat directive must be in memory with same relocation kind as what it refers to"};
  const PlacedAddress* p = placed(place);
  const PlacedAddress* t = placedTarget(target);
  if (!p || !t)
    return sameKind;
  if (p->prefix.adrBank != t->prefix.adrBank)
    return RelError{".fat directive must refer to something in the same bank"};
  if (pageRelocatable(*p) != pageRelocatable(*t))
    return sameKind;
  // A FAT entry holds an offset in its own page, so it cannot reach into
  // another page-relocatable memory.
  if (pageRelocatable(*p) && p->prefix.adrMemory != t->prefix.adrMemory)
    return RelError{std::string(fatNotSamePage)};
  return std::nullopt;
}

// A one-word jump is relative to where it lies: into or out of a
// page-relocatable memory it only holds within that memory.
std::optional<RelocationDiagnostic> class3Check(const Address& place,
                                                const RelocationUseTarget& target) {
  const PlacedAddress* p = placed(place);
  const PlacedAddress* t = placedTarget(target);
  if (!p || !t || (!pageRelocatable(*p) && !pageRelocatable(*t)))
    return std::nullopt;
  if (p->prefix.adrMemory != t->prefix.adrMemory)
    return RelError{"page relocatable GO must occur inside same memory page"};
  return std::nullopt;
}

std::optional<RelocationDiagnostic> pageCheck(const Address& place,
                                              const RelocationUseTarget& target) {
  const auto* address = std::get_if<Address>(&target);
  if (!address)
    return relPGO_notSamePage();
  const PlacedAddress* p = placed(place);
  if (!p)
    return std::nullopt;
  if (!pageRelocatable(*p))
    return RelWarning{"page relocatable GO/XQ should be placed in page relocatable memory"};
  const PlacedAddress* t = placed(*address);
  if (!t || !pageRelocatable(*t))
    return std::nullopt;
  if (p->prefix.adrMemory != t->prefix.adrMemory)
    return relPGO_notSamePage();
  return std::nullopt;
}

// The relative displacement of a one-word jump, in bits 9..3.
Result class3Value(const RelocationContext& context, const expr::Expr& e, const Addend& a) {
  if (!context.locationCounter)
    return std::unexpected(expr::exprError("absolute value not allowed here"));
  // A jump within its own fragment, the common case, is a plain distance.
  const std::optional<std::int64_t> distance =
      expr::locationDistance(e, a.value, *context.locationCounter);
  const Result d =
      distance ? signedField(7, expr::Value{*distance})
               : signedField(7, expr::esub(expr::eadd(e, a.value), *context.locationCounter));
  if (!d)
    return d;
  return *d << 3;
}

// The entry's target relative to the start of the 4096-word page holding
// the entry: the high byte in bits 7..0 of the first word, the low byte in
// bits 7..0 of the second.
Result fatValue(const RelocationContext& context, const expr::Expr& e, const Addend& a) {
  const auto p = locationValue(context);
  const auto sum = plainSum(e, a);
  if (!p || !sum)
    return cannotRelocate;
  const Result r = mixed(16, expr::Value{*sum});
  if (!r)
    return r;
  const std::int64_t d = *r - (*p & 0xF000);
  if (d < 0 || d > 0xFFF)
    return std::unexpected(expr::exprError(std::string(fatNotSamePage)));
  return ((d & 0xFF00) << 2) | (d & 0xFF);
}

// The number of two-word entries between the place and the target: the
// count is checked, not the target's address, so that the table's end may
// lie in any page.
Result fatSizeValue(const RelocationContext& context, const expr::Expr& e, const Addend& a) {
  const auto p = locationValue(context);
  const auto sum = plainSum(e, a);
  if (!p || !sum)
    return cannotRelocate;
  const std::int64_t entries = (*sum - *p) >> 1;
  return symbolRangeCheckUnsigned([](std::int64_t v) { return v; }, 10, expr::Value{entries},
                                  identity, notScaled);
}

// Bits 11..2 of the address.
Result low12Value(const RelocationContext&, const expr::Expr& e, const Addend& a) {
  const auto sum = plainSum(e, a);
  if (!sum)
    return cannotRelocate;
  const Result r = mixed(16, expr::Value{*sum >> 2});
  if (!r)
    return r;
  return *r & 0x3FF;
}

// The two words of an XROM call: 0x1A0 plus the high part of the module
// number, then its low two bits in bits 7..6 plus the function number.
Result xromValue(const RelocationContext&, const expr::Expr& e, const Addend& a) {
  const auto* xrom = e.get<expr::RelocationXROM>();
  if (!xrom)
    return cannotRelocate;
  const auto sum = plainSum(xrom->operand, a);
  if (!sum)
    return cannotRelocate;
  const Result r = mixed(16, expr::Value{*sum});
  if (!r)
    return r;
  const std::int64_t function = ((*r - 2) & 0xFFF) >> 1;
  const std::int64_t x = xrom->xrom;
  return (((x >> 2) + 0x1A0) << 10) | (((x & 3) << 6) + function);
}

std::vector<RelocationDesc> buildRelocations() {
  const auto mask = [](std::int64_t m) { return [m](std::int64_t r) { return r & m; }; };
  const auto same = [](std::int64_t r) { return r; };
  return {
      kind(0, 2, 16, false, checkedSum(16, class1Layout), class1Check),
      kind(1, 2, 16, true, fatValue, fatCheck),
      pageXQGO(RelID{2}, {0x0FDE, {0x23D2, 0x23DB, 0x23E4, 0x23ED}}),
      pageXQGO(RelID{3}, {0x0FDA, {0x23D0, 0x23D9, 0x23E2, 0x23EB}}),
      kind(4, 1, 10, false, checkedSum(10, mask(0x3FF))),
      kind(5, 1, 16, false, nibble(0)),
      kind(6, 1, 16, false, nibble(4)),
      kind(7, 1, 16, false, nibble(8)),
      kind(8, 1, 16, false, nibble(12)),
      kind(9, 1, 12, true, fatSizeValue),
      kind(10, 1, 10, false, checkedSum(16, mask(0x3FF))),
      kind(11, 1, 8, false, checkedSum(16, mask(0xFF))),
      kind(12, 1, 8, false, checkedSum(16, [](std::int64_t r) { return (r >> 8) & 0xFF; })),
      kind(13, 2, 16, true, xromValue),
      kind(14, 4, 32, true, checkedSum(32, same)),
      kind(15, 0, 32, true, checkedSum(16, same)),
      kind(16, 1, 7, false, class3Value, class3Check),
      kind(17, 1, 10, false, low12Value),
  };
}

} // namespace

RelocationDiagnostic relPGO_notSamePage() {
  return RelError{"page relocatable GO/XQ must occur inside same memory page"};
}

PositionValue<std::int64_t> nibble(int shift) {
  return checkedSum(16, [shift](std::int64_t r) { return ((r >> shift) & 0xF) << 6; });
}

RelocationDesc pageXQGO(RelID id, const PageRoutines& routines) {
  PositionValue<std::int64_t> value = [routines](const RelocationContext& context,
                                                 const expr::Expr& e, const Addend& a) -> Result {
    const auto p = locationValue(context);
    const auto sum = plainSum(e, a);
    if (!p || !sum)
      return cannotRelocate;
    const Result r = mixed(12, expr::Value{*sum});
    if (!r)
      return r;
    const auto quarter = [](std::int64_t address) { return (address >> 10) & 3; };
    const std::int64_t routine =
        quarter(*r) == quarter(*p + 2) ? routines.sameQuarter : routines.quarter[quarter(*r)];
    const Result w = mixed(16, expr::Value{routine});
    if (!w)
      return w;
    return (class1Layout(*w) << 10) | (*r & 0x3FF);
  };
  return kind(id.unRelID, 3, 12, true, std::move(value), pageCheck);
}

const std::vector<RelocationDesc>& relocations() {
  static const std::vector<RelocationDesc> all = buildRelocations();
  return all;
}

const RelocationDesc& relClass1() { return relocations()[0]; }
const RelocationDesc& relFAT() { return relocations()[1]; }
const RelocationDesc& relPXQ() { return relocations()[2]; }
const RelocationDesc& relPGO() { return relocations()[3]; }
const RelocationDesc& relCON() { return relocations()[4]; }
const RelocationDesc& relNib0() { return relocations()[5]; }
const RelocationDesc& relNib1() { return relocations()[6]; }
const RelocationDesc& relNib2() { return relocations()[7]; }
const RelocationDesc& relNib3() { return relocations()[8]; }
const RelocationDesc& relFATSize() { return relocations()[9]; }
const RelocationDesc& relLow10() { return relocations()[10]; }
const RelocationDesc& relLow8() { return relocations()[11]; }
const RelocationDesc& relHigh8() { return relocations()[12]; }
const RelocationDesc& relXROM() { return relocations()[13]; }
const RelocationDesc& relDebugAddress() { return relocations()[14]; }
const RelocationDesc& relShadow() { return relocations()[15]; }
const RelocationDesc& relClass3() { return relocations()[16]; }
const RelocationDesc& relLow12() { return relocations()[17]; }

bool useRelocationXROM(std::int64_t kind) { return kind == 13; }

} // namespace vornale::translator::target::nut
