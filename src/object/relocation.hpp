#pragma once
// Relocation records: the requests that a field of emitted code or data
// receive the value of an expression plus an addend; the descriptors through
// which a target plugs the arithmetic of each of its relocation kinds into the
// generic translators; the context such arithmetic may refer to; and the
// targets of relocations as object files record them.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/symbol.hpp"
#include "object/address.hpp"
#include "object/base_address.hpp"
#include "object/expr/expr.hpp"
#include "object/expr/interim.hpp"
#include "object/expr/range.hpp"
#include "object/rel_id.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator {

// What the computation of a relocated field may refer to: the location
// counter at the patched place, when known, and the values of base addresses.
struct RelocationContext {
  std::optional<expr::Expr> locationCounter;
  BaseAddresses<expr::Expr> baseAddressContext;
};

// The addend handed to a position value.
struct Addend {
  expr::Expr value;
};

// The verdict of a use check.
struct RelWarning {
  std::string text;
  bool operator==(const RelWarning&) const = default;
};
struct RelError {
  std::string text;
  bool operator==(const RelError&) const = default;
};
using RelocationDiagnostic = std::variant<RelWarning, RelError>;

// What a use check is asked about: a plain number or an address.
using RelocationUseTarget = std::variant<std::int64_t, Address>;

// A place that the loader must relocate as an address.
enum class LoadTimeVariant : std::uint8_t { RelocateAddressAtLoadTime };

// Computes the contents of a field from the context, the value to relocate
// and the addend, or fails with the reason; given anything but plain values
// it fails with cannotRelocate. Every position value must accept the empty
// context and a zero addend, with which expression reduction folds relocation
// operators over values.
template <typename Result>
using PositionValue = std::function<std::expected<Result, expr::ExprError>(
    const RelocationContext&, const expr::Expr&, const Addend&)>;

// A relocation kind: its number (the relocation type of object files), the
// size of the patched field in storage units, the width in bits of the value
// it receives, and the functions that compute, transform and check that
// value. Generic in what the position value yields.
template <typename Result> struct XRelocationDesc {
  RelID relID;
  common::StorageSize relSize;
  common::BitSize relPartSize;
  PositionValue<Result> relPositionValue;
  std::function<std::int64_t(std::int64_t)> relValueShift;
  // Only the linker computes the value; expression reduction leaves it.
  bool relLinkerOnly;
  // One function per storage unit of the field (one for a field of size 0).
  std::vector<std::function<expr::Expr(const expr::Expr&)>> relDotted;
  // Whether the target may be used from the patched place; nothing means it
  // may.
  std::function<std::optional<RelocationDiagnostic>(const Address&, const RelocationUseTarget&)>
      relUseCheck;
};

// The form targets define their kinds in, whose position value yields the
// field value: write RelocationDesc{{.relID = ..., ...}}.
struct RelocationDesc : XRelocationDesc<std::int64_t> {};

// The linker's form, whose position value also tells whether the place needs
// relocating at load time.
using LoadRelocatedValue = std::pair<std::int64_t, std::optional<LoadTimeVariant>>;
using LoadRelocationDesc = XRelocationDesc<LoadRelocatedValue>;

// A relocation kind as requests hold it: shared, so that a copy of a request
// copies a pointer rather than the kind's functions.
class SharedRelocationDesc {
public:
  // A copy of desc, shared by the copies of the request.
  SharedRelocationDesc(const RelocationDesc& desc)
      : desc_(std::make_shared<const RelocationDesc>(desc)) {}
  SharedRelocationDesc(std::shared_ptr<const RelocationDesc> desc) : desc_(std::move(desc)) {}
  // desc itself, not copied: for kinds that live as long as the program, such
  // as a target's own.
  static SharedRelocationDesc lasting(const RelocationDesc& desc) {
    return SharedRelocationDesc{
        std::shared_ptr<const RelocationDesc>{std::shared_ptr<const void>{}, &desc}};
  }

