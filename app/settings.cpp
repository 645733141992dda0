// The settings, their file "TessikView.txt" and the settings dialog.
//
// The file's text, its defaults, where it is found and how it is read and saved safely are in
// model/settings_file.h; here the values are put into the window and taken from it.

#include "app/application.h"

#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/messages.h"
#include "model/atomic_file.h"
#include "model/file_bytes.h"

namespace tessik {

namespace {

// Save and Reset act when the left button pressed on them is released, wherever the pointer is
// by then; the keyboard does not activate them.
class ReleaseAction : public QObject {
  public:
    // The button becomes the parent, so Qt deletes this filter together with it. That is why
    // callers create one with new and keep no pointer.
    ReleaseAction(QPushButton* button, std::function<void()> action)
        : QObject(button), m_action(std::move(action))
    {
        button->setFocusPolicy(Qt::NoFocus);
        button->installEventFilter(this);
    }

  protected:
    // Returning true for the left release keeps it from the button, which therefore emits no
    // clicked signal of its own. Other events return false and reach the button as usual, so it
    // still paints and shows itself pressed.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            auto* button = static_cast<QPushButton*>(watched);
            // The button does not see this release and would stay drawn as pressed. It is raised
            // before the action because the action can open a question, as Write_Config_File does.
            button->setDown(false);
            m_action();
            return true;
        }
        return false;
    }

  private:
    std::function<void()> m_action;
};

// Where the window holds each setting of setting_table, in the table's order: a colour field
// (TUPLE), an observable flag (BOOLEANVAR), an observable text (STRINGVAR) or a plain text
// (STRING).
struct WindowField {
    // The name serves both as the key for lookups and as the check against setting_table. Each
    // entry of window_fields fills just one of the four member pointers, the one for its setting's
    // type.
    std::string_view name;
    SettingColour Application::*colour = nullptr;
    BoolVar Application::*flag = nullptr;
    StringVar Application::*observable = nullptr;
    QString Application::*text = nullptr;
};

constexpr WindowField window_fields[] = {
    {"MODEL_COLOR", &Application::MODEL_COLOR},
    {"EDGE_COLOR", &Application::EDGE_COLOR},
    {"BACK_COLOR", &Application::BACK_COLOR},
    {"show_faces", nullptr, &Application::show_faces},
    {"show_edges", nullptr, &Application::show_edges},
    {"show_box", nullptr, &Application::show_box},
    {"show_axes", nullptr, &Application::show_axes},
    {"show_col", nullptr, &Application::show_col},
    {"current_input_file", nullptr, nullptr, &Application::current_input_file},
    {"MODEL_FILE", nullptr, nullptr, nullptr, &Application::MODEL_FILE},
    {"show_rapids", nullptr, &Application::show_rapids},
    {"show_program", nullptr, &Application::show_program},
    {"HIGHLIGHT_COLOR", &Application::HIGHLIGHT_COLOR},
    {"GCODE_DEFAULT_UNITS", nullptr, nullptr, nullptr, &Application::GCODE_DEFAULT_UNITS},
    {"GCODE_SHOWN_UNITS", nullptr, nullptr, nullptr, &Application::GCODE_SHOWN_UNITS},
    {"reload_on_change", nullptr, &Application::reload_on_change},
    {"GCODE_RAPID_RATE", nullptr, nullptr, nullptr, &Application::GCODE_RAPID_RATE},
    {"GCODE_ACCELERATION", nullptr, nullptr, nullptr, &Application::GCODE_ACCELERATION},
    {"RECENT_FILES", nullptr, nullptr, nullptr, &Application::RECENT_FILES},
    {"COLOUR_PATHS_BY", nullptr, nullptr, nullptr, &Application::COLOUR_PATHS_BY},
    {"zoom_at_cursor", nullptr, &Application::zoom_at_cursor},
    {"show_stock", nullptr, &Application::show_stock},
    {"STOCK_COLOUR_BY", nullptr, nullptr, nullptr, &Application::STOCK_COLOUR_BY},
    {"STOCK_GRID", nullptr, nullptr, nullptr, &Application::STOCK_GRID},
    {"TOOL", nullptr, nullptr, nullptr, &Application::TOOL},
};

