/*
 * Turns the known ones among five condition flags into short texts, by walking a local table that
 * fixes both their names and their order.
 */
#include "common/flags.hpp"

#include <string_view>

namespace vornale::common {

std::vector<std::string> showFlags(const Flags<std::optional<bool>>& flags) {
  struct Listed {
    // A reference, so the table copies no flag; it is valid only while `flags` lives.
    const std::optional<bool>& flag;
    std::string_view name;
  };
  const Listed listed[] = {{flags._sign, "s"},
                           {flags._zero, "z"},
                           {flags._overflow, "v"},
                           {flags._carry, "cy"},
                           {flags._extend, "x"}};
  std::vector<std::string> texts;
  for (const Listed& item : listed)
    if (item.flag)
      texts.push_back((*item.flag ? "" : "no-") + std::string(item.name));
  return texts;
}

} // namespace vornale::common
