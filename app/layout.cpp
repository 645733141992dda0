// The layout refresh, the mouse gestures on the view and the twelve preset buttons.

#include "app/application.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>

#include <array>
#include <cstdlib>
#include <exception>

#include "app/messages.h"
#include "view/ez_opengl_frame.h"

namespace tessik {

namespace {

// Left column edge of the view with and without the column; the view's top edge, and the room
// it leaves at its right and below it (the latter for the status bar).
constexpr int view_left_with_column = 185;
constexpr int view_left_without_column = 20;
constexpr int view_top = 10;
constexpr int view_right_margin = 20;
// Taken off the height, which starts at view_top: the view ends at 10 + h - 45, so 35 pixels stay
// free beneath it.
constexpr int view_bottom_margin = 45;
// A change of the window's size is laid out only when it exceeds this many pixels.
constexpr int relayout_threshold = 10;

// How far the pointer moved since the last event of a drag, in pixels; the drag's last position
// becomes (x, y).
struct DragStep {
    float dx;
    float dy;
};
// The caller passes the last position of its own drag, which is updated in place. From 100 to 107
// gives a dx of 7 and leaves 107 as the start of the next step.
DragStep drag_step(int x, int y, int& last_x, int& last_y)
{
    const DragStep step{static_cast<float>(x - last_x), static_cast<float>(y - last_y)};
    last_x = x;
    last_y = y;
    return step;
}

// Missing channels become 0 and a missing alpha 255, while values past the fourth are ignored:
// {10, 20, 30} gives {10, 20, 30, 255}.
std::array<int, 4> first_four(const SettingColour& colour)
{
    std::array<int, 4> rgba{0, 0, 0, 255};
    for (std::size_t i = 0; i < rgba.size() && i < colour.size(); ++i) {
        rgba[i] = colour[i];
    }
    return rgba;
}

}  // namespace

// The widgets Master_Configure hides when the column is off. A widget it places but that is not
// listed here would stay on screen beside the widened view.
std::vector<QWidget*> Application::left_column_widgets() const
{
    return {Label_show_faces, Checkbutton_show_faces,
            Label_show_edges, Checkbutton_show_edges,
            Label_show_box,   Checkbutton_show_box,
            Label_show_axes,  Checkbutton_show_axes,
            separator2,       Compare_Button,
            Open_New_Button,  Clear_Image_Button,
            Iso1_Button,      Top_Button,
            Iso0_Button,      Iso4_Button,
            Left_Button,      Front_Button,
            Right_Button,     Back_Button,
            Iso2_Button,      Bottom_Button,
            Iso3_Button,      Iso5_Button};
}

// Lays out the column and the view when the size has changed enough or `update` is 1, then hands
// the current settings to the view on every pass, laid out or not.
void Application::Master_Configure(const QWidget* event_widget, int update)
{
    // Events of child widgets, and calls before the window is fully built, are ignored.
    if (event_widget != this || initComplete != 1 || m_area == nullptr) {
        return;
    }
    try {
        const int new_w = m_area->width();
        const int new_h = m_area->height();
        // Compared with the size last laid out, not the last one seen, so small steps add up:
        // growing by 4 pixels at a time, the third step (12) triggers a layout.
        if (std::abs(new_w - w) > relayout_threshold || std::abs(new_h - h) > relayout_threshold ||
            update == 1) {
            w = new_w;
            h = new_h;
            int left_col = view_left_without_column;
            if (show_col.get()) {
                left_col = view_left_with_column;
                // Shows as well as places, since an earlier pass without the column may have
                // hidden the widget.
                const auto place = [](QWidget* widget, int x, int y, int width, int height) {
                    widget->setGeometry(x, y, width, height);
                    widget->show();
                };
                const std::array<std::pair<QLabel*, QCheckBox*>, 4> rows{{
                    {Label_show_faces, Checkbutton_show_faces},
                    {Label_show_edges, Checkbutton_show_edges},
                    {Label_show_box, Checkbutton_show_box},
                    {Label_show_axes, Checkbutton_show_axes},
                }};
                // The rows start at 6, 30, 54 and 78; the last box ends at 101, above the
                // separator at 114.
                int y = 6;
                for (const auto& [label, box] : rows) {
                    place(label, 10, y, 110, 21);
                    place(box, 130, y, 45, 23);
                    y += 24;
                }
                place(separator2, 10, 114, 160, 2);
                // The three wide buttons are 30 high and 36 apart, which leaves gaps of 6 pixels.
                place(Compare_Button, 12, 126, 160, 30);
                place(Open_New_Button, 12, 162, 160, 30);
                place(Clear_Image_Button, 12, 198, 160, 30);
                const std::array<std::array<QPushButton*, 4>, 3> presets{{
                    {Iso1_Button, Top_Button, Iso0_Button, Iso4_Button},
                    {Left_Button, Front_Button, Right_Button, Back_Button},
                    {Iso2_Button, Bottom_Button, Iso3_Button, Iso5_Button},
                }};
                for (std::size_t row = 0; row < presets.size(); ++row) {
                    for (std::size_t col = 0; col < presets[row].size(); ++col) {
                        // Cells of 40 by 40 from (12, 234): the last one, column 3 of row 2,
                        // starts at (132, 314), and the grid ends at x = 172 like the wide buttons
                        // above.
                        place(presets[row][col], 12 + 40 * static_cast<int>(col),
                              234 + 40 * static_cast<int>(row), 40, 40);
                    }
                }
            } else {
                for (QWidget* widget : left_column_widgets()) {
                    widget->hide();
                }
            }
            // For an area of 1000 by 700 with the column shown, the view is 1000 - (185 + 20) =
            // 795 wide and 655 high.
            OpenGL_frame->resize(w - (left_col + view_right_margin), h - view_bottom_margin);
            OpenGL_frame->move(left_col, view_top);
        }

        OpenGL_frame->draw_faces = show_faces.get();
        OpenGL_frame->draw_edges = show_edges.get();
        // "Show Edges" governs the triangle edges and the paths alike.
        OpenGL_frame->draw_paths = show_edges.get();
        OpenGL_frame->draw_box = show_box.get();
        OpenGL_frame->draw_rapids = show_rapids.get();
        OpenGL_frame->draw_axes = show_axes.get();
        // The view draws on demand: the flags above show in the frame this asks for.
        OpenGL_frame->update();
        OpenGL_frame->set_tri_col(first_four(MODEL_COLOR));
        OpenGL_frame->set_edge_col(first_four(EDGE_COLOR));
        OpenGL_frame->set_back_color(first_four(BACK_COLOR));
        OpenGL_frame->set_highlight_col(first_four(HIGHLIGHT_COLOR));
        set_colour_paths_by(COLOUR_PATHS_BY);
    } catch (const std::exception& error) {
        // A failure is reported and goes no further, so the title below is still set.
        fmessage(QStringLiteral("Layout failed: ") + QString::fromUtf8(error.what()));
    }

    // The placeholder "None" stands for no design file: such a path never reaches the title.
    if (!MODEL_FILE.contains(QStringLiteral("None"))) {
        setWindowTitle(QString::fromLatin1(title_text) + QStringLiteral("   ") + MODEL_FILE);
    }
}

void Application::View_Refresh()
{
    // Passing the window itself gets past the event check, and the 1 forces a layout at an
    // unchanged size.
    Master_Configure(this, 1);
}

void Application::menu_Mode_Change()
{
    // Forced as well: switching the column on or off does not change the size, so the threshold
    // alone would skip the layout.
    Master_Configure(this, 1);
}

// Notes where the drag starts. Without it the first move would be measured from the end of the
// previous drag, and the view would jump.
void Application::LeftMouseClick(int x, int y)
{
    pan_lastx = x;
    pan_lasty = y;
}

// Needs LeftMouseClick first; each move adds only the step since the last event, so the steps add
// up to the whole drag.
void Application::LeftMouseMove(int x, int y)
{
    const DragStep step = drag_step(x, y, pan_lastx, pan_lasty);
    OpenGL_frame->DH += step.dx;
    OpenGL_frame->DV += step.dy;
    OpenGL_frame->update();
}

void Application::RightMouseClick(int x, int y)
{
    // Kept apart from the left button's position, so both drags can run at once without disturbing
    // each other.
    Rpan_lastx = x;
    Rpan_lasty = y;
}

void Application::RightMouseMove(int x, int y)
{
    const DragStep step = drag_step(x, y, Rpan_lastx, Rpan_lasty);
    // The horizontal step is subtracted and the vertical one added; the two signs differ on
    // purpose of direction, so they cannot be merged into one rule.
    OpenGL_frame->mPanX -= step.dx;
    OpenGL_frame->mPanY += step.dy;
    OpenGL_frame->update();
}

void Application::MiddleMouseClick(int x, int y)
{
    Mpan_lastx = x;
    Mpan_lasty = y;
}

void Application::MiddleMouseMove(int /*x*/, int y)
{
    // Only vertical movement counts: 3 pixels down add 3 to Vscale, 3 up take 3 away.
    OpenGL_frame->Vscale += static_cast<float>(y - Mpan_lasty);
    OpenGL_frame->update();
    Mpan_lasty = y;
}

// Either argument can name the direction: a button number (4 or 5) or a wheel delta.
// view_mouse_event passes 0 as the number, so there the delta decides.
void Application::mouse_wheel(int num, int delta)
{
    if (num == 5 || delta == -120) {
        OpenGL_frame->Vscale += 10.0f;
    }
    if (num == 4 || delta == 120) {
        OpenGL_frame->Vscale -= 10.0f;
    }
    OpenGL_frame->update();
}

// Returns true for an event dealt with here for good (wheel, drag, drop) and false for one that
// may go on to its usual handling.
bool Application::view_mouse_event(QEvent* event)
{
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint pos = mouse->position().toPoint();
            if (mouse->button() == Qt::LeftButton) {
                // Kept apart from pan_lastx and pan_lasty, which follow the drag; the release
                // needs the place of the press to tell a click from a drag.
                m_press_at = pos;
                LeftMouseClick(pos.x(), pos.y());
            } else if (mouse->button() == Qt::RightButton) {
                RightMouseClick(pos.x(), pos.y());
            } else if (mouse->button() == Qt::MiddleButton) {
                MiddleMouseClick(pos.x(), pos.y());
            }
            return false;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint pos = mouse->position().toPoint();
            // The model point under the mouse, while no button drags the view.
            show_point_under(mouse->buttons() == Qt::NoButton ? pos.x() : -1, pos.y());
            // buttons(), the buttons held, is asked here because button() is empty for a move. The
            // tests are independent, so two held buttons both act.
            if (mouse->buttons() & Qt::LeftButton) {
                LeftMouseMove(pos.x(), pos.y());
            }
            if (mouse->buttons() & Qt::RightButton) {
                RightMouseMove(pos.x(), pos.y());
            }
            if (mouse->buttons() & Qt::MiddleButton) {
                MiddleMouseMove(pos.x(), pos.y());
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            // A click that did not drag, with the Program panel open, selects the line of the
            // move under it, or clears the selection off the paths.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint pos = mouse->position().toPoint();
            // The horizontal and vertical distances are added: (1, 1) makes 2 and is still a
            // click, (2, 1) makes 3 and is not.
            const bool click =
                mouse->button() == Qt::LeftButton && (pos - m_press_at).manhattanLength() <= 2;
            // Tested first, so that while measuring a click does not also change the selected
            // line.
            if (click && m_measuring) {
                // Measuring, a click picks a point.
                measure_click(pos.x(), pos.y());
            } else if (click && program_view != nullptr && show_program.get()) {
                select_program_line(program_line_at(pos.x(), pos.y()));
            }
            return false;
        }
        case QEvent::Leave:
            // An x of -1 stands for no point, as it does above while a button is held.
            show_point_under(-1, -1);
            return false;
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const int delta = wheel->angleDelta().y();
            if (zoom_at_cursor.get() && (delta == 120 || delta == -120)) {
                // The point under the mouse stays under it; ten steps a notch, as below.
                const QPointF at = wheel->position();
                // Same sign and amount as in mouse_wheel: a delta of -120 gives +10, 120 gives
                // -10.
                OpenGL_frame->zoom_about(delta < 0 ? 10.0f : -10.0f, at.x(), at.y());
                return true;
            }
            mouse_wheel(0, delta);
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events both derive from QDropEvent, so one cast serves the
            // two.
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData() != nullptr && drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
            } else {
                // Refused, yet still reported as handled by the true below.
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // The action comes from drop_new, so plain accept() follows; acceptProposedAction()
            // would put the proposed action back in its place.
            drop->setDropAction(drop_new(drop));
            drop->accept();
            return true;
        }
        default:
            return false;
    }
}

