/*
 * Builds the inputs of module tests in memory and runs the tools on them in scratch directories.
 * Page images are vectors of 4096 words whose last word is the checksum, and romBytes turns such
 * an image into the bytes of a ROM file. Descriptions go from structs to XML through
 * descriptionText. builtModule joins both halves: it writes the pages and the text, runs pendra
 * and returns the bytes of the module file.
 */
#include "module_pages.hpp"

#include "run_program.hpp"

#include <stdexcept>

namespace vornale::e2e {

namespace {

std::string flag(bool on) { return on ? "1" : "0"; }

std::string pageElement(const DescribedPage& page) {
  // Values go in unescaped, so names and identities must hold no quote, ampersand or angle
  // bracket.
  return "  <Page Name=\"" + page.name + "\" Identity=\"" + page.identity + "\" Page=\"" +
         page.page + "\" PageGroup=\"0\" Bank=\"" + std::to_string(page.bank) + "\" BankGroup=\"" +
         std::to_string(page.bankGroup) + "\" RAM=\"" + flag(page.ram) +
         "\" WriteProtect=\"0\" FAT=\"" + flag(page.fat) + "\"/>\n";
}

} // namespace

Words withChecksum(Words words) {
  std::uint32_t accumulator = 0;
  for (std::size_t i = 4095; i-- > 0;) {
    const std::uint32_t sum = words[i] + accumulator;
    // A sum past ten bits drops 0x400 and adds the carry back in: 0x3FF + 0x002 = 0x401 becomes
    // 0x002.
    accumulator = sum < 0x400 ? sum : (sum + 1) & 0x3FF;
  }
  // The mask makes an accumulator of 0 give 0 and not 0x400. The words of plainPage add up to
  // 98176, the accumulator ends at 991 and this word becomes 33.
  words[4095] = static_cast<std::uint16_t>((0x400 - accumulator) & 0x3FF);
  return words;
}

Words fatPage() {
  Words w(4096, 0);
  w[0] = 5;
  w[1] = 2;
  w[3] = 0x20;
  w[5] = 0x30;
  // Names run downwards from the entry point, so the first letter sits just below it.
  w[0x1F] = 0x04, w[0x1E] = 0x05, w[0x1D] = 0x0D, w[0x1C] = 0x8F; // D E M O
  w[0x20] = 0x3E0;
  w[0x2F] = 0x08, w[0x2E] = 0x89; // H I
  w[0x30] = 0x3E0;
  return withChecksum(w);
}

Words plainPage() {
  Words w(4096, 0);
  for (std::size_t i = 0x100; i < 0x200; ++i)
    w[i] = static_cast<std::uint16_t>(i & 0x3FF);
  return withChecksum(w);
}

std::string romBytes(const Words& words) {
  std::string out;
  for (const std::uint16_t w : words) {
    out += static_cast<char>(w >> 8);
    out += static_cast<char>(w & 0xFF);
  }
  return out;
}

std::string descriptionText(const ModuleDescription& module) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModFile FileFormat=\"" +
                    module.format + "\" Title=\"" + module.title +
                    "\" Version=\"1A\" PartNumber=\"\" Author=\"" + module.author +
                    "\" Copyright=\"\" License=\"\" Comments=\"\" Category=\"2\" Hardware=\"" +
                    std::to_string(module.hardware) + "\" MemoryModules=\"0\" XMemoryModules=\"" +
                    std::to_string(module.xmemModules) + "\">\n";
  for (const DescribedPage& page : module.pages)
    out += pageElement(page);
  return out + "</ModFile>\n";
}

std::string description(const std::string& format, const std::vector<std::string>& names) {
  ModuleDescription module{.format = format, .title = "Game", .author = "Ann"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string page = std::to_string(8 + i);
    // Two names A and B give pages 8 and 9 with the identities ID8 and ID9, both in bank 1.
    module.pages.push_back({.name = names[i], .identity = "ID" + page, .page = page, .fat = true});
  }
  return descriptionText(module);
}

void writeOnePageLink(const ScratchDirectory& dir) {
  dir.write("page.scm", "(define memories\n  '((memory ONE (address (#x0 . #xFFF)) "
                        "(section (HEADER1 #x0) Code1) (fill 0))))\n");
  dir.write("page.moddesc",
            descriptionText(
                {.title = "Page", .pages = {{.name = "ONE", .identity = "ONE-1A", .page = "0"}}}));
  dir.write("page.s", "\t.section HEADER1\n\t.con 7\n\t.con 0\n\t.section Code1\nSTART:\trtn\n");
  const Outcome assembled = dir.run("gorvel", {"page.s"});
  if (assembled.status != 0)
    throw std::runtime_error("gorvel failed: " + assembled.err);
}

std::string builtModule(const std::string& descriptionText, const std::vector<Words>& pages) {
  const ScratchDirectory scratch("vornale-module-");
  std::vector<std::string> args = {"--no-summary", "module.moddesc"};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // The name joins the argument list first and args.back() then names the file, so the two
    // agree.
    args.push_back("page" + std::to_string(i) + ".rom");
    scratch.write(args.back(), romBytes(pages[i]));
  }
  scratch.write("module.moddesc", descriptionText);
  const Outcome built = scratch.run("pendra", args);
  if (built.status != 0)
    throw std::runtime_error("pendra cannot build the module: " + built.err);
  return scratch.read("module.mod");
}

} // namespace vornale::e2e
