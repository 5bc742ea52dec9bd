#pragma once
// Relocation records: the requests that a field of emitted code or data
// receive the value of an expression plus an addend; the descriptors through
// which a target plugs the arithmetic of each of its relocation kinds into the
// generic translators; the context such arithmetic may refer to; and the
// targets of relocations as object files record them.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/symbol.hpp"
#include "translator/address.hpp"
#include "translator/base_address.hpp"
#include "translator/expr/expr.hpp"
#include "translator/expr/interim.hpp"
#include "translator/rel_id.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
// and the addend, or fails with the reason.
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

// A relocation request: the field at relOffset receives the value of relExpr
// plus relAddend, computed as relDesc prescribes. relOperator names the
// relocation operator written in the source, when the request came from one.
struct RelocationExpr {
  std::optional<std::string> relOperator;
  RelocationDesc relDesc;
  std::uint64_t relOffset;
  expr::Expr relExpr;
  std::int64_t relAddend;
};

// The target of a relocation as an object file records it.
struct RelNamedSymbol { // a named symbol; called "RelSymbol" by the object formats
  common::Symbol name;
  bool operator==(const RelNamedSymbol&) const = default;
};
struct RelSpecialSymbol { // a special symbol that the tools define
  common::Symbol name;
  bool operator==(const RelSpecialSymbol&) const = default;
};
struct RelSection { // a position in a section of the same object
  expr::SectionID section;
  std::uint64_t offset;
  bool operator==(const RelSection&) const = default;
};
struct RelDebugSection { // a position in a named section of debug information
  std::string section;
  std::uint64_t offset;
  bool operator==(const RelDebugSection&) const = default;
};
using RelSymbol = std::variant<RelNamedSymbol, RelSpecialSymbol, RelSection, RelDebugSection>;

// The set of load-time relocations, keyed by memory relocation number; what
// it holds per number is the linker's.
template <typename Value> struct LoadRelocations { std::map<std::int64_t, Value> loadRelocations; };

// No location counter and no base addresses: for computations outside any
// patched place, such as the folding of relocation operators during
// expression reduction.
inline const RelocationContext noRelocationContext{};

template <typename Value> inline const LoadRelocations<Value> noLoadTimeRelocations{};

} // namespace vornale::translator

template <> struct vornale::common::EnumInfo<vornale::translator::LoadTimeVariant> {
  static constexpr std::string_view typeName = "LoadTimeVariant";
  static constexpr std::array<std::string_view, 1> names = {"RelocateAddressAtLoadTime"};
};
