// Delivering the segments, and writing them out as a DXF drawing of LINE entities.

#include "dxf/dxf_class.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <ostream>
#include <string>

namespace tessik {
namespace {

// Shift toward the origin: the smallest x and y, each starting from 99999 (not from the
// largest real), are subtracted from every point.
DxfSegmentList shifted(const DxfSegmentList& rows, bool new_origin)
{
    if (!new_origin) return rows;
    double xmin = 99999.0, ymin = 99999.0;
    for (const auto& r : rows) {
        xmin = std::min({xmin, r[0], r[2]});
        ymin = std::min({ymin, r[1], r[3]});
    }
    DxfSegmentList out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back({r[0] - xmin, r[1] - ymin, r[2] - xmin, r[3] - ymin});
    return out;
}

// Fixed notation with a fixed number of decimals (four: 1.5 gives "1.5000", -0.25 gives
// "-0.2500"). The text lives in the object, so writing a number allocates nothing.
class Fixed {
  public:
    Fixed(double v, int decimals)
        : m_end(
              std::to_chars(m_buf, m_buf + sizeof m_buf, v, std::chars_format::fixed, decimals).ptr)
    {
    }
    Fixed(const Fixed&) = delete;  // m_end points into this object's own buffer
    Fixed& operator=(const Fixed&) = delete;
    std::string_view text() const { return {m_buf, static_cast<std::size_t>(m_end - m_buf)}; }

  private:
    char m_buf[400];  // the largest double, 309 digits, and up to 17 decimals fit
    char* m_end;
};

constexpr const char* kHead[] = {
    "999", "DXF created by dxf library <by Tessik, https://tessik.example/>",
    "0",   "SECTION",
    "2",   "HEADER",
};
constexpr const char* kTablesHead[] = {
    "0",  "ENDSEC", "0",  "SECTION", "2",  "TABLES",     "0",  "TABLE",  "2", "LTYPE",
    "70", "1",      "0",  "LTYPE",   "2",  "CONTINUOUS", "70", "64",     "3", "Solid line",
    "72", "65",     "73", "0",       "40", "0.000000",   "0",  "ENDTAB",
};
// The LAYER table of a drawing written on one layer: the layers "1" and "2".
constexpr const char* kOneLayerTable[] = {
    "0",  "TABLE", "2",  "LAYER", "70", "6",          "0", "LAYER",  "2", "1",
    "70", "64",    "62", "7",     "6",  "CONTINUOUS", "0", "LAYER",  "2", "2",
    "70", "64",    "62", "7",     "6",  "CONTINUOUS", "0", "ENDTAB",
};
constexpr const char* kAfterLayers[] = {
    "0", "TABLE",   "2", "STYLE",  "70", "0",      "0", "ENDTAB",  "0", "ENDSEC",
    "0", "SECTION", "2", "BLOCKS", "0",  "ENDSEC", "0", "SECTION", "2", "ENTITIES",
};

// `name` as a DXF layer may be named: each character no layer name can hold (control
// characters and < > / \ " : ; ? * | = `) becomes '_', and an empty name "0".
std::string writable_layer_name(std::string_view name)
{
    if (name.empty()) return "0";
    std::string out(name);
    for (char& ch : out) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7f ||
            std::string_view("<>/\\\":;?*|=`").find(ch) != std::string_view::npos) {
            ch = '_';
        }
    }
    return out;
}

