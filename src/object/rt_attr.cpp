/*
 * Both makers end in common::intern, so a key and its text give equal attributes: Core with "nut"
 * is the same attribute as "core" with "nut".
 */
#include "object/rt_attr.hpp"

#include "common/show.hpp"

#include <utility>

namespace vornale::translator {

RTAttr rtAttr(RTAttrKey key, std::string value) {
  return rtAttrByName(common::enumName(key), std::move(value));
}

RTAttr rtAttrByName(std::string_view name, std::string value) {
  return RTAttr{common::intern(name), std::move(value)};
}

void showsPrec(std::string& out, int prec, const RTAttr& a) {
  common::showRecord(out, prec, "RTAttr", common::field("rtName", a.rtName),
                     common::field("rtValue", a.rtValue));
}

} // namespace vornale::translator
