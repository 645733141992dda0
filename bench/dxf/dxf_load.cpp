// One load of a drawing as the viewer loads it (path rows kept), or as `tessik info` does
// (figures only), for /usr/bin/time -v:
//
//   dxf_load FILE           load_design with the rows kept; prints rows and segments
//   dxf_load --figures FILE the same keeping no rows
//
// A drawing without a unit is read in millimetres.

#include <cstdio>
#include <cstring>
#include <string>

#include "model/load_design.h"

int main(int argc, char** argv)
{
    const bool figures = argc == 3 && std::strcmp(argv[1], "--figures") == 0;
    if (argc != 2 && !figures) {
        std::fprintf(stderr, "usage: dxf_load [--figures] FILE\n");
        return 2;
    }
    tessik::LoadOptions options;
    options.dxf_units = "Millimeters";
    options.keep_rows = !figures;
    const tessik::LoadedDesign design =
        tessik::load_design(tessik::DesignKind::dxf, argv[argc - 1], options);
    std::printf("rows %zu segments %zu layer runs %zu\n", design.ecoords.size(), design.segments,
                design.layer_rows.size());
    if (design.failure) std::fprintf(stderr, "%s\n", design.failure->c_str());
    return design.end == tessik::ReadEnd::complete ? 0 : 1;
}