  const RelocationDesc& operator*() const { return *desc_; }
  const RelocationDesc* operator->() const { return desc_.get(); }

private:
  std::shared_ptr<const RelocationDesc> desc_;
};

// A relocation request: the field at relOffset receives the value of relExpr
// plus relAddend, computed as relDesc prescribes. relOperator names the
// relocation operator written in the source, when the request came from one:
// interned, since requests stand by the ten thousand and few have one.
struct RelocationExpr {
  std::optional<common::Symbol> relOperator;
  SharedRelocationDesc relDesc;
  std::uint64_t relOffset;
  expr::Expr relExpr;
  std::int64_t relAddend;
};

// The target of a relocation as an object file records it.
struct RelNamedSymbol { // a named symbol, the plain kind of target
  common::Symbol name;
  bool operator==(const RelNamedSymbol&) const = default;
};
struct RelSpecialSymbol { // a special symbol that the tools define
  common::Symbol name;
  bool operator==(const RelSpecialSymbol&) const = default;
};
struct RelSection { // a position in a fragment of a section of the same object
  expr::FragmentID fragment;
  std::uint64_t offset;
  bool operator==(const RelSection&) const = default;
};
struct RelDebugSection { // a position in a named section of debug information
  std::string section;
  std::uint64_t offset;
  bool operator==(const RelDebugSection&) const = default;
};
using RelSymbol = std::variant<RelNamedSymbol, RelSpecialSymbol, RelSection, RelDebugSection>;

// The set of load-time relocations; what its keys and values mean is the
// linker's.
template <typename Value> struct LoadRelocations { std::map<std::int64_t, Value> loadRelocations; };

// --- Failures of position values -------------------------------------------

inline const std::unexpected<expr::ExprError> cannotRelocate{expr::ExprError{
    expr::ExprErrorKind::ExprError, "internal error: relocation cannot relocate non-values"}};
inline const std::unexpected<expr::ExprError> invalidScaledValue{
    expr::ExprError{expr::ExprErrorKind::RangeError, "invalid scaled value"}};
inline const std::unexpected<expr::ExprError> unsolvableExpression{
    expr::ExprError{expr::ExprErrorKind::ExprError, "unsolvable expression"}};

// --- Range checks of field values --------------------------------------------
//
// A position value turns the final value of an expression into the bits of a
// field with these checks. Each wraps the expression in a range check and
// reduces it, so that the evaluator's range test, masking and out-of-range
// message apply; then the scaling's validity test, its value transform and
// the caller's result builder see the masked value. An expression that does
// not reduce to a value is an unsolvable expression; an error of its
// evaluation is passed on as it is.

// For fields that hold a scaled form of the value: whether a value can be
// scaled, how, and the width of the range that is checked for a field width.
struct Scaling {
  std::function<bool(std::int64_t)> isValid;
  std::function<std::int64_t(std::int64_t)> scaleValue;
  std::function<std::int64_t(std::int64_t)> checkedWidth;
};

inline const Scaling notScaled{[](std::int64_t) { return true; }, std::identity{}, std::identity{}};

namespace relocation_detail {

enum class FieldRange : std::uint8_t { Signed, Unsigned, SignedOrUnsigned };

std::expected<std::int64_t, expr::ExprError> rangeCheckedValue(FieldRange range, std::int64_t width,
                                                               const expr::Expr& e,
                                                               const expr::Display& display,
                                                               const Scaling& scaling);
std::expected<std::int64_t, expr::ExprError> uncheckedValue(const expr::Expr& e,
                                                            const Scaling& scaling);

template <typename Builder>
std::expected<std::invoke_result_t<Builder&, std::int64_t>, expr::ExprError>
built(Builder& build, const std::expected<std::int64_t, expr::ExprError>& value) {
  if (!value)
    return std::unexpected(value.error());
  return build(*value);
}

// The check of one kind of range, called with the result builder, the field
// width, the expression, the display transform and the scaling.
template <FieldRange range> struct RangeCheckedField {
  template <typename Builder>
  auto operator()(Builder build, std::int64_t width, const expr::Expr& e,
                  const expr::Display& display, const Scaling& scaling) const {
    return built(build, rangeCheckedValue(range, width, e, display, scaling));
  }
};

} // namespace relocation_detail

