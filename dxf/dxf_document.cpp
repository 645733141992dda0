// Reading a DXF text: group pairs, then sections, header, layer table, blocks and entities.

#include "dxf/dxf_class.h"
#include "dxf/dxf_colours.h"

#include "base/open_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>

#include <unistd.h>

namespace tessik {
namespace {

using dxf::GroupPair;

// Lines of a text under every line-end convention: "\n", "\r\n" and a lone "\r" each end a
// line, and none of them is part of it.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : m_text(text) {}

    // 1-based number of the line `next` gave last.
    std::uint32_t line_number() const { return m_line; }
    // Bytes of the text passed so far.
    std::size_t position() const { return m_pos; }
    std::size_t size() const { return m_text.size(); }

    bool next(std::string_view& line)
    {
        if (m_pos >= m_text.size()) return false;
        if (m_line < UINT32_MAX) ++m_line;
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
    std::uint32_t m_line = 0;
};

std::string_view trim_spaces(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";

// What a text in which no group pair was found is, when it is plainly no DXF text: empty, UTF-16
// (a byte order mark, or a NUL byte beside each of its first characters), or holding NUL bytes
// (binary data); nothing when it looks like text.
std::optional<std::string> not_a_dxf_text(std::string_view text)
{
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return std::string("DXF file is empty");
    }
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const bool bom = text.size() >= 2 &&
                     ((byte(0) == 0xff && byte(1) == 0xfe) || (byte(0) == 0xfe && byte(1) == 0xff));
    bool wide = text.size() >= 4;
    for (std::size_t k = 0; wide && k + 1 < std::min<std::size_t>(text.size(), 64); k += 2) {
        // Little- or big-endian ASCII: one byte of each pair is NUL, the other not.
        wide = (byte(k) == 0) != (byte(k + 1) == 0);
    }
    if (bom || wide) {
        return std::string("DXF file is UTF-16 text; a DXF drawing is read as ASCII or UTF-8 text");
    }
    if (text.find('\0') != std::string_view::npos) {
        return std::string("DXF file holds NUL bytes: binary data, not a DXF text");
    }
    return std::nullopt;
}

std::string too_large(std::string_view name, std::uintmax_t limit)
{
    const std::uintmax_t mib = limit >> 20;
    const std::string size = mib >= 1024 && mib % 1024 == 0 ? std::to_string(mib / 1024) + " GiB"
                                                            : std::to_string(mib) + " MiB";
    return "DXF file too large (over " + size + "): " + dxf::printable(name, 400);
}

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
        if (!m_active || pair.value.is_invalid()) return;
        if (pair.code == 10) {
            while (m_bulges < m_vertices) {
                add(GroupPair{42, pair.line, dxf::GroupValue(0.0)});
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

// Thrown through the parser when the progress hook asks to stop.
struct ReadCancelled {};

// The group pairs of a text, read one at a time: lines that are no group code are skipped,
// pairs whose value cannot be converted are dropped, and everything before the first "SECTION"
// value is passed over, its last 999 comment kept in `comment`. With a progress hook, every
// kProgressPairs pairs it is told the bytes passed; when it returns false, ReadCancelled is
// thrown.
class PairStream {
  public:
    static constexpr std::uint32_t kProgressPairs = 4096;

    PairStream(std::string_view text, std::string& comment, const ReadProgress* progress = nullptr)
        : m_lines(text),
          m_comment(comment),
          m_progress(progress != nullptr && *progress ? progress : nullptr)
    {
        m_comment = "None";
    }

    bool next(GroupPair& out)
    {
        std::string_view code_line;
        std::string_view value_line;
        while (m_lines.next(code_line)) {
            if (m_progress != nullptr && ++m_since_told == kProgressPairs) tell_progress();
            const auto code = dxf::parse_group_code(code_line);
            if (!code) continue;  // a stray line: the next one is tried as a group code
            const std::uint32_t line = m_lines.line_number();
            if (!m_lines.next(value_line)) return false;
            // A refused number comes along as an Invalid value: the section reader keeps it in
            // an entity, so that a required value can be reported as refused, not as missing.
            const auto value =
                dxf::convert_group_value_keeping_faults(*code, trim_spaces(value_line));
            if (!value) continue;
            m_last_line = line;
            if (m_skipping) {
                if (!value->equals_text("SECTION")) {
                    if (*code == 999) m_comment = std::string(value->text());
                    continue;
                }
                m_skipping = false;
            }
            out = GroupPair{*code, line, *value};
            return true;
        }
        return false;
    }

    // The line of the group code of the last pair read (0 before the first).
    std::uint32_t last_line() const { return m_last_line; }

  private:
    void tell_progress()
    {
        m_since_told = 0;
        if (!(*m_progress)(m_lines.position(), m_lines.size())) throw ReadCancelled{};
    }

    LineCursor m_lines;
    std::uint32_t m_last_line = 0;
    std::string& m_comment;
    bool m_skipping = true;
    const ReadProgress* m_progress;
    std::uint32_t m_since_told = 0;
};

// Sections, tables, blocks and entities from the pair stream. Without `store` (a units pass)
// the structure is checked in the same way but block and entity values are not kept.
class SectionParser {
  public:
    SectionParser(PairStream& pairs, Document& doc, bool store)
        : m_pairs(pairs), m_doc(doc), m_store(store)
    {
    }

    // Called as an ENTITIES section starts (when values are stored).
    std::function<void()> on_entities_start;
    // When set, receives each entity of an ENTITIES section as soon as it is complete; the
    // section's list then holds no entity once the section has ended.
    std::function<void(const dxf::Entity&)> on_entity;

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
                if (!next(cur)) break;
            }
        }
    }

