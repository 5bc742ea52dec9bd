/*
 * Turns attribute conflicts into placement errors and provides the keys, tag codes and core
 * families used in comparing attributes. The error path runs from runtimeModelConflictErrors, once
 * per conflicting attribute, through runtimeModelConflictError down to attributeValueOrigin, which
 * words one value with its objects. Keys and tag codes are computed at the first call and kept in
 * function-local statics.
 */
#include "linker/shake/runtime_conflicts.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/util.hpp"
#include "file/dwarf/tag.hpp"

namespace vornale::translator::linker {

namespace {

std::string quotedText(std::string_view text) {
  std::string out;
  common::showStringLiteral(out, text);
  return out;
}

// A code of 0 becomes nullopt, so callers get either a nonzero code or nothing.
std::optional<std::int64_t> tagCode(file::dwarf::DW_TagInfo::Name name) {
  const std::int64_t code = file::dwarf::DW_Tag(name).code();
  return code == 0 ? std::nullopt : std::optional(code);
}

} // namespace

// The returned reference stays valid for the whole run. Symbols order by interning, so the first
// call also fixes the key's place in symbol-ordered maps, unless the name was interned earlier.
const common::Symbol& stubsKey() {
  static const common::Symbol key = common::intern("stubs");
  return key;
}

const common::Symbol& coreKey() {
  static const common::Symbol key = common::intern("core");
  return key;
}

const common::Symbol& cstartupKey() {
  static const common::Symbol key = common::intern("cstartup");
  return key;
}

std::optional<std::int64_t> fragmentTagCode() {
  static const std::optional<std::int64_t> code = tagCode(file::dwarf::DW_TagInfo::DW_TAG_fragment);
  return code;
}

std::optional<std::int64_t> rtAttributesTagCode() {
  static const std::optional<std::int64_t> code =
      tagCode(file::dwarf::DW_TagInfo::DW_TAG_rt_attributes);
  return code;
}

bool isWildRTAttr(const RTAttr& attribute) { return attribute.rtValue == wildRTAttr; }

// A model outside these families comes back unchanged: "68040" gives "68020", but "68050" stays
// "68050".
std::string normalizeCoreModel(const std::string& core) {
  if (core == "68010")
    return "68000";
  if (core == "68030" || core == "68040" || core == "68060")
    return "68020";
  return core;
}

void corruptRuntimeAttribute() { common::internalError(std::string(corruptRuntimeAttributeText)); }

// The value is quoted as a string literal, while object names are escaped without quotes.
std::string attributeValueOrigin(const std::string& value,
                                 const std::vector<std::string>& objects) {
  std::vector<std::string> paths;
  paths.reserve(objects.size());
  for (const std::string& object : objects)
    paths.push_back(escapeObjectName(object));
  return "value " + quotedText(value) + " (in " + common::intercalateCommaAnd(paths) + ")";
}

// The map yields its values in ascending order, so the text does not depend on the order in which
// objects were collected.
std::vector<std::string> attributeValueOrigins(const AttributeValueOrigins& origins) {
  std::vector<std::string> texts;
  texts.reserve(origins.size());
  for (const auto& [value, objects] : origins)
    texts.push_back(attributeValueOrigin(value, objects));
  return texts;
}

std::string runtimeModelConflictError(const common::Symbol& name,
                                      const AttributeValueOrigins& origins) {
  const std::string values = common::intercalateCommaAnd(attributeValueOrigins(origins));
  if (name == cstartupKey())
    return "multiple C-startup modules picked, the one you try to use is probably out of date and "
           "needs to be updated (does not provide required symbols by the runtime), attribute "
           "\"cstartup\": " +
           values;
  return "runtime model attribute " + quotedText(name.text()) + " mismatch: " + values;
}

// Errors already in the state stay in front, and without conflicts it is returned unchanged.
PlacementState runtimeModelConflictErrors(const AttributeConflicts& conflicts,
                                          PlacementState state) {
  for (const auto& [name, origins] : conflicts)
    state = addPlacementError(std::move(state), runtimeModelConflictError(name, origins));
  return state;
}

} // namespace vornale::translator::linker
