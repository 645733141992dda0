// Colouring the paths: the choice, the colours made from the rows and their facts (one byte a
// row, remade at the next frame after any change), the palette the shader takes them from, and
// the legend drawn over the frame's top-left corner.
//
// The legend is a small picture made with the toolkit's painter once per change and copied into
// each frame with glDrawPixels after everything else, so it is part of every frame the view
// draws (the window's, a saved picture's, tessik render's) without being part of the whole
// picture of a big scene, over which it is drawn like the highlight.

#include <algorithm>
#include <new>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "base/console_line.h"
#include "view/ez_opengl_frame.h"

namespace tessik {

namespace {

float brightness(const std::array<float, 4>& c)
{
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}

QColor qcolour(const std::array<float, 4>& c)
{
    return QColor::fromRgbF(std::clamp(c[0], 0.0f, 1.0f), std::clamp(c[1], 0.0f, 1.0f),
                            std::clamp(c[2], 0.0f, 1.0f));
}

// The legend's margin from the view's corner, in pixels.
constexpr int kLegendMargin = 8;

}  // namespace

void EZ_OpenGL_Frame::set_path_colouring(PathColouring colouring)
{
    if (colouring == m_colouring) return;
    m_colouring = colouring;
    update();
}

void EZ_OpenGL_Frame::set_path_facts(PathFacts facts, std::string unit)
{
    m_facts = std::move(facts);
    m_facts_unit = std::move(unit);
    ++m_facts_version;
    update();
}

void EZ_OpenGL_Frame::make_path_colours()
{
    const bool dark = brightness(back_col) < 0.5f;
    const ColoursMade wanted{m_colouring, scene.generation, m_facts_version, dark};
    if (m_have_colours && wanted == m_colours_made) return;
    m_have_colours = true;
    m_colours_made = wanted;
    ++m_colours_version;
    m_legend_stale = true;
    // What the last colouring held goes first: a colouring of a big program takes a byte a row.
    m_colours = PathColours{};
    std::vector<std::uint8_t>().swap(m_stand_in_classes);
    if (m_colouring == PathColouring::one) return;
    try {
        m_colours = colour_paths(scene.ecoords, m_colouring, m_facts, m_facts_unit, dark);
        if (!m_colours.empty() && scene.stand_in && scene.stand_in->has_paths) {
            m_stand_in_classes =
                stand_in_classes(m_colours, scene.stand_in->paths, scene.path_runs);
        }
    } catch (const std::bad_alloc&) {
        m_colours = PathColours{};
        std::vector<std::uint8_t>().swap(m_stand_in_classes);
        console_line("Paths drawn in one colour: not enough memory for their colours");
    }
}

void EZ_OpenGL_Frame::use_palette(const Uniforms& u, bool on)
{
    glUniform1i(u.palette_colour, on ? 1 : 0);
    if (!on) {
        glShadeModel(GL_SMOOTH);
        return;
    }
    // The palette, filled up to its size so that no index reads an unset entry.
    float palette[4 * kPaletteSize] = {};
    for (std::size_t k = 0; k < kPaletteSize && k < m_colours.palette.size(); ++k) {
        std::copy(m_colours.palette[k].begin(), m_colours.palette[k].end(), palette + 4 * k);
    }
    glUniform4fv(u.palette, static_cast<GLsizei>(kPaletteSize), palette);
    glShadeModel(GL_FLAT);
}

void EZ_OpenGL_Frame::draw_legend()
{
    const PathLegend& legend = m_colours.legend;
    if (legend.empty() || !draw_paths) return;
    if (m_legend_stale || m_legend_back != back_col) {
        m_legend_stale = false;
        m_legend_back = back_col;
        // A panel a little off the background, with text in the contrasting colour.
        const bool dark = brightness(back_col) < 0.5f;
        const QColor text = dark ? QColor(235, 235, 235) : QColor(20, 20, 20);
        QColor panel = qcolour(back_col);
        const int shade = dark ? 28 : -28;
        panel.setRgb(std::clamp(panel.red() + shade, 0, 255),
                     std::clamp(panel.green() + shade, 0, 255),
                     std::clamp(panel.blue() + shade, 0, 255));
        QFont font;
        font.setPixelSize(11);
        QFont title_font = font;
        title_font.setBold(true);
        const QFontMetrics metrics(font);
        const QFontMetrics title_metrics(title_font);
        // Long names (a drawing's layers) are cut short.
        constexpr int kLongest = 180;
        const auto shown = [&metrics](const std::string& name) {
            return metrics.elidedText(QString::fromStdString(name), Qt::ElideMiddle, kLongest);
        };
        const int line = std::max(metrics.height(), 12) + 2;
        const int swatch = line - 5;
        int width = title_metrics.horizontalAdvance(QString::fromStdString(legend.title));
        for (const PathLegend::Item& item : legend.items) {
            width = std::max(width, swatch + 6 + metrics.horizontalAdvance(shown(item.text)));
        }
        width += 12;
        const int height =
            8 + title_metrics.height() + 2 + line * static_cast<int>(legend.items.size()) + 4;
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(panel);
        {
            QPainter painter(&image);
            painter.setPen(text);
            painter.drawRect(0, 0, width - 1, height - 1);
            painter.setFont(title_font);
            int y = 5;
            painter.drawText(6, y + title_metrics.ascent(), QString::fromStdString(legend.title));
            y += title_metrics.height() + 2;
            painter.setFont(font);
            for (const PathLegend::Item& item : legend.items) {
                painter.fillRect(6, y + (line - swatch) / 2, swatch, swatch, qcolour(item.colour));
                painter.drawText(6 + swatch + 6,
                                 y + (line + metrics.ascent() - metrics.descent()) / 2,
                                 shown(item.text));
                y += line;
            }
        }
        // glDrawPixels takes the bottom row first.
        m_legend_image = image.mirrored(false, true);
    }
    const int x = kLegendMargin;
    const int y = height() - kLegendMargin - m_legend_image.height();
    if (y < 0 || x + m_legend_image.width() > width()) return;  // no room for it
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glWindowPos2i(x, y);
    glDrawPixels(m_legend_image.width(), m_legend_image.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                 m_legend_image.constBits());
    glEnable(GL_DEPTH_TEST);
    glUseProgram(shader);
    drop_errors();
}

}  // namespace tessik