// Each setting has its window field, of its type, at its place in the table.
constexpr bool window_fields_match()
{
    // Equal sizes are checked first, so that the index below stays inside both tables.
    if (std::size(window_fields) != std::size(setting_table)) return false;
    for (std::size_t i = 0; i < std::size(setting_table); ++i) {
        const SettingField& setting = setting_table[i];
        const WindowField& field = window_fields[i];
        // Picks the pointer that the copying loops will use for this type; a type that is none of
        // the first three counts as plain text.
        const bool typed = setting.type == SettingType::TUPLE        ? field.colour != nullptr
                           : setting.type == SettingType::BOOLEANVAR ? field.flag != nullptr
                           : setting.type == SettingType::STRINGVAR  ? field.observable != nullptr
                                                                     : field.text != nullptr;
        if (field.name != setting.name || !typed) return false;
    }
    return true;
}
// As the match is proved at compile time, the loops that copy settings follow the member pointers
// without testing them for null.
static_assert(window_fields_match(), "window_fields must follow setting_table");

// The length is passed along because a string_view need not end in a null character.
QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

}  // namespace

QString colour_hex(const SettingColour& colour)
{
    const auto component = [&colour](std::size_t i) {
        return i < colour.size() ? std::clamp(colour[i], 0, 255) : 0;
    };
    // Two digits with a leading zero keep the text at seven characters: 5 becomes "05", not "5".
    return QStringLiteral("#%1%2%3")
        .arg(component(0), 2, 16, QLatin1Char('0'))
        .arg(component(1), 2, 16, QLatin1Char('0'))
        .arg(component(2), 2, 16, QLatin1Char('0'));
}

QString Application::settings_path() const
{
    return HOME_DIR + QLatin1Char('/') +
           QString::fromLatin1(settings_file_name.data(), qsizetype(settings_file_name.size()));
}

// Copies the window's values into a plain Settings, the reverse of take_settings. In each row the
// setting_table entry points into Settings and the window_fields entry into this window.
Settings Application::current_settings() const
{
    Settings values;
    for (std::size_t i = 0; i < std::size(setting_table); ++i) {
        const SettingField& setting = setting_table[i];
        const WindowField& field = window_fields[i];
        switch (setting.type) {
            case SettingType::TUPLE:
                values.*setting.colour = this->*field.colour;
                break;
            case SettingType::BOOLEANVAR:
                values.*setting.flag = (this->*field.flag).get();
                break;
            // Both text types land in the same kind of Settings member, as UTF-8; they differ only
            // in how the window holds them.
            case SettingType::STRINGVAR:
                values.*setting.text = (this->*field.observable).get().toStdString();
                break;
            case SettingType::STRING:
                values.*setting.text = (this->*field.text).toStdString();
                break;
        }
    }
    return values;
}

void Application::take_settings(const Settings& values)
{
    // The plain fields first, so that whatever an observable's watchers do sees them all.
    for (std::size_t i = 0; i < std::size(setting_table); ++i) {
        const SettingField& setting = setting_table[i];
        const WindowField& field = window_fields[i];
        if (setting.type == SettingType::TUPLE) this->*field.colour = values.*setting.colour;
        if (setting.type == SettingType::STRING) {
            this->*field.text = QString::fromStdString(values.*setting.text);
        }
    }
    for (std::size_t i = 0; i < std::size(setting_table); ++i) {
        const SettingField& setting = setting_table[i];
        const WindowField& field = window_fields[i];
        if (setting.type == SettingType::BOOLEANVAR) (this->*field.flag).set(values.*setting.flag);
        if (setting.type == SettingType::STRINGVAR) {
            (this->*field.observable).set(QString::fromStdString(values.*setting.text));
        }
    }
    settings_taken();
}

// The result points into this window, so writing through it changes the setting itself. An unknown
// name, or the name of a setting that is not a colour, gives nullptr.
SettingColour* Application::colour_field(const QString& name)
{
    for (const WindowField& field : window_fields) {
        if (field.colour != nullptr && latin1(field.name) == name) return &(this->*field.colour);
    }
    return nullptr;
}

// Builds the list of settings with their defaults, then puts those defaults into the window. The
// list is cleared first, so settings_reset can call this again without doubling the entries. The
// settings file is not touched.
void Application::Apply_Default_Settings()
{
    const Settings defaults = default_settings(HOME_DIR.toStdString());
    settings.clear();
    for (const SettingField& field : setting_table) {
        // The default slots start empty, and the switch fills only the one that belongs to the
        // type.
        Setting setting{latin1(field.name), field.type, {}, false, {}};
        switch (field.type) {
            case SettingType::TUPLE:
                setting.default_colour = defaults.*field.colour;
                break;
            case SettingType::BOOLEANVAR:
                setting.default_flag = defaults.*field.flag;
                break;
            case SettingType::STRINGVAR:
            case SettingType::STRING:
                setting.default_text = QString::fromStdString(defaults.*field.text);
                break;
        }
        settings.push_back(std::move(setting));
    }
    take_settings(defaults);
}

