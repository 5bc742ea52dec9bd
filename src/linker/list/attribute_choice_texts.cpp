/*
 * Builds the explanation of the chosen attribute values from the inside out: a phrase for the
 * reason, then name=value with that phrase in brackets, then the line joining the choices.
 * Brackets, separators and the prefix are shared list-file phrases, while the reason phrases are
 * written out here. No state is kept.
 */
#include "linker/list/attribute_choice_texts.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "linker/list/list_file_phrases.hpp"
#include "object/symbol.hpp"

#include <string>
#include <variant>

namespace vornale::translator::linker {

namespace pretty = common::pretty;

namespace {

// There is no catch-all, so a reason added to the variant does not compile until it has a phrase.
// The lambdas spell out `std::string` because `std::visit` needs one common return type, and a
// bare literal would give `const char*`.
std::string reasonPhrase(const RTReason& reason) {
  return std::visit(
      common::overloaded{
          [](const RTfromCommandLine&) -> std::string { return "specified on the command line"; },
          [](const RTfromCommandLineLargeData&) -> std::string {
            return "due to --initialize-large-data on the command line";
          },
          [](const RTformatInspection&) -> std::string {
            return "format string requirement determined by compiler";
          },
          [](const RTselectedTarget& r) -> std::string {
            return "due to selecting --target " + common::show(r.target);
          },
          [](const RTbuiltInDefault&) -> std::string { return "built-in default"; },
          [](const RTsemiHosted&) -> std::string {
            return "due to configured to use semi-hosting";
          },
          [](const RTboardSupport& r) -> std::string {
            return "default for " + r.board + " board support";
          },
      },
      reason);
}

} // namespace

pretty::Doc reasonText(const RTReason& reason) { return pretty::text(reasonPhrase(reason)); }

pretty::Doc attributeChoiceText(const ActiveAttr& choice) {
  const auto& [attribute, reason] = choice;
  return pretty::text(showSymbol(attribute.rtName)) + pretty::text(choiceValueSeparator) +
         pretty::text(attribute.rtValue) + pretty::text(reasonOpening) + reasonText(reason) +
         pretty::text(closingText);
}

pretty::Doc attributeChoicesLine(const ActiveList& choices) {
  std::vector<pretty::Doc> texts;
  texts.reserve(choices.size());
  for (const ActiveAttr& choice : choices)
    texts.push_back(attributeChoiceText(choice));
  // `hsep` puts blanks between the choices only; the one after the prefix belongs to the prefix
  // itself.
  return pretty::text(attributeChoicesPrefix) + pretty::hsep(texts);
}

} // namespace vornale::translator::linker
