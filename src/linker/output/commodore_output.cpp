#include "linker/output/commodore_output.hpp"

#include "common/exception.hpp"
#include "linker/output/text_image.hpp"

namespace vornale::translator::linker {

std::optional<std::uint64_t> commodoreLoadAddress(std::optional<std::uint64_t> option,
                                                  const std::optional<BoardSupport>& board,
                                                  std::optional<std::uint64_t> root) {
  if (option)
    return option;
  if (board && board->loadAddress)
    return board->loadAddress;
  return root;
}

std::expected<Bytes, std::string> commodoreProgram(std::optional<std::uint64_t> loadAddress,
                                                   const Bytes& contents) {
  if (!loadAddress)
    common::fatalError(std::nullopt, "Cannot write PRG output, no entry point");
  if (*loadAddress > 0xFFFF)
    return std::unexpected(
        addressDoesNotFit("load address", *loadAddress, common::options::OutputFormat::PRG));
  Bytes file;
  file.reserve(2 + contents.size());
  file += static_cast<char>(*loadAddress & 0xFF);
  file += static_cast<char>(*loadAddress >> 8);
  file += contents;
  return file;
}

} // namespace vornale::translator::linker