// This and the eleven functions after it differ only in the name they give set_view. The names are
// plain strings, so a misspelt one would still compile.
void Application::View_Front()
{
    OpenGL_frame->set_view("front");
}
void Application::View_Left()
{
    OpenGL_frame->set_view("left");
}
void Application::View_Right()
{
    OpenGL_frame->set_view("right");
}
void Application::View_Top()
{
    OpenGL_frame->set_view("top");
}
void Application::View_Bottom()
{
    OpenGL_frame->set_view("bottom");
}
void Application::View_Back()
{
    OpenGL_frame->set_view("back");
}
// The iso numbers do not follow the button grid: its top row holds Iso1, Iso0 and Iso4, its bottom
// row Iso2, Iso3 and Iso5.
void Application::View_Iso0()
{
    OpenGL_frame->set_view("iso0");
}
void Application::View_Iso1()
{
    OpenGL_frame->set_view("iso1");
}
void Application::View_Iso2()
{
    OpenGL_frame->set_view("iso2");
}
void Application::View_Iso3()
{
    OpenGL_frame->set_view("iso3");
}
void Application::View_Iso4()
{
    OpenGL_frame->set_view("iso4");
}
void Application::View_Iso5()
{
    OpenGL_frame->set_view("iso5");
}

}  // namespace tessik
