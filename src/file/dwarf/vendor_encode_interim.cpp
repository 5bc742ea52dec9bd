#include "file/dwarf/vendor_encode_interim.hpp"

#include "common/exception.hpp"
#include "common/integer.hpp"
#include "common/overloaded.hpp"
#include "file/dwarf/leb128.hpp"

#include <string>

namespace vornale::file::dwarf {

namespace {

common::Bytes uleb(std::uint64_t v) { return uleb128Bytes(common::integerFromUint64(v)); }

common::Bytes terminated(const std::string& text) { return text + '\0'; }

template <typename E> std::uint64_t position(E v) { return static_cast<std::uint64_t>(v); }

// The attributes of one entry, in table order, and its tag.
class Attributes {
public:
  explicit Attributes(DW_Tag tag) : tag_(tag) {}

  void udata(DW_AT::Name at, std::uint64_t v) { add(at, DW_FORM::DW_FORM_udata, uleb(v)); }
  void flag(DW_AT::Name at, bool v) { add(at, DW_FORM::DW_FORM_flag, common::Bytes(1, v ? 1 : 0)); }
  void flagPresent(DW_AT::Name at) { add(at, DW_FORM::DW_FORM_flag_present, {}); }
  void string(DW_AT::Name at, const std::string& v) {
    add(at, DW_FORM::DW_FORM_string, terminated(v));
  }
  void block(DW_AT::Name at, const common::Bytes& v) {
    add(at, DW_FORM::DW_FORM_block, uleb(v.size()) + v);
  }

  EncodedEntry encode(bool hasChildren) const {
    return {uleb(static_cast<std::uint64_t>(fromEnum(tag_))) + char(hasChildren ? 1 : 0) + decls_,
            values_};
  }

private:
  void add(DW_AT::Name at, DW_FORM::Name form, const common::Bytes& value) {
    decls_ += uleb(static_cast<std::uint64_t>(fromEnum(DW_AT(at))));
    decls_ += uleb(static_cast<std::uint64_t>(fromEnum(DW_FORM(form))));
    values_ += value;
  }

