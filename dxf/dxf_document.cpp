// Reading a DXF text: group pairs, then sections, header, layer table, blocks and entities.

#include "dxf/dxf_class.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace tessik {
namespace {

using dxf::GroupPair;

// Lines of a text under every line-end convention: "\n", "\r\n" and a lone "\r" each end a
// line, and none of them is part of it.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : m_text(text) {}

    bool next(std::string_view& line)
    {
        if (m_pos >= m_text.size()) return false;
        const char* base = m_text.data() + m_pos;
        const std::size_t rest = m_text.size() - m_pos;
        const void* nl = std::memchr(base, '\n', rest);
        const std::size_t n_len =
            nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) : rest;
        const void* cr = std::memchr(base, '\r', n_len);
        if (cr != nullptr) {
            const auto c_len = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
            line = std::string_view(base, c_len);
            // "\r\n" is one line end.
            const bool crlf = c_len + 1 == n_len && nl != nullptr;
            m_pos += c_len + (crlf ? 2 : 1);
            return true;
        }
        line = std::string_view(base, n_len);
        m_pos += n_len + (nl ? 1 : 0);
        return true;
    }

  private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::string_view trim_spaces(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";

// LWPOLYLINE bulges (group 42) belong to the vertex before them, and a vertex without a bulge
// writes none. Before each vertex after the first, every earlier vertex that got no bulge gets
// a zero one, so the k-th bulge is always the k-th vertex's whatever else (widths 40 and 41,
// an identifier 91) the vertices carry.
class BulgeAligner {
  public:
    void start(std::string_view type)
    {
        m_active = type == "LWPOLYLINE";
        m_vertices = 0;
        m_bulges = 0;
    }
    void stop() { m_active = false; }

    template <typename AddPair>
    void before(const GroupPair& pair, AddPair&& add)
    {
        if (!m_active) return;
        if (pair.code == 10) {
            while (m_bulges < m_vertices) {
                add(GroupPair{42, dxf::GroupValue(0.0)});
                ++m_bulges;
            }
            ++m_vertices;
        } else if (pair.code == 42) {
            ++m_bulges;
        }
    }

  private:
    bool m_active = false;
    std::size_t m_vertices = 0;
    std::size_t m_bulges = 0;
};

struct Document {
    dxf::Header header;
    dxf::Layers layers;
    dxf::Blocks blocks;
    std::optional<dxf::Entities> entities;
};

// The group pairs of a text, read one at a time: lines that are no group code are skipped,
// pairs whose value cannot be converted are dropped, and everything before the first "SECTION"
// value is passed over, its last 999 comment kept in `comment`.
class PairStream {
  public:
    PairStream(std::string_view text, std::string& comment) : m_lines(text), m_comment(comment)
    {
        m_comment = "None";
    }

    bool next(GroupPair& out)
    {
        std::string_view code_line;
        std::string_view value_line;
        while (m_lines.next(code_line)) {
            const auto code = dxf::parse_group_code(code_line);
            if (!code) continue;  // a stray line: the next one is tried as a group code
            if (!m_lines.next(value_line)) return false;
            const auto value = dxf::convert_group_value(*code, trim_spaces(value_line));
            if (!value) continue;
            if (m_skipping) {
                if (!value->equals_text("SECTION")) {
                    if (*code == 999) m_comment = std::string(value->text());
                    continue;
                }
                m_skipping = false;
            }
            out = GroupPair{*code, *value};
            return true;
        }
        return false;
    }

  private:
    LineCursor m_lines;
    std::string& m_comment;
    bool m_skipping = true;
};

// Sections, tables, blocks and entities from the pair stream. Without `store` (a units pass)
// the structure is checked in the same way but block and entity values are not kept.
class SectionParser {
  public:
    SectionParser(PairStream& pairs, Document& doc, bool store)
        : m_pairs(pairs), m_doc(doc), m_store(store)
    {
    }

    void run()
    {
        GroupPair cur;
        bool have = false;
        const auto is = [&](std::string_view v) { return have && cur.value.equals_text(v); };
        while (!is("EOF")) {
            cur = take("before its EOF");
            have = true;
            if (!is("SECTION")) continue;
            cur = take("after a SECTION");
            // The scan dispatches on values alone, across section boundaries, and stops at
            // the first ENDSEC that no sub-reader took.
            while (!is("ENDSEC")) {
                if (is("HEADER")) {
                    read_header();
                } else if (is("BLOCKS")) {
                    read_blocks();
                } else if (is("ENTITIES")) {
                    read_entities();
                } else if (is("TABLE")) {
                    read_table();
                }
                if (!m_pairs.next(cur)) break;
            }
        }
    }

  private:
    GroupPair take(const char* where)
    {
        GroupPair p;
        if (!m_pairs.next(p)) throw DxfError(std::string("DXF file ended early: no EOF ") + where);
        return p;
    }

    void read_header()
    {
        for (;;) {
            const GroupPair p = take("inside the HEADER section");
            if (p.value.equals_text("ENDSEC")) return;
            if (p.code == 9) {
                m_doc.header.new_var(p.value.text());
            } else {
                m_doc.header.new_val(p);
            }
        }
    }

    void read_blocks()
    {
        BulgeAligner aligner;
        auto& blocks = m_doc.blocks;
        const auto add = [&blocks](const GroupPair& extra) { blocks.update(extra); };
        for (;;) {
            const GroupPair p = take("inside the BLOCKS section");
            if (p.value.equals_text("ENDSEC")) return;
            if (p.value.equals_text("ENDBLK")) {
                aligner.stop();
                continue;
            }
            if (p.value.equals_text("BLOCK")) {
                aligner.stop();
                m_block_started = true;
                if (m_store) blocks.new_block();
                continue;
            }
            if (!m_store) {
                if (!m_block_started) {
                    throw DxfError("DXF BLOCKS section: group code " + std::to_string(p.code) +
                                   " before the first BLOCK");
                }
                continue;
            }
            if (p.code == 0) {
                blocks.new_entity(p.value.text());
                aligner.start(p.value.text());
                continue;
            }
            aligner.before(p, add);
            blocks.update(p);
        }
    }

    void read_entities()
    {
        auto& ents = m_doc.entities.emplace();  // a later ENTITIES section replaces this one
        BulgeAligner aligner;
        const auto add = [&ents](const GroupPair& extra) { ents.update(extra); };
        bool started = false;
        for (;;) {
            const GroupPair p = take("inside the ENTITIES section");
            if (p.value.equals_text("ENDSEC")) return;
            if (!m_store) {
                started = started || p.code == 0;
                if (!started) ents.update(p);  // throws: no entity yet
                continue;
            }
            if (p.code == 0) {
                aligner.start(p.value.text());
                ents.new_entity(p.value.text());
            } else {
                aligner.before(p, add);
                ents.update(p);
            }
        }
    }

    void read_table()
    {
        auto& layers = m_doc.layers;
        const auto starts_layer = [](const GroupPair& p) {
            return p.value.equals_text("LAYER") || p.value.equals_text("AcDbLayerTableRecord");
        };
        for (;;) {
            GroupPair p = take("inside a TABLE");
            if (starts_layer(p)) {
                layers.new_layer();
                for (;;) {
                    p = take("inside the LAYER table");
                    if (p.code == 0) {
                        if (!starts_layer(p)) break;
                        layers.new_layer();
                    }
                    layers.update(p);
                }
            }
            if (p.value.equals_text("ENDTAB")) return;
        }
    }

    PairStream& m_pairs;
    Document& m_doc;
    bool m_store;
    bool m_block_started = false;
};

}  // namespace

