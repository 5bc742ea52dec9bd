/*
 * Turns the bytes of a module file into a Plugin, or into a message saying what is wrong with
 * them. A cursor hands out the bytes front to back: first the fixed header, then as many pages as
 * the header counts, after which nothing may be left over. Faults found on the way are thrown as
 * Failure and become an unexpected value with the path in front in readModuleFile. Both public
 * functions then classify the module, and loadModuleFile also reads the file from disk and checks
 * the accepted module with misplacedPage.
 */
#include "file/nut/mod_file.hpp"

#include "common/file_io.hpp"
#include "file/nut/nut_exception.hpp"

namespace vornale::file::nut {

namespace {

// A failure of the decoding, without the path in front.
struct Failure {
  std::string text;
};

// The bytes of the file, taken front to back.
class Cursor {
public:
  explicit Cursor(std::string_view bytes) : rest_(bytes) {}

  // The size is checked before anything is removed, so a failed take leaves the cursor where it
  // was. The view points into the caller's bytes and must not outlive them.
  std::string_view take(std::size_t n) {
    if (rest_.size() < n)
      throw Failure{"not enough bytes"};
    const std::string_view out = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return out;
  }
  // The cast keeps bytes from 0x80 up from turning negative where char is signed: 0xFF gives 255.
  unsigned byte() { return static_cast<unsigned char>(take(1)[0]); }
  std::string field(std::size_t width) { return decodeField(take(width)); }
  std::size_t left() const { return rest_.size(); }

private:
  std::string_view rest_;
};

// A flag byte is 0 or 1; anything else is a damaged file.
bool flag(unsigned byte, std::string_view what) {
  if (byte > 1)
    throw Failure{std::string(what) + " flag " + std::to_string(byte) + " is neither 0 nor 1"};
  return byte == 1;
}

// The enumerators must run from 0 without gaps: with 8 categories, byte 7 converts and byte 8 is
// refused.
template <typename E> E code(unsigned byte, std::string_view what) {
  if (byte >= static_cast<unsigned>(common::enumCount<E>()))
    throw Failure{std::string(what) + " code " + std::to_string(byte) +
                  " is outside the range 0 to " + std::to_string(common::enumCount<E>() - 1)};
  return static_cast<E>(byte);
}

struct Header {
  ModFile module;
  bool mod2 = false;
};

Header readHeader(Cursor& in, std::string_view path) {
  ModFile m;
  m.modfilepath = std::string(path);
  m.fileformat = in.field(formatWidth);
  for (const auto& [field, width] : headerTexts)
    m.*field = in.field(width);
  const unsigned category = in.byte();
  const unsigned hardware = in.byte();
  m.memModules = in.byte();
  m.xmemModules = in.byte();
  const unsigned original = in.byte();
  const unsigned appAutoUpdate = in.byte();
  m.numPages = in.byte();
  m.customHeader = common::Bytes(in.take(customSize));

  // The format is judged on the whole header, so a short file is short
  // whatever its first bytes say.
  if (m.fileformat != mod1Format && m.fileformat != mod2Format)
    throw Failure{"unknown module file format: " + shownText(m.fileformat)};
  m.category = code<Category>(category, "category");
  m.hardware = code<Hardware>(hardware, "hardware");
  m.original = flag(original, "original");
  m.appAutoUpdate = flag(appAutoUpdate, "appAutoUpdate");
  const bool mod2 = m.fileformat == mod2Format;
  return Header{std::move(m), mod2};
}

Page readPage(Cursor& in, bool mod2, std::int64_t index) {
  Page p;
  p.pageName = in.field(pageNameWidth);
  p.identity = in.field(identityWidth);
  p.page = in.byte();
  p.pageGroup = in.byte();
  p.bank = in.byte();
  p.bankGroup = in.byte();
  // The flags are judged only after the image and the custom bytes are taken, so a page cut short
  // reports missing bytes even if a flag is bad too.
  const unsigned ram = in.byte();
  const unsigned writeProtect = in.byte();
  const unsigned fat = in.byte();
  // The format decides length and unpacking together: 4096 words take 5120 bytes in MOD1 and 8192
  // in MOD2.
  p.pageImage = mod2 ? decodeMOD2(in.take(mod2ImageSize)) : decodeImage(in.take(mod1ImageSize));
  p.pageIndex = index;
  p.pageCustom = common::Bytes(in.take(customSize));
  const std::string which = "page " + std::to_string(index) + ": ";
  p.ram = flag(ram, which + "ram");
  p.writeProtect = flag(writeProtect, which + "writeProtect");
  p.fat = flag(fat, which + "fat");
  return p;
}

ModFile readModule(std::string_view path, std::string_view contents) {
  Cursor in(contents);
  Header header = readHeader(in, path);
  ModFile& m = header.module;
  for (std::uint64_t i = 1; i <= m.numPages; ++i)
    m.pages.push_back(readPage(in, header.mod2, static_cast<std::int64_t>(i)));
  if (in.left() != 0)
    throw Failure{std::to_string(in.left()) + " unexpected extra bytes in file"};
  // m is a reference into header, so without the move all pages would be copied.
  return std::move(m);
}

// The module in `contents`, or the path, ": " and what is wrong with it.
std::expected<ModFile, std::string> readModuleFile(std::string_view path,
                                                   std::string_view contents) {
  try {
    return readModule(path, contents);
  } catch (const Failure& f) {
    return std::unexpected(std::string(path) + ": " + f.text);
  }
}

} // namespace

std::expected<Plugin, std::string> decodeModuleFile(std::string_view path,
                                                    std::string_view contents) {
  const auto module = readModuleFile(path, contents);
  if (!module)
    return std::unexpected(module.error());
  // A refusal by classification is passed on without the path, and a NutException goes through to
  // the caller.
  return classifyModule(*module);
}

std::expected<Plugin, std::string> loadModuleFile(const std::string& path) {
  // Reading stands outside the try below, so an I/O failure is thrown to the caller instead of
  // being returned as text.
  const auto module = readModuleFile(path, common::readRegularFileBytes(path));
  if (!module)
    return std::unexpected(module.error());
  try {
    auto plugin = classifyModule(*module);
    if (!plugin)
      return std::unexpected(path + ": " + plugin.error());
    if (const std::optional<std::string> wrong = misplacedPage(modfile(*plugin)))
      return std::unexpected(path + ": " + *wrong);
    return plugin;
  } catch (const NutException& e) {
    return std::unexpected(path + ": " + e.what());
  }
}

} // namespace vornale::file::nut
