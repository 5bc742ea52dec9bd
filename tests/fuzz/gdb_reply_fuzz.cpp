// Reply payloads of a GDB remote serial protocol peer: any bytes decode to a
// reply or an error text, and the bytes of a byte reply encode back, as the
// hexadecimal payload of a register write, to the pairs they came from.

#include "debugger/gdb_remote/packet.hpp"
#include "fuzz_check.hpp"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vornale::debugger::driver::gdb_server;
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const auto reply = decodePacket<int>(payload);
  if (!reply)
    return 0;
  if (const auto* bytes = std::get_if<ReplyBytes>(&*reply)) {
    const std::string encoded = encodePacket(WriteRegisters{bytes->bytes});
    std::string pairs(payload.substr(0, payload.size() / 2 * 2));
    for (char& c : pairs)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    check(encoded == "G" + pairs);
  }
  return 0;
}