// Prepares the file's lines in settings_text from the values the window holds now; nothing reaches
// the disk until Write_Config_File saves them.
void Application::Write_Settings()
{
    const std::string text = write_settings_text(current_settings(), version);
    // A text ending in a line feed splits into one empty string too many: "a\nb\n" gives "a", "b"
    // and "". Without the removal, Write_Config_File, which ends each entry with a line feed,
    // would add a blank line.
    settings_text = QString::fromStdString(text).split(QLatin1Char('\n'));
    settings_text.removeLast();  // after the last line feed
}

void Application::report_settings_error(const QString& text)
{
    // Standard output, as every message, and where a user of the window looks: the status bar
    // and the Messages window (also at start, before any load).
    fmessage(text);
    set_status(text, QStringLiteral("red"));
    // The new text is appended to a copy of the present messages and the whole list is handed
    // over, so earlier messages stay.
    QStringList messages = load_messages;
    messages << text;
    set_load_messages(messages);
}

// Works on a copy of the current values and hands it to the window only when the file has been
// read and applied without an exception. A failure on the way leaves the window's settings as they
// were.
void Application::Read_Settings(const QString& filename)
{
    try {
        // Starting from the current values lets a setting that the file does not mention keep its
        // value.
        Settings values = current_settings();
        apply_settings_values(read_settings_file(QFile::encodeName(filename).toStdString()),
                              values);
        take_settings(values);
    } catch (const FileReadError& error) {
        // The file could not be opened, is no regular file or is too large: nothing is taken.
        report_settings_error(QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        // Both arguments are filled in by one call, so a "%2" inside the file name is not taken
        // for a placeholder.
        report_settings_error(QStringLiteral("Unable to read settings file: %1: %2")
                                  .arg(filename, QString::fromUtf8(error.what())));
    }
    // This stands after the handlers, so it also runs when the read failed. Before initComplete is
    // 1 the new values are stored without it.
    if (initComplete == 1) {
        menu_Mode_Change();
    }
}

// Builds the text, checks the target, asks before replacing, then saves. Each step can end the
// method, so the white status at the end appears only after a completed save.
void Application::Write_Config_File()
{
    try {
        // The lines are fixed here, before the question is asked, and are the ones saved below.
        Write_Settings();
        const QString path = settings_path();
        try {
            check_settings_target(QFile::encodeName(path).toStdString());
        } catch (const SettingsTargetError& error) {
            // A FIFO or a device: refused before any question or open, which could wait for a
            // reader for good; the status says why.
            set_status(
                QStringLiteral("Unable to open file for writing: %1: not a regular file").arg(path),
                QStringLiteral("red"));
            fmessage(QString::fromUtf8(error.what()));
            return;
        }
        // A file that does not exist yet is written without a question. Declining leaves the file
        // and the status as they are and brings an open settings dialog back to the front.
        if (QFileInfo::exists(path)) {
            if (!message_ask_ok_cancel(
                    QStringLiteral("Replace"),
                    QStringLiteral("Replace Exiting Configuration File?\n") + path)) {
                if (settings_window) {
                    settings_window->raise();
                    settings_window->activateWindow();
                }
                return;
            }
        }
        // Written beside the old file, every write checked, and renamed over it only when all
        // of it is on disk: a failure keeps the old settings byte for byte.
        std::string text;
        // Joins the lines again with a line feed after each, the last included, so "a" and "b"
        // become "a\nb\n".
        for (const QString& line : settings_text) {
            text += line.toStdString();
            text += '\n';
        }
        try {
            save_settings_file(QFile::encodeName(path).toStdString(), text);
        } catch (const FileWriteError& error) {
            set_status(QStringLiteral("Unable to open file for writing: %1").arg(path),
                       QStringLiteral("red"));
            fmessage(QString::fromUtf8(error.what()));
            return;
        }
        set_status(QStringLiteral("Configuration File Saved: %1").arg(path),
                   QStringLiteral("white"));
    } catch (const std::exception& error) {
        // The path is asked for again because the one from the try block is out of scope here.
        set_status(QStringLiteral("Unable to open file for writing: %1").arg(settings_path()),
                   QStringLiteral("red"));
        fmessage(QString::fromUtf8(error.what()));
    }
}

void Application::menu_Read_Settings()
{
    try {
        const QString chosen = QFileDialog::getOpenFileName(
            this, QString(), HOME_DIR, QStringLiteral("Settings Files (*.txt);;All Files (*)"));
        // A cancelled file dialog gives an empty name, and nothing is read.
        if (!chosen.isEmpty()) {
            Read_Settings(chosen);
        }
    } catch (const std::exception& error) {
        fmessage(QString::fromUtf8(error.what()));
    }
}

// Buttons are found by object name, which GEN_Settings_Window sets to the setting's name. A colour
// without such a button is passed over, and without a dialog there is nothing to do.
void Application::recolour_settings_buttons()
{
    if (!settings_window) return;
    for (const WindowField& field : window_fields) {
        if (field.colour == nullptr) continue;
        auto* button = settings_window->findChild<QPushButton*>(latin1(field.name));
        if (button != nullptr) {
            button->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;")
                                      .arg(colour_hex(this->*field.colour)));
        }
    }
}

