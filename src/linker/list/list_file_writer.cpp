/*
 * Renders the list file's documents and a target's optional section through one layout setting, so
 * that both break lines alike.
 */
#include "linker/list/list_file_writer.hpp"

namespace vornale::translator::linker {

std::optional<ListSectionContent> noListSection(const common::pretty::PContext&) {
  return std::nullopt;
}

std::string listDocumentText(const common::pretty::Doc& document) {
  return common::pretty::renderPretty(1.0, 79, document);
}

std::string customSectionText(const ListSection& section, const common::pretty::PContext& context) {
  const std::optional<ListSectionContent> content = section(context);
  // A present section with an empty body still writes its title and two line breaks; only an
  // absent one adds nothing.
  if (!content)
    return {};
  return content->first.bytes() + listDocumentText(content->second + common::pretty::hardline() +
                                                   common::pretty::hardline());
}

} // namespace vornale::translator::linker
