#include "file/elf/encode.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "file/elf/names.hpp"

#include <algorithm>
#include <memory>

namespace vornale::file::elf {

namespace {

std::uint8_t encodeType(const std::optional<translator::SymbolType>& type) {
  if (!type)
    return 0;
  return std::visit(common::overloaded{
                        [](translator::SymObject) -> std::uint8_t { return 1; },
                        [](translator::SymFunc) -> std::uint8_t { return 2; },
                        [](translator::SymSection) -> std::uint8_t { return 3; },
                        [](translator::SymbolBucket b) -> std::uint8_t {
                          return static_cast<std::uint8_t>(b.number & 0xF);
                        },
                    },
                    *type);
}

[[noreturn]] void missingString(const common::Bytes& name) {
  common::internalError("missing string in table: " + common::show(name));
}

} // namespace

common::Bytes encodeHeader(translator::clang::Endian endian, const Header& h) {
  const PutRecord& put = putRecord(endian);
  common::Bytes out(magicNumber);
  out += static_cast<char>(EI_CLASS::ELFCLASS32);
  out +=
      static_cast<char>(endian == translator::clang::Endian::LittleEndian ? EI_DATA::ELFDATA2LSB
                                                                          : EI_DATA::ELFDATA2MSB);
  out += static_cast<char>(elfVersion);
  for (int i = 7; i <= 15; ++i)
    out += '\0';
  put.putHalf(out, static_cast<std::uint16_t>(h.e_type));
  put.putHalf(out, h.e_machine);
  put.putWord(out, h.e_version);
  put.putAddr(out, static_cast<std::uint32_t>(h.e_entry));
  put.putOffset(out, static_cast<std::uint32_t>(h.e_phoff));
  put.putOffset(out, static_cast<std::uint32_t>(h.e_shoff));
  put.putWord(out, h.e_flags);
  put.putHalf(out, h.e_ehsize);
  put.putHalf(out, h.e_phentsize);
  put.putHalf(out, h.e_phnum);
  put.putHalf(out, h.e_shentsize);
  put.putHalf(out, h.e_shnum);
  put.putHalf(out, h.e_shstrndx);
  return out;
}

std::uint32_t encodeSectionFlags(const std::vector<SectionAttributeFlags>& flags) {
  std::uint32_t sum = 0;
  for (const SectionAttributeFlags flag : flags)
    sum += std::uint32_t{1} << static_cast<unsigned>(flag);
  return sum;
}

std::uint8_t encodeBinding(bool weakSymbols, const translator::SymbolBinding& binding) {
  return std::visit(
      common::overloaded{
          [](translator::Local) -> std::uint8_t { return 0; },
          [](translator::Extern) -> std::uint8_t { return 1; },
          [weakSymbols](translator::Public) -> std::uint8_t { return weakSymbols ? 2 : 1; },
          [](translator::Weak) -> std::uint8_t { return 2; },
          [](const auto&) -> std::uint8_t {
            common::internalError("ELF symbol binding cannot be encoded");
          },
      },
      binding);
}

void putSymbol(bool weakSymbols, const PutRecord& put, common::Bytes& out,
               const ObjectSymbolEntry& e) {
  put.putWord(out, e.st_name);
  put.putAddr(out, static_cast<std::uint32_t>(e.st_value));
  put.putWord(out, e.st_size);
  out += static_cast<char>((encodeBinding(weakSymbols, e.st_bind) << 4) | encodeType(e.st_type));
  out += '\0';
  put.putHalf(out, unSectionIndex(e.st_shndx));
}

common::Bytes putSymbolTable(bool weakSymbols, const PutRecord& put,
                             const std::vector<ObjectSymbolTableEntry>& entries) {
  common::Bytes out;
  out.reserve(entries.size() * szSymbolTableEntry);
  for (const auto& entry : entries) {
    const auto* symbol = std::get_if<ObjectSymbolEntry>(&entry);
    if (symbol == nullptr)
      common::internalError("ELF cannot encode a section operator as a symbol");
    putSymbol(weakSymbols, put, out, *symbol);
  }
  return out;
}

common::Bytes putStringTable(const std::vector<common::Bytes>& strings) {
  std::size_t size = 1;
  for (const auto& s : strings)
    size += s.size() + 1;
  common::Bytes out;
  out.reserve(size);
  out += '\0';
  for (const auto& s : strings) {
    out += s;
    out += '\0';
  }
  return out;
}

StringTable makeStringTable(const std::vector<common::Bytes>& names) {
  StringTable table;
  std::uint64_t offset = 1;
  table.entries.reserve(names.size());
  for (const auto& name : names) {
    table.entries.emplace_back(name, offset);
    // Names mostly come sorted, each then belonging at the end.
    table.offsets.insert_or_assign(table.offsets.end(), name, offset);
    offset += name.size() + 1;
  }
  table.size = offset;
  auto offsets = std::make_shared<const std::map<common::Bytes, std::uint64_t>>(table.offsets);
  table.lookup = [offsets](const common::Bytes& name) -> std::uint32_t {
    if (name.empty())
      return 0;
    const auto it = offsets->find(name);
    if (it == offsets->end())
      missingString(name);
    return static_cast<std::uint32_t>(it->second);
  };
  return table;
}

SortedStringTable sortedStringTable(std::span<const std::string_view> texts) {
  // The texts are ordered through their positions, so that each position's
  // offset is set as its text is written. A position carries its text's
  // first eight bytes as a big-endian number (zeros after the end), whose
  // order agrees with the texts' wherever two numbers differ: most
  // comparisons are then of numbers, the rest of the whole texts.
  struct Position {
    std::uint64_t head;
    std::uint32_t at;
  };
  std::vector<Position> order;
  order.reserve(texts.size());
  std::size_t size = 1;
  for (std::size_t at = 0; at < texts.size(); ++at) {
    const std::string_view text = texts[at];
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i)
      head = (head << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    order.push_back({head, static_cast<std::uint32_t>(at)});
    size += text.size() + 1;
  }
  const auto before = [&texts](const Position& a, const Position& b) {
    return a.head != b.head ? a.head < b.head : texts[a.at] < texts[b.at];
  };
  std::sort(order.begin(), order.end(), before);

  SortedStringTable table{common::Bytes(1, '\0'), std::vector<std::uint32_t>(texts.size())};
  table.bytes.reserve(size);
  std::uint32_t offset = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string_view text = texts[order[i].at];
    if (i == 0 || before(order[i - 1], order[i])) {
      offset = static_cast<std::uint32_t>(table.bytes.size());
      table.bytes += text;
      table.bytes += '\0';
    }
    table.offsets[order[i].at] = text.empty() ? 0 : offset;
  }
  return table;
}

} // namespace vornale::file::elf
