/*
 * Lays out a module and the linked memory images as the bytes of a module file and writes them to
 * a path. Control runs from writeModule through encodeModule, which orders the pages and fills in
 * their images, to encodeModuleBytes, which appends header fields and page records in file order.
 * The helpers share one list of messages and carry on after a problem, so one run can report
 * several. Bytes are returned only while that list is empty, and the target file is replaced only
 * after encoding has succeeded.
 */
#include "file/nut/mod_file.hpp"

#include "common/file_io.hpp"
#include "common/show.hpp"

#include <algorithm>
#include <utility>

namespace vornale::file::nut {

namespace {

using common::Bytes;
using Messages = std::vector<std::string>;

// The text of a page in messages: its position in the module and its name.
std::string pageLabel(std::size_t index, const Page& p) {
  return "page " + std::to_string(index) + " (" + shownText(p.pageName) + ")";
}

// One byte of a number, or a message naming the field when it does not fit.
template <typename N>
char numberByte(Messages& messages, const std::string& owner, std::string_view field, N value) {
  // std::cmp_less and std::cmp_greater compare by value whatever the signedness of N, so a
  // negative number is caught for a signed field and no conversion distorts an unsigned one.
  if (std::cmp_less(value, 0) || std::cmp_greater(value, 255))
    messages.push_back(owner + std::string(field) + " (" + std::to_string(value) +
                       ") does not fit in one byte");
  // A byte is returned even after a message, so callers need no branch: 300 yields 44, but the
  // message makes encodeModuleBytes drop the whole output.
  return static_cast<char>(value & 0xFF);
}

void checkCustom(Messages& messages, const std::string& owner, std::string_view field,
                 const Bytes& custom) {
  if (custom.size() != customSize)
    messages.push_back(owner + std::string(field) + " holds " + std::to_string(custom.size()) +
                       " bytes, not " + std::to_string(customSize));
}

// The packed image of a page, or messages when the file cannot hold it.
Bytes packImage(Messages& messages, const std::string& owner, const PageImage& image, bool mod2) {
  // The empty result on failure shortens the record, which does no harm because the message
  // already prevents the bytes from being returned.
  if (image.size() != pageWords) {
    messages.push_back(owner + "the image holds " + std::to_string(image.size()) + " words, not " +
                       std::to_string(pageWords));
    return {};
  }
  // Only the MOD1 path has to look for words too wide for its packing, so this return comes before
  // that check.
  if (mod2)
    return encodeMOD2(image);
  if (const std::optional<std::string> wide = widerWord(image)) {
    messages.push_back(owner + *wide);
    return {};
  }
  return encodeMOD1(image);
}

// The order of the appends is the layout of the record; moving one shifts every field behind it.
Bytes pageRecord(Messages& messages, std::size_t index, const Page& p, bool mod2) {
  const std::string owner = pageLabel(index, p) + ": ";
  Bytes out = encodeField(p.pageName, pageNameWidth) + encodeField(p.identity, identityWidth);
  out += numberByte(messages, owner, "page", p.page);
  out += numberByte(messages, owner, "pageGroup", p.pageGroup);
  out += numberByte(messages, owner, "bank", p.bank);
  out += numberByte(messages, owner, "bankGroup", p.bankGroup);
  for (bool f : {p.ram, p.writeProtect, p.fat})
    out += static_cast<char>(f ? 1 : 0);
  out += packImage(messages, owner, p.pageImage, mod2);
  checkCustom(messages, owner, "pageCustom", p.pageCustom);
  out += p.pageCustom;
  return out;
}

// The page's sort key: the relocation index of its memory, none first.
std::optional<std::int64_t> relocationKey(const MemoryImages& memories, const Page& p) {
  const auto found = memories.find(p.pageName);
  if (found == memories.end())
    return std::nullopt;
  return found->second.first;
}

} // namespace

std::expected<Bytes, Messages>
encodeModuleBytes(std::optional<common::options::OutputFormat> format, const ModFile& m) {
  Messages messages;
  // A format given by the caller overrides the one stored in the module.
  const std::string name = format ? common::show(*format) : m.fileformat;
  if (name != mod1Format && name != mod2Format)
    messages.push_back("unknown module file format: " + shownText(name));
  // An unknown name counts as not MOD2, so the pages still go through the MOD1 checks and their
  // messages join the one about the name.
  const bool mod2 = name == mod2Format;
  if (m.pages.size() > maxPages)
    messages.push_back("a module file holds at most " + std::to_string(maxPages) + " pages, not " +
                       std::to_string(m.pages.size()));

  Bytes out = encodeField(name, formatWidth);
  for (const auto& [field, width] : headerTexts)
    out += encodeField(m.*field, width);
  out += static_cast<char>(common::ordinal(m.category));
  out += static_cast<char>(common::ordinal(m.hardware));
  out += numberByte(messages, "", "memModules", m.memModules);
  out += numberByte(messages, "", "xmemModules", m.xmemModules);
  out += static_cast<char>(m.original ? 1 : 0);
  out += static_cast<char>(m.appAutoUpdate ? 1 : 0);
  out += static_cast<char>(m.pages.size() & 0xFF);
  checkCustom(messages, "", "customHeader", m.customHeader);
  out += m.customHeader;
  // Messages count pages from 1, so index 0 is reported as "page 1".
  for (std::size_t i = 0; i < m.pages.size(); ++i)
    out += pageRecord(messages, i + 1, m.pages[i], mod2);
  if (!messages.empty())
    return std::unexpected(std::move(messages));
  return out;
}

// Each memory serves at most one page: a match is erased from the working copy, so a second page
// of the same name is reported as not found. What remains in unusedMemories belongs to no page.
PopulatedPages populatePages(const ModFile& module, const MemoryImages& memories) {
  PopulatedPages out{module, {}, memories};
  for (Page& p : out.module.pages) {
    const auto found = out.unusedMemories.find(p.pageName);
    if (found == out.unusedMemories.end()) {
      out.messages.push_back("could not find memory \"" + shownText(p.pageName) + "\"");
      continue;
    }
    // The image is moved out first, because erasing the entry destroys it and invalidates the
    // iterator.
    PageImage image = std::move(found->second.second);
    // Erased even when the length turns out wrong, so that the memory is not reported a second
    // time as one without a page.
    out.unusedMemories.erase(found);
    if (image.size() == pageWords)
      p.pageImage = std::move(image);
    else
      out.messages.push_back("incorrect 4K page length (" + std::to_string(image.size()) +
                             "), page " + shownText(p.pageName));
  }
  return out;
}

std::expected<Bytes, Messages> encodeModule(std::optional<common::options::OutputFormat> format,
                                            const ModFile& module, const MemoryImages& memories) {
  ModFile ordered = module;
  // Pages with equal keys keep their module order. An empty optional compares less than any value,
  // so keys 2, none, 1 are sorted as none, 1, 2.
  std::stable_sort(ordered.pages.begin(), ordered.pages.end(), [&](const Page& a, const Page& b) {
    return relocationKey(memories, a) < relocationKey(memories, b);
  });
  PopulatedPages populated = populatePages(ordered, memories);
  Messages messages = std::move(populated.messages);
  for (std::string& m : missingPageMessages(populated.unusedMemories))
    messages.push_back(std::move(m));
  // Returns before encoding, so pages that got no image are not packed.
  if (!messages.empty())
    return std::unexpected(std::move(messages));
  return encodeModuleBytes(format, populated.module);
}

std::expected<void, Messages> writeModule(std::optional<common::options::OutputFormat> format,
                                          const std::string& path, const ModFile& module,
                                          const MemoryImages& memories) {
  auto bytes = encodeModule(format, module, memories);
  if (!bytes)
    return std::unexpected(std::move(bytes).error());
  common::replaceFile(path, *bytes);
  return {};
}

} // namespace vornale::file::nut