// Keeps to a single dialog: while one is open, another call only brings it forward. Otherwise it
// builds the dialog at fixed positions, paints the colour buttons and shows it.
void Application::GEN_Settings_Window()
{
    if (settings_window) {
        settings_window->raise();
        settings_window->activateWindow();
        return;
    }
    auto* dialog = new QDialog(this);
    settings_window = dialog;
    dialog->setObjectName(QStringLiteral("settings_window"));
    // Closing deletes the dialog and, as its children, the labels, the buttons and their release
    // filters.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Settings"));
    dialog->setWindowIconText(QStringLiteral("Settings"));
    dialog->setFixedSize(560, 360);
    dialog->setWindowModality(Qt::ApplicationModal);

    // The dialog owns each label, so the pointer is not kept. Plain text format stops Qt from
    // reading a label as markup.
    const auto label = [dialog](const QString& text, int y, int width) {
        auto* widget = new QLabel(text, dialog);
        widget->setTextFormat(Qt::PlainText);
        widget->setGeometry(12, y, width, 21);
    };
    // A row for each setting the table shows here, at its place: a label and a colour button
    // named after the setting.
    for (const SettingField& field : setting_table) {
        if (field.widget != SettingWidget::ColourButton) continue;
        const QString name = latin1(field.name);
        label(latin1(field.label), field.dialog_y, 110);
        auto* button = new QPushButton(dialog);
        // recolour_settings_buttons looks the button up by this name.
        button->setObjectName(name);
        button->setGeometry(132, field.dialog_y, 50, 21);
        // The name is captured by value because the loop's variable is gone by the time of the
        // click.
        connect(button, &QPushButton::clicked, this, [this, name]() { choose_colour(name); });
    }

    label(QStringLiteral("Configuration File"), 142, 113);
    auto* save = new QPushButton(QStringLiteral("Save"), dialog);
    save->setObjectName(QStringLiteral("Save"));
    save->setGeometry(132, 142, 60, 21);
    new ReleaseAction(save, [this]() { Write_Config_File(); });

    label(QStringLiteral("Configuration"), 176, 113);
    auto* reset = new QPushButton(QStringLiteral("Reset"), dialog);
    reset->setObjectName(QStringLiteral("Reset"));
    reset->setGeometry(132, 176, 60, 21);
    new ReleaseAction(reset, [this]() { settings_reset(); });

    // Has to come after the loop above, since it colours only buttons that already exist.
    recolour_settings_buttons();

    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("Close"));
    // Centred near the bottom: in the 560 by 360 dialog, x is 280 - 65 = 215 for a width of 130,
    // and y is 315, which leaves 15 below.
    close->setGeometry(dialog->width() / 2 - 65, dialog->height() - 30 - 15, 130, 30);
    connect(close, &QPushButton::clicked, this, &Application::Close_Current_Window_Click);
    // Unlike exec(), show() returns at once; the handlers connected above run later from the event
    // loop.
    dialog->show();
}

void Application::Close_Current_Window_Click()
{
    if (settings_window) {
        settings_window->close();
    }
}

// Changes the colour in the window only; it reaches the file when the settings are saved.
void Application::choose_colour(const QString& name)
{
    try {
        SettingColour* colour = colour_field(name);
        if (colour == nullptr) {
            return;
        }
        const QColor chosen =
            QColorDialog::getColor(QColor(colour_hex(*colour)), settings_window.data(), QString());
        // Cancelling the colour dialog gives an invalid colour, and the old one stays. An accepted
        // colour is stored with alpha 255, whatever alpha the old one had.
        if (!chosen.isValid()) {
            return;
        }
        *colour = {chosen.red(), chosen.green(), chosen.blue(), 255};
        recolour_settings_buttons();
        View_Refresh();
    } catch (const std::exception& error) {
        fmessage(QString::fromUtf8(error.what()));
    }
}

void Application::settings_reset()
{
    // The defaults must be in place before the buttons and the view are redrawn from them.
    Apply_Default_Settings();
    recolour_settings_buttons();
    View_Refresh();
}

}  // namespace tessik
