// Fuzz target: a DXF drawing read the way the viewer reads it. One reader makes a units pass, then
// a flattening pass with 0.0005 inch expressed in the drawing's units (an unnamed unit taken as
// inches, as if the user had picked them), then hands out its segments; a small result is also
// written back as a DXF text (the writer spends about 24 text lines per segment, and the viewer
// never calls it). Each step ends in a result or DxfError; anything else is a finding.
#include "dxf/dxf_class.h"
#include "dxf/dxf_units.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Inches per drawing unit, by unit name.
double inches_per_unit(const std::string& units)
{
    // A drawing without a unit takes the unit question's preset answer.
    const std::optional<std::string_view> unit = tessik::dxf_unit_or_default(units);
    return unit ? *tessik::dxf_unit_inches(*unit) : 0.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const tessik::DxfBytes text{std::string_view(reinterpret_cast<const char*>(data), size)};
    tessik::DXF_CLASS reader;
    try {
        reader.GET_DXF_DATA(text, 0.0005, true);
        const double length = inches_per_unit(reader.units);
        if (length == 0.0) return 0;  // not readable: the viewer stops here
        reader.GET_DXF_DATA(text, 0.0005 / length, false);
    } catch (const tessik::DxfError&) {
        // The viewer still shows what was read.
    }
    try {
        const tessik::DxfSegmentList segments = reader.DXF_COORDS_GET(false);
        const tessik::DxfSegmentList shifted = reader.DXF_COORDS_GET(true);
        if (segments.size() <= 2000) {
            const auto lines = reader.WriteDXF(false);
            (void)lines;
        }
        (void)shifted;
    } catch (const tessik::DxfError&) {
    }
    return 0;
}
