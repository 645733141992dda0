// The Layers panel, and the Application operations that wire it to the View menu, the view and
// the readout.

#include "app/layers_panel.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

#include "app/application.h"
#include "view/ez_opengl_frame.h"

namespace tessik {

// Fills the layer list, keeps one shown flag per listed layer, and turns those flags into row
// ranges, a segment count and readout figures. set_layers starts a drawing afresh without emitting
// shown_changed. After that a check box change, by mouse or through set_shown, reaches
// item_changed, which stores the flag and emits shown_changed; Application::apply_shown_layers
// then reads the panel back to update the scene and the readout. A layer's index in m_layers, its
// flag in m_shown and its row in the list are the same number, and the code relies on it.
QColor layer_colour(std::uint32_t colour)
{
    // The foreground colour (index 7) as CAD programs name it: white.
    const std::uint32_t rgb = drawing_rgb(colour);
    return rgb == kForegroundColour ? QColor(255, 255, 255) : QColor(QRgb(rgb));
}

// A grey square of 12 by 12 pixels with the colour filled in from (1, 1) over 10 by 10, which
// leaves a one-pixel frame on each side.
QIcon layer_swatch(std::uint32_t colour)
{
    // Framed, so that white shows on the list's white.
    QPixmap swatch(12, 12);
    swatch.fill(QColor(96, 96, 96));
    QPainter painter(&swatch);
    painter.fillRect(1, 1, 10, 10, layer_colour(colour));
    // Ended before the icon copies the pixmap, so no painter is still active on it.
    painter.end();
    return QIcon(swatch);
}

LayersPanel::LayersPanel(QWidget* parent) : QDockWidget(QStringLiteral("Layers"), parent)
{
    setObjectName(QStringLiteral("layers_panel"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("layers_list"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Layer"), QStringLiteral("Segments")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Wide enough for names of twenty-odd characters beside their counts at the window's first
    // size; longer names lose their middle, and their tooltip shows them whole.
    m_list->setTextElideMode(Qt::ElideMiddle);
    // At an average character width of 7 pixels this gives 294; at 6 it would be 252, so the floor
    // of 280 applies.
    m_list->setMinimumWidth(std::max(280, m_list->fontMetrics().averageCharWidth() * 42));
    setWidget(m_list);
    connect(m_list, &QTreeWidget::itemChanged, this, &LayersPanel::item_changed);
    // Needs m_list to exist; it gives the new panel the same empty, disabled state as one whose
    // drawing has gone.
    clear();
}

void LayersPanel::set_layers(std::vector<DesignLayer> layers, std::vector<PathLayerRun> rows,
                             std::size_t row_count, const ReadoutFigures& readout)
{
    m_layers = std::move(layers);
    m_rows = std::move(rows);
    m_row_count = row_count;
    m_readout = readout;
    const std::size_t listed = std::min(m_layers.size(), kMaxListedLayers);
    // One flag per listed layer, not per layer: with 12,000 layers there are 10,000 flags, and
    // is_shown answers true for the other 2,000.
    m_shown.assign(listed, true);
    // Keeps the list's own signals quiet while its rows are replaced, so item_changed does not run
    // on a half-built list.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(listed));
    for (std::size_t k = 0; k < listed; ++k) {
        auto* item = new QTreeWidgetItem;
        // Set outright, the flags leave out Qt's default dragging and dropping, so the rows stay
        // in layer order.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setText(0, QString::fromStdString(m_layers[k].name));
        item->setToolTip(0, item->text(0));
        item->setIcon(0, layer_swatch(m_layers[k].colour));
        item->setCheckState(0, Qt::Checked);
        item->setText(1, QString::fromStdString(grouped_count(m_layers[k].segments)));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // item_changed finds the layer again by this index; names need not be unique.
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(k));
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    m_list->setEnabled(!m_layers.empty());
}

void LayersPanel::clear()
{
    set_layers({}, {}, 0, ReadoutFigures{});
}

// Changes only the check box; m_shown follows through itemChanged and item_changed, so a call and
// a click take the same path. An index past the listed layers is ignored.
void LayersPanel::set_shown(std::size_t layer, bool shown)
{
    if (layer >= m_shown.size()) return;
    QTreeWidgetItem* item = m_list->topLevelItem(static_cast<int>(layer));
    if (item != nullptr) item->setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
}

bool LayersPanel::is_shown(std::size_t layer) const
{
    return layer >= m_shown.size() || m_shown[layer];
}

bool LayersPanel::all_shown() const
{
    // Looks at the listed layers alone, and is true when there are none.
    return std::all_of(m_shown.begin(), m_shown.end(), [](bool shown) { return shown; });
}

std::vector<std::array<std::size_t, 2>> LayersPanel::shown_rows() const
{
    return shown_layer_rows(m_rows, m_row_count, m_shown);
}

std::size_t LayersPanel::shown_segments() const
{
    std::size_t count = 0;
    for (std::size_t k = 0; k < m_layers.size(); ++k) {
        // Goes over all layers, so those beyond the listed ones are counted too.
        if (is_shown(k)) count += m_layers[k].segments;
    }
    return count;
}

// Starts from the whole drawing's figures and always replaces the count. With layers of 40 and 60
// segments and the first unchecked, the count is 60.
ReadoutFigures LayersPanel::shown_readout(const PathPointList& rows) const
{
    ReadoutFigures figures = m_readout;
    figures.count = shown_segments();
    // The row ranges index the rows given to set_layers; for a list of another length they would
    // not fit, so the whole drawing's extents stay.
    if (all_shown() || rows.size() != m_row_count) return figures;
    // The extents of what is drawn: only the shown layers'.
    const DesignBounds bounds = shown_rows_bounds(rows, shown_rows());
    // With nothing left to draw, drawn turns false and the loop below is skipped.
    figures.drawn = !bounds.empty;
    for (std::size_t axis = 0; axis < 3 && figures.drawn; ++axis) {
        figures.size[axis] = bounds.max[axis] - bounds.min[axis];
    }
    return figures;
}

void LayersPanel::item_changed(QTreeWidgetItem* item, int column)
{
    if (column != 0) return;
    const auto layer = static_cast<std::size_t>(item->data(0, Qt::UserRole).toULongLong());
    if (layer >= m_shown.size()) return;
    const bool shown = item->checkState(0) == Qt::Checked;
    // itemChanged also comes for changes that leave the check state alone; these stop here.
    if (m_shown[layer] == shown) return;
    // Stored before the signal, as apply_shown_layers reads the flags back while it is being
    // emitted.
    m_shown[layer] = shown;
    emit shown_changed();
}

// --- Application wiring ---------------------------------------------------------------------

void Application::build_layers_panel(QMenu* view_menu)
{
    layers_panel = new LayersPanel(this);
    layers_panel->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, layers_panel);
    // Hidden before the toggled handler is connected, so this first hide does not call
    // dock_hidden.
    layers_panel->hide();
    // The dock's own entry stays in step with its close button.
    action_show_layers = layers_panel->toggleViewAction();
    action_show_layers->setText(QStringLiteral("Show Layers"));
    view_menu->addAction(action_show_layers);
    // Closed, the panel gives back the width it added to the window.
    connect(action_show_layers, &QAction::toggled, this, [this](bool shown) {
        if (shown) {
            dock_shown(layers_panel, width());
        } else {
            dock_hidden(layers_panel);
        }
    });
    connect(layers_panel, &LayersPanel::shown_changed, this, &Application::apply_shown_layers);
}

void Application::show_design_layers(LoadedDesign& design, std::size_t rows,
                                     const ReadoutFigures& figures)
{
    // Moves the layers and their rows out of the design, so the caller must not count on either
    // afterwards.
    layers_panel->set_layers(std::move(design.layers), std::move(design.layer_rows), rows, figures);
}

void Application::apply_shown_layers()
{
    ViewScene& scene = OpenGL_frame->scene;
    if (layers_panel->all_shown()) {
        scene.show_all_paths();
    } else {
        scene.show_path_rows(layers_panel->shown_rows());
    }
    OpenGL_frame->update();
    // Without layers the count would come out as 0, so the readout of a mesh or a program is left
    // as it is.
    if (layers_panel->layer_count() > 0) {
        show_readout(layers_panel->shown_readout(OpenGL_frame->ecoords));
    }
}

}  // namespace tessik