  DW_Tag tag_;
  common::Bytes decls_;
  common::Bytes values_;
};

template <typename T, typename F> common::Bytes countedList(const std::vector<T>& items, F&& each) {
  common::Bytes out = uleb(items.size());
  for (const T& item : items)
    out += each(item);
  return out;
}

EncodedEntry encodeEntry(const XDIE<std::uint64_t>& entry, bool hasChildren) {
  using enum DW_AT::Name;
  return std::visit(
      common::overloaded{
          [&](const DIE_InfoRoot& e) {
            Attributes a(DW_Tag::DW_TAG_vendor_info_root);
            if (e._infoRoot_language)
              a.udata(DW_AT_language, static_cast<std::uint64_t>(fromEnum(*e._infoRoot_language)));
            return a.encode(hasChildren);
          },
          [&](const DIE_FragmentLineProgram& e) {
            Attributes a(DW_Tag::DW_TAG_fragment_line_program);
            if (e._flp_offsets) {
              common::Bytes block;
              for (const std::uint64_t offset : *e._flp_offsets)
                for (int i = 0; i < 8; ++i)
                  block += static_cast<char>((offset >> (8 * i)) & 0xFF);
              a.block(DW_AT_offsets, block);
            }
            return a.encode(hasChildren);
          },
          [&](const DIE_Fragments&) {
            return Attributes(DW_Tag::DW_TAG_fragments).encode(hasChildren);
          },
          [&](const DIE_Fragment& e) {
            Attributes a(DW_Tag::DW_TAG_fragment);
            if (e._fs_section)
              a.udata(DW_AT_section_index, elf::unSectionIndex(*e._fs_section));
            if (e._fs_offset)
              a.udata(DW_AT_offset, *e._fs_offset);
            if (e._fs_align)
              a.udata(DW_AT_align, *e._fs_align);
            if (e._fs_root)
              a.flag(DW_AT_noroot, *e._fs_root);
            if (e._fs_reorder)
              a.flag(DW_AT_reorder, *e._fs_reorder);
            if (e._fs_noinit && *e._fs_noinit)
              a.flagPresent(DW_AT_noinit);
            if (e._fs_qualifier)
              a.udata(DW_AT_qualifier, position(*e._fs_qualifier));
            return a.encode(hasChildren);
          },
          [&](const DIE_RTAttributes& e) {
            Attributes a(DW_Tag::DW_TAG_rt_attributes);
            if (e._rt_attr)
              a.block(DW_AT_rt_attrs, countedList(*e._rt_attr, [](const translator::RTAttr& r) {
                        return terminated(r.rtName.text()) + terminated(r.rtValue);
                      }));
            return a.encode(hasChildren);
          },
          [&](const DIE_FormattersUsed& e) {
            Attributes a(DW_Tag::DW_TAG_formatters_used);
            if (e._formattersUsed)
              a.block(DW_AT_formatters_used, countedList(*e._formattersUsed, [](const auto& used) {
                        return terminated(used.first) + uleb(position(used.second));
                      }));
            return a.encode(hasChildren);
          },
          [&](const DIE_OptionSettings& e) {
            Attributes a(DW_Tag::DW_TAG_option_settings);
            if (e._optsetting_dataModel)
              a.udata(DW_AT_data_model, position(*e._optsetting_dataModel));
            if (e._optsetting_codeModel)
              a.udata(DW_AT_code_model, position(*e._optsetting_codeModel));
            if (e._optsetting_core)
              a.string(DW_AT_core, *e._optsetting_core);
            if (e._optsetting_target)
              a.udata(DW_AT_target, position(*e._optsetting_target));
            if (e._optsetting_enabled_qualifiers)
              a.block(DW_AT_enabled_qualifiers,
                      countedList(*e._optsetting_enabled_qualifiers,
                                  [](common::options::Qualifier q) { return uleb(position(q)); }));
            return a.encode(hasChildren);
          },
          [&](const DIE_Requires& e) {
            Attributes a(DW_Tag::DW_TAG_require_symbols);
            if (e._rt_requires)
              a.block(DW_AT_requires, countedList(*e._rt_requires, terminated));
            return a.encode(hasChildren);
          },
          [&](const DIE_NoDIE&) -> EncodedEntry {
            common::internalError("no entry to encode in a vendor information section");
          },
          [&](const auto&) -> EncodedEntry {
            common::internalError("not a vendor entry in a vendor information section");
          },
      },
      entry);
}

void encodeSubtree(const EntryGraph& graph, std::int64_t node, std::vector<EncodedEntry>& out) {
  const auto entry = graph.nodes.find(node);
  if (entry == graph.nodes.end())
    common::internalError("entry graph without node " + std::to_string(node));
  const auto children = graph.children.find(node);
  const bool hasChildren = children != graph.children.end() && !children->second.empty();
  out.push_back(encodeEntry(entry->second, hasChildren));
  if (!hasChildren)
    return;
  for (const std::int64_t child : children->second)
    encodeSubtree(graph, child, out);
  out.back().body += '\0';
}

} // namespace

std::vector<EncodedEntry> encodeEntryTree(const EntryGraph& graph, std::int64_t root) {
  std::vector<EncodedEntry> out;
  encodeSubtree(graph, root, out);
  return out;
}

std::map<common::Bytes, std::int64_t> bindAbbrevCodes(std::map<common::Bytes, std::int64_t> table,
                                                      const std::vector<EncodedEntry>& entries) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    table.emplace(it->key, static_cast<std::int64_t>(table.size()) + 1);
  return table;
}

common::Bytes abbrevTableBytes(const std::map<common::Bytes, std::int64_t>& table) {
  common::Bytes out;
  for (const auto& [key, code] : table) {
    out += uleb(static_cast<std::uint64_t>(code));
    out += key;
    out += common::Bytes(2, '\0');
  }
  out += '\0';
  return out;
}

} // namespace vornale::file::dwarf
