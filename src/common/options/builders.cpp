/*
 * Tries the flag for false first; pure supplies true without it.
 */
#include "common/options/builders.hpp"

namespace vornale::common::options {

cli::Parser<bool> switchReverse(cli::Mods mods) {
  return cli::alt(cli::flag(false, std::move(mods)), cli::pure(true));
}

} // namespace vornale::common::options
