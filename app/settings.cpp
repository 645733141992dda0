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
#include <exception>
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
    ReleaseAction(QPushButton* button, std::function<void()> action)
        : QObject(button), m_action(std::move(action))
    {
        button->setFocusPolicy(Qt::NoFocus);
        button->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            auto* button = static_cast<QPushButton*>(watched);
            button->setDown(false);
            m_action();
            return true;
        }
        return false;
    }

  private:
    std::function<void()> m_action;
};

}  // namespace

QString colour_hex(const SettingColour& colour)
{
    const auto component = [&colour](std::size_t i) {
        return i < colour.size() ? std::clamp(colour[i], 0, 255) : 0;
    };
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

Settings Application::current_settings() const
{
    Settings values;
    values.MODEL_COLOR = MODEL_COLOR;
    values.EDGE_COLOR = EDGE_COLOR;
    values.BACK_COLOR = BACK_COLOR;
    values.show_faces = show_faces.get();
    values.show_edges = show_edges.get();
    values.show_box = show_box.get();
    values.show_axes = show_axes.get();
    values.show_col = show_col.get();
    values.current_input_file = current_input_file.get().toStdString();
    values.MODEL_FILE = MODEL_FILE.toStdString();
    values.show_rapids = show_rapids.get();
    values.show_program = show_program.get();
    values.HIGHLIGHT_COLOR = HIGHLIGHT_COLOR;
    return values;
}

void Application::take_settings(const Settings& values)
{
    MODEL_COLOR = values.MODEL_COLOR;
    EDGE_COLOR = values.EDGE_COLOR;
    BACK_COLOR = values.BACK_COLOR;
    show_faces.set(values.show_faces);
    show_edges.set(values.show_edges);
    show_box.set(values.show_box);
    show_axes.set(values.show_axes);
    show_col.set(values.show_col);
    current_input_file.set(QString::fromStdString(values.current_input_file));
    MODEL_FILE = QString::fromStdString(values.MODEL_FILE);
    HIGHLIGHT_COLOR = values.HIGHLIGHT_COLOR;
    show_rapids.set(values.show_rapids);
    show_program.set(values.show_program);
}

SettingColour* Application::colour_field(const QString& name)
{
    if (name == QLatin1String("MODEL_COLOR")) return &MODEL_COLOR;
    if (name == QLatin1String("EDGE_COLOR")) return &EDGE_COLOR;
    if (name == QLatin1String("BACK_COLOR")) return &BACK_COLOR;
    if (name == QLatin1String("HIGHLIGHT_COLOR")) return &HIGHLIGHT_COLOR;
    return nullptr;
}

BoolVar* Application::flag_field(const QString& name)
{
    if (name == QLatin1String("show_faces")) return &show_faces;
    if (name == QLatin1String("show_edges")) return &show_edges;
    if (name == QLatin1String("show_box")) return &show_box;
    if (name == QLatin1String("show_axes")) return &show_axes;
    if (name == QLatin1String("show_col")) return &show_col;
    if (name == QLatin1String("show_rapids")) return &show_rapids;
    if (name == QLatin1String("show_program")) return &show_program;
    return nullptr;
}

void Application::Apply_Default_Settings()
{
    const Settings defaults = default_settings(HOME_DIR.toStdString());
    settings.clear();
    for (const SettingInfo& info : setting_table) {
        Setting setting{QString::fromLatin1(info.name.data(), qsizetype(info.name.size())),
                        info.type,
                        {},
                        false,
                        {}};
        if (info.name == "MODEL_COLOR") setting.default_colour = defaults.MODEL_COLOR;
        if (info.name == "EDGE_COLOR") setting.default_colour = defaults.EDGE_COLOR;
        if (info.name == "BACK_COLOR") setting.default_colour = defaults.BACK_COLOR;
        if (info.name == "HIGHLIGHT_COLOR") setting.default_colour = defaults.HIGHLIGHT_COLOR;
        if (info.type == SettingType::BOOLEANVAR) {
            // The flags of the first files are on by default; those added since are off.
            setting.default_flag = info.name == "show_rapids"    ? defaults.show_rapids
                                   : info.name == "show_program" ? defaults.show_program
                                                                 : true;
        }
        if (info.name == "current_input_file") {
            setting.default_text = QString::fromStdString(defaults.current_input_file);
        }
        if (info.name == "MODEL_FILE") {
            setting.default_text = QString::fromStdString(defaults.MODEL_FILE);
        }
        settings.push_back(std::move(setting));
    }
    take_settings(defaults);
}

void Application::Write_Settings()
{
    const std::string text = write_settings_text(current_settings(), version);
    settings_text = QString::fromStdString(text).split(QLatin1Char('\n'));
    settings_text.removeLast();  // after the last line feed
}

void Application::Read_Settings(const QString& filename)
{
    try {
        Settings values = current_settings();
        apply_settings_values(read_settings_file(QFile::encodeName(filename).toStdString()),
                              values);
        take_settings(values);
    } catch (const FileReadError& error) {
        // The file could not be opened, is no regular file or is too large: nothing is taken.
        fmessage(QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        fmessage(QStringLiteral("Unable to read settings file: %1: %2")
                     .arg(filename, QString::fromUtf8(error.what())));
    }
    if (initComplete == 1) {
        menu_Mode_Change();
    }
}

void Application::Write_Config_File()
{
    try {
        Write_Settings();
        const QString path = settings_path();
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
        if (!chosen.isEmpty()) {
            Read_Settings(chosen);
        }
    } catch (const std::exception& error) {
        fmessage(QString::fromUtf8(error.what()));
    }
}

void Application::recolour_settings_buttons()
{
    const std::array<std::pair<QPushButton*, const SettingColour*>, 4> buttons{{
        {model_color_button, &MODEL_COLOR},
        {edge_color_button, &EDGE_COLOR},
        {back_color_button, &BACK_COLOR},
        {highlight_color_button, &HIGHLIGHT_COLOR},
    }};
    for (const auto& [button, colour] : buttons) {
        if (button != nullptr) {
            button->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;")
                                      .arg(colour_hex(*colour)));
        }
    }
}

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
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Settings"));
    dialog->setWindowIconText(QStringLiteral("Settings"));
    dialog->setFixedSize(560, 360);
    dialog->setWindowModality(Qt::ApplicationModal);

    const auto label = [dialog](const char* text, int y, int width) {
        auto* widget = new QLabel(QString::fromLatin1(text), dialog);
        widget->setTextFormat(Qt::PlainText);
        widget->setGeometry(12, y, width, 21);
    };
    const auto colour_button = [this, dialog](const char* name, int y) {
        auto* button = new QPushButton(dialog);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(132, y, 50, 21);
        connect(button, &QPushButton::clicked, this,
                [this, name]() { choose_colour(QString::fromLatin1(name)); });
        return button;
    };
    label("Model Color", 40, 110);
    model_color_button = colour_button("MODEL_COLOR", 40);
    label("Edge Color", 74, 110);
    edge_color_button = colour_button("EDGE_COLOR", 74);
    label("Background Color", 108, 110);
    back_color_button = colour_button("BACK_COLOR", 108);

    label("Configuration File", 142, 113);
    auto* save = new QPushButton(QStringLiteral("Save"), dialog);
    save->setObjectName(QStringLiteral("Save"));
    save->setGeometry(132, 142, 60, 21);
    new ReleaseAction(save, [this]() { Write_Config_File(); });

    label("Configuration", 176, 113);
    auto* reset = new QPushButton(QStringLiteral("Reset"), dialog);
    reset->setObjectName(QStringLiteral("Reset"));
    reset->setGeometry(132, 176, 60, 21);
    new ReleaseAction(reset, [this]() { settings_reset(); });

    // Below the first rows, which keep their places: the Program panel's highlight.
    label("Highlight Color", 210, 110);
    highlight_color_button = colour_button("HIGHLIGHT_COLOR", 210);

    recolour_settings_buttons();

    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("Close"));
    close->setGeometry(dialog->width() / 2 - 65, dialog->height() - 30 - 15, 130, 30);
    connect(close, &QPushButton::clicked, this, &Application::Close_Current_Window_Click);
    connect(dialog, &QObject::destroyed, this, [this]() {
        model_color_button = nullptr;
        edge_color_button = nullptr;
        back_color_button = nullptr;
        highlight_color_button = nullptr;
    });
    dialog->show();
}

void Application::Close_Current_Window_Click()
{
    if (settings_window) {
        settings_window->close();
    }
}

void Application::choose_colour(const QString& name)
{
    try {
        SettingColour* colour = colour_field(name);
        if (colour == nullptr) {
            return;
        }
        const QColor chosen =
            QColorDialog::getColor(QColor(colour_hex(*colour)), settings_window.data(), QString());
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
    Apply_Default_Settings();
    recolour_settings_buttons();
    View_Refresh();
}

}  // namespace tessik