void DXF_CLASS::dxf_message(std::string_view text)
{
    // A caller that empties dxf_messages (after showing them) starts a new count.
    if (dxf_messages.empty()) {
        m_message_lines = 0;
        m_messages_cut = false;
    }
    if (m_message_lines >= kMaxMessageLines) {
        if (!m_messages_cut) {
            dxf_messages.push_back('\n');
            dxf_messages.append(kMessagesCutOff);
            m_messages_cut = true;
        }
        return;
    }
    ++m_message_lines;
    dxf_messages.push_back('\n');
    dxf_messages.append(text);
}

std::size_t DXF_CLASS::work_budget(std::size_t cap, std::size_t input_bytes)
{
    const std::size_t per_byte =
        input_bytes > cap / kWorkPerInputByte ? cap : input_bytes * kWorkPerInputByte;
    return std::min(cap, std::max(kMinWorkBudget, per_byte));
}

bool DXF_CLASS::read_dxf_data(std::string_view text, std::vector<dxf::GroupPair>& data)
{
    comment = "None";
    // A binary DXF file is not a text of lines at all.
    if (text.substr(0, kBinarySentinel.size()) == kBinarySentinel) return false;
    PairStream pairs(text, comment);
    GroupPair p;
    while (pairs.next(p)) data.push_back(p);
    return true;
}

