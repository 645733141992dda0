#pragma once
// The Layers panel: a dock beside the view listing the layers of the loaded DXF drawing, each
// with its segment count and a check box. An unchecked layer is not drawn, and the size readout
// counts only the segments of checked layers. View > "Show Layers" shows and hides it; hidden
// (the default) the window is as it always was. For an STL mesh or a G-code program, and with
// nothing loaded, the list is empty and disabled.
//
// The panel only keeps the choice; Application hands it to the view (the view's scene draws the
// ranges of rows on shown layers) and to the readout whenever it changes.

#include <QColor>
#include <QDockWidget>
#include <QIcon>

#include <array>
#include <cstddef>
#include <vector>

#include "model/design_import.h"
#include "model/load_design.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace tessik {

// The colour of a layer of colour code `colour` (dxf/dxf_colours.h) as the list shows it, and
// its swatch beside the layer's name.
QColor layer_colour(std::uint32_t colour);
QIcon layer_swatch(std::uint32_t colour);

class LayersPanel : public QDockWidget {
    Q_OBJECT

  public:
    // Layers listed at most; the ones after them are always drawn (a hostile drawing can name
    // millions of layers).
    static constexpr std::size_t kMaxListedLayers = 10'000;

    explicit LayersPanel(QWidget* parent = nullptr);

    // Lists `layers`, all checked. `rows` gives the layer of each of the `row_count` path rows;
    // `readout` is the size readout of the whole drawing, whose count shown_readout replaces.
    void set_layers(std::vector<DesignLayer> layers, std::vector<PathLayerRun> rows,
                    std::size_t row_count, const ReadoutFigures& readout);
    // Nothing with layers is loaded: an empty, disabled list.
    void clear();

    // Checks or unchecks a listed layer, as its check box does (shown_changed follows a change).
    void set_shown(std::size_t layer, bool shown);
    bool is_shown(std::size_t layer) const;
    bool all_shown() const;
    std::size_t layer_count() const { return m_layers.size(); }
    // The path rows on shown layers, as the view's scene takes them.
    std::vector<std::array<std::size_t, 2>> shown_rows() const;
    // The segments on shown layers.
    std::size_t shown_segments() const;
    // The readout of what is shown: the count of shown segments and the extents of what they
    // draw of `rows` (the drawing's path rows; the whole drawing's extents while every layer is
    // shown).
    ReadoutFigures shown_readout(const PathPointList& rows) const;

    QTreeWidget* list() const { return m_list; }

  signals:
    // A layer was checked or unchecked.
    void shown_changed();

  private:
    void item_changed(QTreeWidgetItem* item, int column);

    QTreeWidget* m_list = nullptr;
    std::vector<DesignLayer> m_layers;
    std::vector<PathLayerRun> m_rows;
    std::size_t m_row_count = 0;
    std::vector<bool> m_shown;  // of the listed layers
    ReadoutFigures m_readout;
};

}  // namespace tessik