  private:
    // The next pair; a refused number is passed over unless `keep_refused` (entity values).
    bool next(GroupPair& p, bool keep_refused = false)
    {
        while (m_pairs.next(p)) {
            if (keep_refused || !p.value.is_invalid()) return true;
        }
        return false;
    }

    GroupPair take(const char* where, bool keep_refused = false)
    {
        GroupPair p;
        if (!next(p, keep_refused)) {
            throw DxfError(std::string("DXF file ended early: no EOF ") + where);
        }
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
            const GroupPair p = take("inside the BLOCKS section", true);
            if (p.value.is_invalid() && (!m_store || blocks.last_has_no_entity())) continue;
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
                blocks.new_entity(p.value.text(), p.line);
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
        if (m_store && on_entities_start) on_entities_start();
        BulgeAligner aligner;
        const auto add = [&ents](const GroupPair& extra) { ents.update(extra); };
        // With on_entity each entity is handed on once its last pair is read, and its record
        // is then reused for the next: the section is never held whole.
        const auto hand_on = [this, &ents]() {
            if (on_entity && !ents.entities.empty()) on_entity(ents.entities.back());
        };
        bool started = false;
        for (;;) {
            const GroupPair p = take("inside the ENTITIES section", true);
            if (p.value.equals_text("ENDSEC")) {
                hand_on();
                if (on_entity) ents.entities.clear();
                return;
            }
            if (p.value.is_invalid() && (!m_store || ents.entities.empty())) continue;
            if (!m_store) {
                started = started || p.code == 0;
                if (!started) ents.update(p);  // throws: no entity yet
                continue;
            }
            if (p.code == 0) {
                aligner.start(p.value.text());
                hand_on();
                if (on_entity && !ents.entities.empty()) {
                    auto& reused = ents.entities.back();
                    reused.type = p.value.text();
                    reused.line = p.line;
                    reused.data.clear();
                } else {
                    ents.new_entity(p.value.text(), p.line);
                }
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
            if (m_message_sink) m_message_sink(kMessagesCutOff);
        }
        return;
    }
    ++m_message_lines;
    dxf_messages.push_back('\n');
    dxf_messages.append(text);
    if (m_message_sink) {
        // "\nUnable to read input DXF data!" is one message of two lines.
        std::string_view rest = text;
        for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
             rest.remove_prefix(end + 1)) {
            m_message_sink(rest.substr(0, end));
        }
        m_message_sink(rest);
    }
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
    while (pairs.next(p)) {
        if (!p.value.is_invalid()) data.push_back(p);
    }
    return true;
}

std::string read_dxf_file(const std::filesystem::path& file, std::uintmax_t limit)
{
    const std::string name = file.string();
    const auto refuse = [&name](const std::string& why) -> DxfError {
        return DxfError("Unable to open DXF file: " + dxf::printable(name, 400) + ": " + why);
    };
    // Opened once, so both passes of an import see the same bytes.
    const OpenedFile opened = open_regular_file(file.string());
    if (opened.refusal != OpenRefusal::none) throw refuse(refusal_reason(opened));
    if (opened.size > limit) throw DxfError(too_large(name, limit));
    return read_dxf_stream(opened.file.get(), name, limit, static_cast<std::size_t>(opened.size));
}

std::string read_dxf_stream(int fd, std::string_view name, std::uintmax_t limit,
                            std::size_t size_hint)
{
    std::string text;
    // One byte beyond the expected size shows a file that grew; the limit is never passed by
    // more than one read.
    std::size_t capacity = static_cast<std::size_t>(std::min<std::uintmax_t>(limit, size_hint)) + 1;
    std::size_t used = 0;
    text.resize(std::max<std::size_t>(capacity, 1 << 16));
    for (;;) {
        if (used == text.size()) {
            if (used > limit) break;
            const std::uintmax_t next =
                std::min<std::uintmax_t>(limit + 1, 2 * std::uintmax_t{used});
            text.resize(static_cast<std::size_t>(next));
        }
        const ssize_t got = ::read(fd, text.data() + used, text.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw DxfError("Unable to read DXF file: " + dxf::printable(name, 400) + ": " +
                           std::strerror(errno));
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
        if (used > limit) break;
    }
    if (used > limit) throw DxfError(too_large(name, limit));
    text.resize(used);
    // A stream read into a buffer far larger than it is handed back; a file read into a buffer
    // of its own size is not copied again.
    if (text.capacity() > 2 * used + (1 << 16)) text.shrink_to_fit();
    return text;
}

int DXF_CLASS::GET_DXF_DATA(const std::filesystem::path& file, double lin_tol, bool get_units)
{
    const std::string text = read_dxf_file(file);
    const std::string name = file.string();
    return get_dxf_data(text, name, lin_tol, get_units, nullptr);
}

int DXF_CLASS::GET_DXF_DATA(DxfBytes text, double lin_tol, bool get_units)
{
    return get_dxf_data(text.bytes, text.name, lin_tol, get_units, nullptr);
}

int DXF_CLASS::read_and_flatten(DxfBytes text, const ToleranceFor& tolerance_for)
{
    return get_dxf_data(text.bytes, text.name, 0.0, false, &tolerance_for);
}

int DXF_CLASS::get_dxf_data(std::string_view text, std::string_view name, double lin_tol,
                            bool get_units, const ToleranceFor* tolerance_for)
{
    const auto check_tolerance = [](double tol) {
        if (!(tol > 0.0 && std::isfinite(tol))) {
            throw DxfError("DXF Import: the tolerance must be greater than 0.");
        }
    };
    if (!get_units && tolerance_for == nullptr) check_tolerance(lin_tol);
    if (text.substr(0, kBinarySentinel.size()) == kBinarySentinel) {
        comment = "None";
        dxf_message("\nUnable to read input DXF data!");
        return kDataUnreadable;
    }
    // Pairs are converted as they are read. Blocks, layers and header variables are kept until
    // the end; entities of the ENTITIES section are flattened as each one is complete.
    PairStream pairs(text, comment, &progress);
    Document doc;
    if (keep_coords) m_stored = coords.size();  // a caller may have changed the list

    const auto units_of_header = [this, &doc]() {
        units = unit_vals[0];
        measurement.reset();
        if (const auto m = doc.header.variables.find("$MEASUREMENT");
            m != doc.header.variables.end()) {
            if (const auto* v = m->second.get(70); v && v->kind() == dxf::ValueKind::Integer) {
                measurement = *v->integer();
            }
        }
        const auto var = doc.header.variables.find("$INSUNITS");
        if (var == doc.header.variables.end()) return;
        if (const auto* v = var->second.get(70); v && v->kind() == dxf::ValueKind::Integer) {
            const auto index = *v->integer();
            if (index >= 0 && index < static_cast<std::int64_t>(unit_vals.size())) {
                units = unit_vals[static_cast<std::size_t>(index)];
            }
        }
    };
    // The unit and the tolerance are settled once, as the first ENTITIES section begins (the
    // HEADER, the layer table and the blocks come before it in a DXF file), or at the end.
    bool settled = false;
    const auto settle = [&]() -> bool {
        if (settled) return true;
        settled = true;
        units_of_header();
        if (tolerance_for != nullptr) {
            const auto tol = (*tolerance_for)(units);
            if (!tol) return false;
            check_tolerance(*tol);
            lin_tol = *tol;
        }
        flatten_tolerance = lin_tol;
        for (const auto& layer : doc.layers.layers) {
            std::optional<std::string> layer_name;
            std::optional<std::int64_t> colour;
            if (const auto* v = layer.data.first(2); v && v->is_text()) {
                layer_name = std::string(v->text());
            }
            if (const auto* v = layer.data.first(62)) colour = v->integer();
            layer_color[layer_name] = colour;
            if (layer_name) {
                std::optional<std::int64_t> true_colour;
                if (const auto* v = layer.data.first(420)) true_colour = v->integer();
                layer_colours[*layer_name] = colour_code(colour, true_colour);
            }
            if (layer_name) layer_index(*layer_name);  // the table's layers come first
        }
        start_work(work_budget(max_segments, text.size()),
                   work_budget(max_evaluations, text.size()));
        m_paper_space = 0;
        m_source_name = name;
        return true;
    };

    struct Stopped {};
    const dxf::Affine top;
    std::optional<std::size_t> section_start;
    SectionParser parser(pairs, doc, !get_units);
    if (!get_units) {
        parser.on_entities_start = [&]() {
            if (!settle()) throw Stopped{};
            if (!section_start) {
                section_start = m_stored;
                if (segment_sink != nullptr) segment_sink->mark();
                return;
            }
            // A later ENTITIES section replaces the segments of an earlier one.
            if (!m_engrave.empty()) m_engrave.resize(*section_start - m_split_from);
            if (keep_coords) coords.resize(*section_start);
            m_stored = *section_start;
            while (!layer_runs.empty() && layer_runs.back().first >= *section_start) {
                layer_runs.pop_back();
            }
            if (segment_sink != nullptr) segment_sink->rewind();
            m_mesh = Mesh{};
            m_paper_space = 0;
        };
        parser.on_entity = [&](const dxf::Entity& e) { eval_at(e, doc.blocks, lin_tol, top, 0); };
    }
    try {
        try {
            parser.run();
        } catch (const dxf::LocatedError&) {
            throw;
        } catch (const DxfError& e) {
            // A text without a single group pair: say what it is, if that is plain.
            if (pairs.last_line() == 0) {
                if (auto what = not_a_dxf_text(text)) throw dxf::LocatedError(*what);
            }
            throw dxf::LocatedError(dxf::located(e.what(), pairs.last_line(), name));
        }
        units_of_header();
        if (get_units) return kDataRead;
        // A drawing without ENTITIES section still settles its unit before it fails.
        if (!settle()) return kNoTolerance;
        if (!doc.entities) throw DxfError("DXF file has no ENTITIES section");
        finish_mesh();  // a mesh left open at the end of the drawing
    } catch (const Stopped&) {
        flush_pending();
        return kNoTolerance;
    } catch (const ReadCancelled&) {
        flush_pending();
        return kReadCancelled;
    } catch (...) {
        flush_pending();  // what was made before the error stays
        report_paper_space();
        throw;
    }
    flush_pending();
    report_paper_space();
    return kDataRead;
}

}  // namespace tessik
