// Fuzz target of the ar library reader: any bytes give an archive or an
// error text that starts with the path, never a crash; in an archive every
// symbol leads to members that exist, and the members are numbered from 1
// without gaps.

#include "file/archive.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vornale::file;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto archive = decodeArchive("fuzz.a", bytes);
  if (!archive) {
    check(archive.error().starts_with("fuzz.a: "));
    return 0;
  }
  std::int64_t expected = 1;
  for (const auto& [index, member] : archive->arMembers)
    check(index == expected++ && member.second.size() <= size);
  for (const auto& [name, indexes] : archive->arSymbols) {
    check(!indexes.empty());
    for (const std::int64_t index : indexes)
      check(archive->arMembers.contains(index));
  }
  return 0;
}