// An entity handle: `value` in upper-case hexadecimal.
class Handle {
  public:
    explicit Handle(std::uint64_t value)
        : m_end(std::to_chars(m_buf, m_buf + sizeof m_buf, value, 16).ptr)
    {
        for (char* p = m_buf; p != m_end; ++p) {
            if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    std::string_view text() const { return {m_buf, static_cast<std::size_t>(m_end - m_buf)}; }

  private:
    char m_buf[20];
    char* m_end;
};

// The first handle of the written entities.
constexpr std::uint64_t kFirstHandle = 0x30;

}  // namespace

DxfSegmentList DXF_CLASS::DXF_COORDS_GET(bool new_origin) const
{
    return shifted(coords, new_origin);
}

DxfSegmentList DXF_CLASS::DXF_COORDS_GET_TYPE(bool engrave, bool new_origin) const
{
    return shifted(engrave ? eng_coords : cut_coords, new_origin);
}

void DXF_CLASS::write_dxf(const std::function<void(std::string_view)>& line, bool close_loops) const
{
    if (close_loops) {
        throw DxfError("WriteDXF: closing loops is not supported; write with close_loops off.");
    }
    for (const char* s : kHead) line(s);
    for (std::size_t k = 0; k < unit_vals.size(); ++k) {
        if (units != unit_vals[k]) continue;
        const char digits[] = {static_cast<char>('0' + k), '\0'};
        for (const char* s : {"9", "$INSUNITS", "70", static_cast<const char*>(digits)}) line(s);
    }
    for (const char* s : kTablesHead) line(s);
    // Each layer's name as written, and the names of the table, each once, in layer order.
    const bool layered = write_layers && !layer_runs.empty();
    std::vector<std::string> written_names;
    if (layered) {
        std::vector<bool> used(layers.size() + 1, false);
        for (const auto& run : layer_runs)
            used[std::min<std::size_t>(run.layer, layers.size())] = true;
        written_names.reserve(layers.size() + 1);
        for (const auto& name : layers) written_names.push_back(writable_layer_name(name));
        written_names.emplace_back("0");  // a segment whose layer is not in `layers`
        std::vector<std::string_view> table;
        for (std::size_t k = 0; k < written_names.size(); ++k) {
            if (used[k] && std::find(table.begin(), table.end(), written_names[k]) == table.end()) {
                table.push_back(written_names[k]);
            }
        }
        const std::string count = std::to_string(table.size());
        for (const char* s : {"0", "TABLE", "2", "LAYER", "70"}) line(s);
        line(count);
        for (const auto name : table) {
            line("0");
            line("LAYER");
            line("2");
            line(name);
            for (const char* s : {"70", "64", "62", "7", "6", "CONTINUOUS"}) line(s);
        }
        for (const char* s : {"0", "ENDTAB"}) line(s);
    } else {
        for (const char* s : kOneLayerTable) line(s);
    }
    for (const char* s : kAfterLayers) line(s);
    const int decimals = writer_decimals(flatten_tolerance);
    const auto number = [&line, decimals](double v) { line(Fixed(v, decimals).text()); };
    std::size_t run = 0;
    for (std::size_t k = 0; k < coords.size(); ++k) {
        const auto& r = coords[k];
        std::string_view layer = "1";
        if (layered) {
            while (run + 1 < layer_runs.size() && layer_runs[run + 1].first <= k) ++run;
            const std::size_t index =
                layer_runs[run].first <= k
                    ? std::min<std::size_t>(layer_runs[run].layer, layers.size())
                    : layers.size();
            layer = written_names[index];
        }
        line("  0");
        line("LINE");
        line("  5");
        line(Handle(kFirstHandle + k).text());
        for (const char* s : {"100", "AcDbEntity", "  8"}) line(s);
        line(layer);
        for (const char* s : {" 62", "150", "100", "AcDbLine", " 10"}) line(s);
        number(r[0]);
        line(" 20");
        number(r[1]);
        line(" 30");
        line("0.0000");
        line(" 11");
        number(r[2]);
        line(" 21");
        number(r[3]);
        line(" 31");
        line("0.0000");
    }
    for (const char* s : {"  0", "ENDSEC", "0", "EOF"}) line(s);
}

void DXF_CLASS::write_dxf(std::ostream& out, bool close_loops) const
{
    write_dxf(
        [&out](std::string_view text) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            out.put('\n');
        },
        close_loops);
}

int DXF_CLASS::writer_decimals(double lin_tol)
{
    int decimals = 4;
    double place = 1e-4;
    while (lin_tol > 0.0 && place > lin_tol / 4.0 && decimals < 17) {
        ++decimals;
        place /= 10.0;
    }
    return decimals;
}

std::vector<std::string> DXF_CLASS::WriteDXF(bool close_loops) const
{
    std::vector<std::string> lines;
    if (!close_loops) {
        lines.reserve(std::size(kHead) + 4 + std::size(kTablesHead) + std::size(kOneLayerTable) +
                      std::size(kAfterLayers) + 24 * coords.size() + 4);
    }
    write_dxf([&lines](std::string_view text) { lines.emplace_back(text); }, close_loops);
    return lines;
}

}  // namespace tessik