int DXF_CLASS::GET_DXF_DATA(const std::filesystem::path& file, double lin_tol, bool get_units)
{
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        throw DxfError("Unable to open DXF file: " + file.string());
    }
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > kMaxFileBytes) {
        throw DxfError("DXF file too large (over 1 GiB): " + file.string());
    }
    // The file is copied into memory rather than mapped: a mapped file that another program
    // shortens while we read it would end the process with SIGBUS.
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) throw DxfError("Unable to open DXF file: " + file.string());
    std::string text;
    if (!ec) text.reserve(static_cast<std::size_t>(size));
    char chunk[1 << 16];
    bool failed = false;
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, f);
        text.append(chunk, got);
        if (text.size() > kMaxFileBytes) {
            std::fclose(f);
            throw DxfError("DXF file too large (over 1 GiB): " + file.string());
        }
        if (got < sizeof chunk) {
            failed = std::ferror(f) != 0;
            break;
        }
    }
    std::fclose(f);
    if (failed) {
        dxf_message("\nUnable to read input DXF data!");
        return 1;
    }
    return get_dxf_data(text, lin_tol, get_units);
}

int DXF_CLASS::GET_DXF_DATA(DxfBytes text, double lin_tol, bool get_units)
{
    return get_dxf_data(text.bytes, lin_tol, get_units);
}

int DXF_CLASS::get_dxf_data(std::string_view text, double lin_tol, bool get_units)
{
    if (!get_units && !(lin_tol > 0.0 && std::isfinite(lin_tol))) {
        throw DxfError("DXF Import: the tolerance must be greater than 0.");
    }
    if (text.substr(0, kBinarySentinel.size()) == kBinarySentinel) {
        comment = "None";
        dxf_message("\nUnable to read input DXF data!");
        return 1;
    }
    // Pairs are converted as they are read; only the records built from them are kept.
    PairStream pairs(text, comment);
    Document doc;
    SectionParser(pairs, doc, !get_units).run();

    units = unit_vals[0];
    const auto var = doc.header.variables.find("$INSUNITS");
    if (var != doc.header.variables.end()) {
        if (const auto* v = var->second.get(70); v && v->kind() == dxf::ValueKind::Integer) {
            const auto index = *v->integer();
            if (index >= 0 && index < static_cast<std::int64_t>(unit_vals.size())) {
                units = unit_vals[static_cast<std::size_t>(index)];
            }
        }
    }
    if (get_units) return 0;

    for (const auto& layer : doc.layers.layers) {
        std::optional<std::string> name;
        std::optional<std::int64_t> colour;
        if (const auto* v = layer.data.first(2); v && v->is_text()) name = std::string(v->text());
        if (const auto* v = layer.data.first(62)) colour = v->integer();
        layer_color[name] = colour;
    }
    if (!doc.entities) throw DxfError("DXF file has no ENTITIES section");
    flatten_tolerance = lin_tol;
    start_work(work_budget(max_segments, text.size()), work_budget(max_evaluations, text.size()));
    const dxf::Affine top;
    try {
        for (const auto& e : doc.entities->entities) eval_at(e, doc.blocks, lin_tol, top, 0);
        finish_mesh();  // a mesh left open at the end of the drawing
    } catch (...) {
        flush_pending();  // what was made before the error stays
        throw;
    }
    flush_pending();
    return 0;
}

}  // namespace tessik