// With M = 2^w - 1 for the checked width w: -(M >> 1) - 1 to M >> 1.
inline constexpr relocation_detail::RangeCheckedField<relocation_detail::FieldRange::Signed>
    symbolRangeCheckSigned{};
// 0 to M.
inline constexpr relocation_detail::RangeCheckedField<relocation_detail::FieldRange::Unsigned>
    symbolRangeCheckUnsigned{};
// -(M >> 1) - 1 to M: the field takes the signed and the unsigned spelling.
inline constexpr relocation_detail::RangeCheckedField<
    relocation_detail::FieldRange::SignedOrUnsigned>
    symbolRangeCheck{};

// No range test and no masking; the width and the display are not used.
template <typename Builder>
auto noSymbolRangeCheck(Builder build, std::int64_t, const expr::Expr& e, const expr::Display&,
                        const Scaling& scaling) {
  return relocation_detail::built(build, relocation_detail::uncheckedValue(e, scaling));
}

// --- Evaluation of requests and standard descriptor parts ------------------------

// The addend and target under which an object file can record the request:
// its expression, range checks removed, must be a symbol, a special symbol
// or a section offset, possibly plus or minus a constant on the right.
std::optional<std::pair<std::int64_t, RelSymbol>>
relocationExpression(const RelocationExpr& request);

// The linker's form of a descriptor: the same field value, with no
// load-time relocation.
LoadRelocationDesc liftToLoadReloc(const RelocationDesc& desc);

// A descriptor for a relocation number that no kind uses; its position value
// always fails.
RelocationDesc unusedRelocation(RelID id);

// The storage-unit function that gives the relocation marker.
expr::Expr dotted(const expr::Expr&);

// The use check that accepts everything.
std::optional<RelocationDiagnostic> noRelUseCheck(const Address&, const RelocationUseTarget&);

// No location counter and no base addresses: for computations outside any
// patched place, such as the folding of relocation operators during
// expression reduction.
inline const RelocationContext noRelocationContext{};

template <typename Value> inline const LoadRelocations<Value> noLoadTimeRelocations{};

// --- Relocation tables ----------------------------------------------------------
//
// A target's kinds by number, and its data kinds by the width of the value
// they relocate. Of several descriptors with one key the later one counts.

using RelocationTable = std::map<RelID, RelocationDesc>;
using DataRelocationTable = std::map<std::int64_t, RelocationDesc>;

RelocationTable relocationTable(const std::vector<RelocationDesc>& descs);
DataRelocationTable dataRelocations(const std::vector<RelocationDesc>& descs);

// The bytes that a relocation of a kind with field size `size` rewrites in
// a target of `unitBytes` bytes per address unit: the size counts bytes for
// the target's plain address relocation (`addressRelID`), which patches
// information sections, and address units for every other kind.
std::uint64_t relocationFieldBytes(std::uint64_t unitBytes, RelID addressRelID, RelID kind,
                                   common::StorageSize size);

// The bytes that a relocation of each kind of the table rewrites.
std::map<RelID, std::uint64_t> relocationFieldSizes(std::uint64_t unitBytes, RelID addressRelID,
                                                    const RelocationTable& kinds);

} // namespace vornale::translator

template <> struct vornale::common::EnumInfo<vornale::translator::LoadTimeVariant> {
  static constexpr std::string_view typeName = "LoadTimeVariant";
  static constexpr std::array<std::string_view, 1> names = {"RelocateAddressAtLoadTime"};
};
