/*
 * Turns build settings into the predefined macro names given to the preprocessor. macroList joins
 * fixed prefixes with printed names, which upperForm, wordForm and vendorDefine reshape into
 * identifier text, and predefinedMacroVector hands back the same entries reversed. The order of
 * the pushes is therefore part of the result, since the empty entry marks where the name and value
 * pairs stop. An unsuitable tool or version string ends in an internal error before a list is
 * returned.
 */
#include "translator/clang/clang_wrapper/support.hpp"

#include "common/exception.hpp"
#include "common/version.hpp"

#include <algorithm>

namespace vornale::translator::clang::clang_wrapper {

namespace {

using common::Tool;
using common::options::Target;

bool isAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

char asciiUpper(char c) { return isAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view toolWord(Tool tool) {
  switch (tool) {
  case Tool::Assembler: return "ASSEMBLER";
  case Tool::Compiler: return "CC";
  case Tool::Quenloiler: return "RPN_COMPILER";
  case Tool::Barcode: return "BARCODE";
  case Tool::Burs:
  case Tool::InstrGen: return "TOOL";
  default:
    common::internalError("no predefined macro names the tool " + common::show(tool) +
                          ": it does not preprocess");
  }
}

std::string targetSystemMacro(Target target) {
  if (target == Target::TargetEmbedded)
    return vendorDefine("TARGET_SYSTEM_EMBEDDED");
  return vendorDefine("TARGET_SYSTEM_" + upperForm(common::show(target)));
}

// (major, minor) of the tool version: its first two non-empty parts between
// dots.
std::pair<std::string, std::string> versionParts() {
  std::vector<std::string> parts;
  std::string part;
  // The added dot closes the last part, so "5.16" yields 5 and 16; without it, 16 would never be
  // pushed.
  for (char c : std::string(common::version) + ".") {
    if (c != '.') {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(std::move(part));
      // A moved-from string has an unspecified value, so it is cleared before the next part is
      // gathered.
      part.clear();
    }
  }
  if (parts.size() < 2)
    common::internalError("the version \"" + std::string(common::version) +
                          "\" has no major and minor part");
  return {parts[0], parts[1]};
}

} // namespace

std::string vendorDefine(std::string_view text) {
  std::string name = "__VORNALE_";
  for (char c : text)
    name += c == '-' ? '_' : c;
  return name + "__";
}

std::string upperForm(std::string_view name) {
  std::string form;
  for (char c : name)
    form += isAsciiLetterOrDigit(c) ? asciiUpper(c) : '_';
  return form;
}

std::string wordForm(std::string_view name) {
  std::string form;
  for (std::size_t i = 0; i < name.size();) {
    form += '_';
    form += asciiUpper(name[i]);
    // The first character is consumed whatever its kind, so digits and capitals still advance the
    // loop; only lower-case letters extend a word.
    for (++i; i < name.size() && isAsciiLower(name[i]); ++i)
      form += asciiUpper(name[i]);
  }
  return form;
}

std::vector<std::string> macroList(const MacroSettings& s) {
  const auto [major, minor] = versionParts();
  std::vector<std::string> list = {"__VORNALE_VERSION_MAJOR__", major, "__VORNALE_VERSION_MINOR__",
                                   minor, ""};
  list.push_back(vendorDefine("TARGET_" + s.archName));
  list.push_back(targetSystemMacro(s.target));
  list.push_back(vendorDefine("CORE_" + upperForm(s.coreName)));
  list.push_back(vendorDefine(toolWord(s.tool)));
  // wordForm starts with an underscore, so no separator is needed: Nut with FooBar gives
  // __VORNALE_Nut_FOO_BAR__.
  for (const std::string& flag : s.extensionNames)
    list.push_back(vendorDefine(s.archName + wordForm(flag)));
  if (s.codeModelName)
    list.push_back(vendorDefine("CODE_MODEL_" + upperForm(*s.codeModelName)));
  if (s.dataModelName)
    list.push_back(vendorDefine("DATA_MODEL_" + upperForm(*s.dataModelName)));
  if (s.hugeAttributeEnabled)
    list.push_back("__VORNALE_HUGE_ATTRIBUTE_ENABLED__");
  if (s.debugInfo)
    list.push_back("__VORNALE_DEBUG__");
  list.insert(list.end(), s.extraMacros.begin(), s.extraMacros.end());
  // Pushed after the extra macros, so after the reversal this name is the first entry.
  if (s.arch == Arch::ArchM68K)
    list.push_back("__VORNALE_TARGET_M68K__");
  return list;
}

std::vector<std::string> predefinedMacroVector(const MacroSettings& settings) {
  std::vector<std::string> vector = macroList(settings);
  std::reverse(vector.begin(), vector.end());
  return vector;
}

} // namespace vornale::translator::clang::clang_wrapper
