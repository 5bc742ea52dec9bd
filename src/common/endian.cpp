/*
 * Maps three byte orders to fixed lowercase names through a switch, and passes UnknownEndian on to
 * internalError instead of returning a name.
 */
#include "common/endian.hpp"

#include "common/exception.hpp"

namespace vornale::common {

std::string_view endianName(translator::clang::Endian endian) {
  using translator::clang::Endian;
  switch (endian) {
  case Endian::LittleEndian: return "little";
  case Endian::BigEndian: return "big";
  case Endian::PDPEndian: return "pdp";
  case Endian::UnknownEndian: break;
  }
  internalError("endianName: UnknownEndian has no display name");
}

} // namespace vornale::common
