#include "view/core/stock_picture.h"

#include <utility>

#include "sim/stock_mesh.h"
#include "view/core/scene.h"

namespace tessik {

RampedMesh stock_picture(const sim::HeightField& field, std::size_t moves)
{
    RampedMesh picture;
    sim::StockMesh stock = sim::stock_mesh(field, {true});
    picture.mesh = std::move(stock.mesh);
    picture.values = std::move(stock.last_cut);
    picture.value_end = moves == 0 ? 1.0f : float(sim::move_mark(moves - 1, moves));
    picture.bottom = field.grid().z_bottom;
    picture.top = field.grid().z_top;
    const sim::StockBox box = field.grid().box();
    picture.sides = std::array<double, 4>{box.min[0], box.min[1], box.max[0], box.max[1]};
    // A mesh the view would count as big gets a stand-in: the stock on a grid of about one cell
    // for every two of the stand-in's triangles.
    if (4 * picture.mesh.triangle_count() > kStandInThreshold / 2) {
        sim::StockMesh coarse =
            sim::stock_mesh(sim::coarse_field(field, kStandInTriangles / 2), {true});
        picture.stand_in = std::move(coarse.mesh);
        picture.stand_in_values = std::move(coarse.last_cut);
    }
    prepare_ramped_mesh(picture);
    return picture;
}

}  // namespace tessik
