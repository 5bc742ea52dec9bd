/*
 * Derives one file name per page from the page names and stages the ROM page files under them.
 * writeROMPages gets the complete list from romPageFileNames first, so a refused name leaves
 * nothing staged. Names and pages share their index, which is how each file finds its bytes.
 */
#include "file/nut/mod_file.hpp"

#include "common/file_io.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

#include <map>

namespace vornale::file::nut {

namespace {

// Introduces a byte of the page name as two hexadecimal digits.
constexpr char fileNameEscape = '%';

// Whether a character of a page name stands for itself in the file name:
// a well-formed character that shows as itself (letters, marks, numbers,
// punctuation, symbols, the space), neither the path separator nor the
// escape character.
bool keptInFileName(char32_t c, std::string_view bytes) {
  // Tells a replacement character really present in the name, whose bytes are EF BF BD, from one
  // the decoder reports for malformed bytes; the latter are escaped one by one.
  if (c == common::replacementCharacter && bytes != "\xEF\xBF\xBD")
    return false;
  // Escaping the escape character itself keeps names distinct: a page called "%2F" becomes
  // "%252F", while "/" becomes "%2F".
  if (c == U'/' || c == static_cast<char32_t>(fileNameEscape))
    return false;
  return c == U' ' || common::isLetter(c) || common::isMark(c) || common::isNumber(c) ||
         common::isPunctuation(c) || common::isSymbolChar(c);
}

} // namespace

std::string romPageFileName(std::string_view pageName, std::string_view extension) {
  static constexpr std::string_view hexDigits = "0123456789ABCDEF";
  std::string name;
  // The loop has no step of its own: decodeUtf8At advances `at` past the character it read.
  for (std::size_t at = 0; at < pageName.size();) {
    const std::size_t start = at;
    const char32_t c = common::decodeUtf8At(pageName, at);
    const std::string_view bytes = pageName.substr(start, at - start);
    if (keptInFileName(c, bytes)) {
      name += bytes;
      continue;
    }
    for (const char b : bytes) {
      // Without the conversion, a byte from 0x80 up could be negative where char is signed, and
      // the shift would give a bad index.
      const auto byte = static_cast<unsigned char>(b);
      name += fileNameEscape;
      name += hexDigits[byte >> 4];
      name += hexDigits[byte & 0xF];
    }
  }
  // "rom" and ".rom" give the same ending; an empty extension adds no dot.
  if (!extension.empty() && extension.front() != '.')
    name += '.';
  name += extension;
  return name;
}

// The words are packed as in MOD2 whatever format the module names.
common::Bytes romPageBytes(const Page& page) { return encodeMOD2(page.pageImage); }

std::expected<std::vector<std::string>, std::string>
romPageFileNames(std::string_view extension, const ModFile& module,
                 const std::vector<std::string>& inputs) {
  std::vector<std::string> names;
  std::map<std::string, std::size_t> owners;
  const auto label = [&](std::size_t i) {
    const std::string& name = module.pages[i].pageName;
    return "page " + std::to_string(i + 1) + (name.empty() ? "" : " (" + shownText(name) + ")");
  };
  for (std::size_t i = 0; i < module.pages.size(); ++i) {
    std::string name = romPageFileName(module.pages[i].pageName, extension);
    if (module.pages[i].pageName.empty())
      return std::unexpected(label(i) + " gives no name for its ROM page file");
    // emplace leaves an existing entry alone, so at->second is still the earlier page and the
    // message can name both.
    if (const auto [at, fresh] = owners.emplace(name, i); !fresh)
      return std::unexpected(label(at->second) + " and " + label(i) +
                             " both give the ROM page file " + name);
    // Equal spelling is tested first; sameFile then covers an input that reaches the same file by
    // another path.
    for (const std::string& input : inputs)
      if (input == name || common::sameFile(input, name))
        return std::unexpected("the ROM page file " + name + " of " + label(i) +
                               " would replace the input " + input);
    names.push_back(std::move(name));
  }
  return names;
}

std::expected<std::vector<std::string>, std::string>
writeROMPages(common::StagedFiles& outputs, std::string_view extension, const ModFile& module,
              const std::vector<std::string>& inputs) {
  // Every name is known and checked before the first file is staged.
  auto names = romPageFileNames(extension, module, inputs);
  if (!names)
    return names;
  for (std::size_t i = 0; i < names->size(); ++i)
    outputs.stage((*names)[i], romPageBytes(module.pages[i]));
  return names;
}

} // namespace vornale::file::nut
