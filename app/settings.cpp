// The ten settings, their file "TessikView.txt" and the settings dialog.
//
// File lines: a header, a plain comment, a rule of 57 equals signs, one
// "(TessikView_set NAME  VALUE )" line per setting in table order, and the rule again. How a
// line reads is in app/settings_file.h; here the values read are put into the window.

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
#include <QSaveFile>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/messages.h"

namespace tessik {

namespace {

const QString rule_line = QStringLiteral("(") + QString(57, QLatin1Char('=')) + QStringLiteral(")");
// A value may not break the one-line-per-setting form.
QString one_line(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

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
    return HOME_DIR + QLatin1Char('/') + QString::fromLatin1(settings_file_name);
}

SettingColour* Application::colour_field(const QString& name)
{
    if (name == QLatin1String("MODEL_COLOR")) return &MODEL_COLOR;
    if (name == QLatin1String("EDGE_COLOR")) return &EDGE_COLOR;
    if (name == QLatin1String("BACK_COLOR")) return &BACK_COLOR;
    return nullptr;
}

BoolVar* Application::flag_field(const QString& name)
{
    if (name == QLatin1String("show_faces")) return &show_faces;
    if (name == QLatin1String("show_edges")) return &show_edges;
    if (name == QLatin1String("show_box")) return &show_box;
    if (name == QLatin1String("show_axes")) return &show_axes;
    if (name == QLatin1String("show_col")) return &show_col;
    return nullptr;
}

void Application::Apply_Default_Settings()
{
    const auto colour = [](const char* name, SettingColour value) {
        return Setting{QString::fromLatin1(name), SettingType::TUPLE, std::move(value), false, {}};
    };
    const auto flag = [](const char* name, bool value) {
        return Setting{QString::fromLatin1(name), SettingType::BOOLEANVAR, {}, value, {}};
    };
    settings = {
        colour("MODEL_COLOR", {255, 255, 0, 255}),
        colour("EDGE_COLOR", {200, 200, 0, 255}),
        colour("BACK_COLOR", {0, 0, 0, 255}),
        flag("show_faces", true),
        flag("show_edges", true),
        flag("show_box", true),
        flag("show_axes", true),
        flag("show_col", true),
        Setting{QStringLiteral("current_input_file"),
                SettingType::STRINGVAR,
                {},
                false,
                QStringLiteral("None")},
        Setting{QStringLiteral("MODEL_FILE"),
                SettingType::STRING,
                {},
                false,
                HOME_DIR + QStringLiteral("/None")},
    };
    for (const Setting& setting : settings) {
        switch (setting.type) {
            case SettingType::TUPLE:
                *colour_field(setting.name) = setting.default_colour;
                break;
            case SettingType::BOOLEANVAR:
                flag_field(setting.name)->set(setting.default_flag);
                break;
            case SettingType::STRINGVAR:
                current_input_file.set(setting.default_text);
                break;
            case SettingType::STRING:
                MODEL_FILE = setting.default_text;
                break;
        }
    }
}

void Application::Write_Settings()
{
    settings_text.clear();
    settings_text
        << QStringLiteral("( TessikView Settings: %1 )").arg(QString::fromLatin1(version));
    settings_text << QStringLiteral("( Saved by the viewer; read back at the next start )");
    settings_text << rule_line;
    for (const Setting& setting : settings) {
        QString value;
        switch (setting.type) {
            case SettingType::TUPLE:
                for (int component : *colour_field(setting.name)) {
                    value += QString::number(component) + QLatin1Char(' ');
                }
                break;
            case SettingType::BOOLEANVAR:
                value = flag_field(setting.name)->get() ? QStringLiteral("1") : QStringLiteral("0");
                break;
            case SettingType::STRINGVAR:
                value = QLatin1Char('"') + one_line(current_input_file.get()) + QLatin1Char('"');
                break;
            case SettingType::STRING:
                value = QLatin1Char('"') + one_line(MODEL_FILE) + QLatin1Char('"');
                break;
        }
        settings_text << QStringLiteral("(TessikView_set %1  %2 )").arg(setting.name, value);
    }
    settings_text << rule_line;
}

void Application::Read_Settings(const QString& filename)
{
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly)) {
        fmessage(QStringLiteral("Unable to open settings file: %1").arg(filename));
        return;
    }
    try {
        SettingsReader reader;
        while (!file.atEnd()) {
            const QByteArray bytes = file.read(1 << 16);
            if (bytes.isEmpty()) {
                break;
            }
            reader.feed(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        }
        const SettingsValues values = reader.finish();
        const auto apply_colour = [](const std::optional<std::vector<int>>& from,
                                     SettingColour& to) {
            if (from) to = *from;
        };
        apply_colour(values.MODEL_COLOR, MODEL_COLOR);
        apply_colour(values.EDGE_COLOR, EDGE_COLOR);
        apply_colour(values.BACK_COLOR, BACK_COLOR);
        const std::array<std::pair<const std::optional<bool>*, BoolVar*>, 5> flags{{
            {&values.show_faces, &show_faces},
            {&values.show_edges, &show_edges},
            {&values.show_box, &show_box},
            {&values.show_axes, &show_axes},
            {&values.show_col, &show_col},
        }};
        for (const auto& [from, to] : flags) {
            if (*from) to->set(**from);
        }
        if (values.current_input_file) {
            current_input_file.set(QString::fromStdString(*values.current_input_file));
        }
        if (values.MODEL_FILE) {
            MODEL_FILE = QString::fromStdString(*values.MODEL_FILE);
        }
    } catch (const std::exception& error) {
        fmessage(QStringLiteral("Unable to read settings file: %1: %2")
                     .arg(filename, QString::fromUtf8(error.what())));
    }
    file.close();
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
        // Written beside the old file and renamed over it, so a failure keeps the old settings.
        QSaveFile file(path);
        bool written = file.open(QIODevice::WriteOnly | QIODevice::Text);
        for (const QString& line : settings_text) {
            if (!written) {
                break;
            }
            const QByteArray bytes = line.toUtf8() + '\n';
            written = file.write(bytes) == bytes.size();
        }
        if (!written || !file.commit()) {
            file.cancelWriting();
            set_status(QStringLiteral("Unable to open file for writing: %1").arg(path),
                       QStringLiteral("red"));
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
    const std::array<std::pair<QPushButton*, const SettingColour*>, 3> buttons{{
        {model_color_button, &MODEL_COLOR},
        {edge_color_button, &EDGE_COLOR},
        {back_color_button, &BACK_COLOR},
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

    recolour_settings_buttons();

    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("Close"));
    close->setGeometry(dialog->width() / 2 - 65, dialog->height() - 30 - 15, 130, 30);
    connect(close, &QPushButton::clicked, this, &Application::Close_Current_Window_Click);
    connect(dialog, &QObject::destroyed, this, [this]() {
        model_color_button = nullptr;
        edge_color_button = nullptr;
        back_color_button = nullptr;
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
