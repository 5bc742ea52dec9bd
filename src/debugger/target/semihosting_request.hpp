#pragma once
// How the semihosting handler reads a request and answers it. The debugger
// never decodes an argument block by offsets: the action code is the C
// expression "action", every field is an expression over `arg` cast to the
// action's `struct _Debug_<name>_arg`, and a result is assigned to the
// block's `result` member. Each expression is parsed and type-checked once
// against the program's debug information, on first need, and evaluated on
// the stopped core at every request.
//
// Memory is moved in the target's units (one 56-bit register each on the
// Nut); strings are read in blocks of 80 units and bounded, so that a
// program cannot make the debugger read its whole memory as one text.

#include "common/address.hpp"
#include "common/lazy.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/expression/typing/typed_tree.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/semihosting.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::target {

using SemiParsedExpression = expression::ParsedExpression<TargetRegister>;

// An expression text parsed and type-checked, with its evaluation on a core
// bound.
struct PreparedExpression {
  // The expression's text, as failures show it.
  std::string text;
  std::shared_ptr<const SemiParsedExpression> parsedExpression;
  std::shared_ptr<const expression::TypedTree> typedTree;
  std::function<std::expected<SemiValue, std::string>(const Core&)> evaluateOn;
};

// A preparation's outcome: the prepared expression or the parser's or type
// checker's text.
using PreparedOutcome = std::expected<PreparedExpression, std::string>;

// The results a request stores for its failures: minus the target numbers
// of ENOENT, EIO, EFAULT, EMFILE, ESPIPE and EOVERFLOW.
inline constexpr std::int64_t semiNoSuchFile = -2;
inline constexpr std::int64_t semiIOError = -5;
inline constexpr std::int64_t semiBadAddress = -14;
inline constexpr std::int64_t semiTooManyFiles = -24;
inline constexpr std::int64_t semiIllegalSeek = -29;
inline constexpr std::int64_t semiOverflow = -139;

// The longest string a request may name, in characters.
inline constexpr std::int64_t maxSemiHostedStringLength = 4096;
// The units one read of a string takes.
inline constexpr std::int64_t semiHostedStringBlock = 80;

// The expression of a field of an action's argument block:
// "((struct _Debug_write_arg*)arg)->fd".
std::string argumentFieldText(const std::string& actionName, const std::string& field);

// The fields of the served actions 2 to 9 in the order they are matched:
// the action's name in its argument structure and the field names.
struct ActionFields {
  std::string actionName;
  std::vector<std::string> fields;
};
// The served codes and their fields; absent for any other code.
const ActionFields* actionFieldsOf(std::int64_t code);

// What the requests of one loaded program share: the context their
// expressions are prepared and evaluated in, the prepared "action" and the
// prepared fields of each action, each computed once, on first need. One
// handler serves one request at a time.
class SemiHostingRequests {
public:
  // Over the target, its memory view, the program's debug information and
  // the location of the program's break routine, where "action" and "arg"
  // are looked up; `root` is the host directory the program's files are
  // opened under (absent: none given). Nothing is prepared yet.
  SemiHostingRequests(std::optional<std::string> root, DebuggerConfig config,
                      frame::ViewFunction targetView,
                      std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo, Location stop);
  // The cells refer to this record: it stays where it was built.
  SemiHostingRequests(const SemiHostingRequests&) = delete;
  SemiHostingRequests& operator=(const SemiHostingRequests&) = delete;

  // Parses and type-checks the text against the debug information; reads
  // nothing of the target.
  PreparedOutcome prepareExpression(const std::string& text) const;
  // The value of the typed tree on the core, or the evaluator's text.
  std::expected<SemiValue, std::string>
  evaluateAtStop(const Core& core, const SemiParsedExpression& parsed,
                 const expression::ExpressionTree& tree) const;

  // The prepared "action", prepared on the first call.
  const PreparedOutcome& action() const { return action_.get(); }
  // The prepared fields of the served action, in field order, up to and
  // including the first that failed to prepare; none for another code.
  // Each field is prepared once, the first time a request reaches it.
  std::vector<PreparedOutcome> actionArguments(std::int64_t code) const;

  // The zero-terminated string at the address: each unit escaped as a C
  // string character, or the text of a failed read (earlier blocks are
  // dropped), of a unit that is no character, or of a string longer than
  // maxSemiHostedStringLength characters.
  std::expected<std::string, std::string> readTargetString(const Core& core,
                                                           const FullAddress& start) const;
  // The same string as a host path: its characters themselves, in UTF-8. A
  // surrogate or a noncharacter (U+FFFE, U+FDD0, ...) is no character here.
  std::expected<std::string, std::string> readTargetPath(const Core& core,
                                                         const FullAddress& start) const;
  // The value as a data address: an address keeps its own; any other value
  // is a data address of its bits, with no bank. A structure is no address.
  std::expected<FullAddress, std::string> valueToDataAddress(const SemiValue& value,
                                                             const PreparedExpression& field) const;
  // The value's bits as a signed number; a structure has none.
  static std::expected<std::int64_t, std::string> integerOf(const SemiValue& value,
                                                            const PreparedExpression& field);
  // The int value of the bits.
  SemiValue intResultValue(std::uint64_t bits) const;
  // The int values 0, -2, -5, -14, -24, -29 and -139 that the handlers store, built once:
  // the same object at every request. Any other number is built anew.
  const SemiValue& fixedResult(std::int64_t number) const;
  // Assigns the value's bits to the field in the field's own type; the
  // field must be a dereference.
  std::expected<void, std::string>
  writeResultField(const Core& core, const PreparedExpression& field, const SemiValue& value) const;

  const expression::TypeSystem& semiHostingTypeSystem() const;
  // The memory view of a core that the requests read and write.
  const frame::ViewFunction& targetView() const { return targetView_; }
  // The root text given, else "".
  const std::string& hostRootDirectory() const { return root_; }
  // How many texts have been prepared, failures included.
  std::int64_t preparedCount() const { return *preparedCount_; }

private:
  struct Context;
  // The characters of the string, read in blocks up to its terminator;
  // `isCharacter` tells which units are characters.
  std::expected<std::u32string, std::string>
  readTargetCharacters(const Core& core, const FullAddress& start,
                       bool (*isCharacter)(std::uint64_t)) const;
  std::string root_;
  DebuggerConfig config_;
  frame::ViewFunction targetView_;
  std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo_;
  Location stop_;
  std::shared_ptr<std::int64_t> preparedCount_;
  common::Lazy<Context> context_;
  common::Lazy<PreparedOutcome> action_;
  // The field cells of the served codes 2 to 9, by code - 2.
  std::vector<std::vector<common::Lazy<PreparedOutcome>>> fields_;
  common::Lazy<std::vector<SemiValue>> fixedResults_;
};

} // namespace vornale::debugger::target
