/*
 * Raises the errors of a broken register description for the templates in the header. Keys arrive
 * as text already shown, so one definition serves every key type. None of these functions returns,
 * and callers rely on that by continuing without a check.
 */
#include "translator/compiler/cg/register_info.hpp"

#include "common/exception.hpp"
#include "common/util.hpp"
#include "translator/compiler/failure.hpp"

namespace vornale::translator::compiler::cg::register_info_detail {

void keyOutOfRange(const std::string& key) {
  common::internalError("class array index out of range: " + key);
}

void noClassFor(const std::string& key) {
  common::internalError("class array has no class for " + key);
}

// Reached when the key bounds are read from an empty definition list, not when the description is
// made.
void noClassDefinitions() {
  patternFailure("Translator/Compiler/CG/Register:316:7-50", "rckeys@(rckey0 : _)");
}

void classWithoutRegisters() {
  nonExhaustive("Translator/Compiler/CG/Register:(258,7)-(269,32)", "function makeClass");
}

void noAliasSetInWorstCase() {
  patternFailure("Translator/Compiler/CG/Register:450:17-52", "Just alias");
}

// Rows start out as this error and those of keys in range replace it; if the smallest key has
// number 1, row 0 keeps it.
void noWorstCaseRow(std::int64_t number) {
  common::internalError("worst-case table has no row for " + std::to_string(number));
}

void unknownRegisterInAlias() { common::internalError("alias"); }

// Neither part set contains the other, as with {1,2} and {2,3}.
void classesCannotBeOrdered(const std::string& placed, const std::string& head) {
  common::internalError("register classes " + placed + " and " + head +
                        " aliases, but cannot be ordered");
}

void classCannotBeOrderedWith(const std::string& placed, const std::vector<std::string>& names) {
  common::internalError("register class " + placed + " cannot be ordered with " +
                        common::intercalateCommaAnd(names));
}

} // namespace vornale::translator::compiler::cg::register_info_detail
