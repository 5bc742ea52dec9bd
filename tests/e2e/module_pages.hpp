#pragma once
// ROM pages and module descriptions that the end-to-end tests build modules
// from with the module tool.

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::e2e {

using Words = std::vector<std::uint16_t>;

// The HP-41 page checksum: the sum of words 0 to 4094 with end-around
// carry in 10 bits, negated.
inline Words withChecksum(Words words) {
  std::uint32_t accumulator = 0;
  for (std::size_t i = 4095; i-- > 0;) {
    const std::uint32_t sum = words[i] + accumulator;
    accumulator = sum < 0x400 ? sum : (sum + 1) & 0x3FF;
  }
  words[4095] = static_cast<std::uint16_t>((0x400 - accumulator) & 0x3FF);
  return words;
}

// A page exporting XROM 5 with the machine-code functions DEMO (at 0x020)
// and HI (at 0x030): names below the entry points in display codes, the
// last character marked with 0x80.
inline Words fatPage() {
  Words w(4096, 0);
  w[0] = 5;
  w[1] = 2;
  w[3] = 0x20;
  w[5] = 0x30;
  w[0x1F] = 0x04, w[0x1E] = 0x05, w[0x1D] = 0x0D, w[0x1C] = 0x8F; // D E M O
  w[0x20] = 0x3E0;
  w[0x2F] = 0x08, w[0x2E] = 0x89; // H I
  w[0x30] = 0x3E0;
  return withChecksum(w);
}

// A page without functions whose words count up.
inline Words plainPage() {
  Words w(4096, 0);
  for (std::size_t i = 0x100; i < 0x200; ++i)
    w[i] = static_cast<std::uint16_t>(i & 0x3FF);
  return withChecksum(w);
}

inline std::string romBytes(const Words& words) {
  std::string out;
  for (const std::uint16_t w : words) {
    out += static_cast<char>(w >> 8);
    out += static_cast<char>(w & 0xFF);
  }
  return out;
}

inline std::string pageElement(const std::string& name, int page) {
  return "  <Page Name=\"" + name + "\" Identity=\"" + "ID" + std::to_string(page) + "\" Page=\"" +
         std::to_string(page) +
         "\" PageGroup=\"0\" Bank=\"1\" BankGroup=\"0\" RAM=\"0\" WriteProtect=\"0\" FAT=\"1\"/>\n";
}

inline std::string description(const std::string& format, const std::vector<std::string>& names) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModFile FileFormat=\"" + format +
      "\" Title=\"Game\" Version=\"1A\" PartNumber=\"\" Author=\"Ann\" Copyright=\"\" "
      "License=\"\" Comments=\"\" Category=\"2\" Hardware=\"0\" MemoryModules=\"0\" "
      "XMemoryModules=\"0\">\n";
  for (std::size_t i = 0; i < names.size(); ++i)
    out += pageElement(names[i], 8 + static_cast<int>(i));
  return out + "</ModFile>\n";
}

} // namespace vornale::e2e
