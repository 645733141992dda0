#pragma once
// Shared pieces of the window tests: a private home and working directory, the GL surface
// format, Qt's own dialogs (so a test can answer them) and a timer that answers the next one.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "view/ez_opengl_frame.h"

namespace tessik_test {

// Answers the next modal widget of type T that is not `except` (within timeout_ms) with
// `answer`. A box that never comes fails the waiting test through `answered()` being false; a
// dialog that is left open is rejected so the test fails instead of hanging.
template <typename T>
class DialogAnswer {
  public:
    DialogAnswer(std::function<void(T*)> answer, QWidget* except = nullptr, int timeout_ms = 5000)
        : m_answer(std::move(answer)), m_except(except), m_timeout_ms(timeout_ms)
    {
        m_clock.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { poll(); });
        m_timer.start();
    }
    bool answered() const { return m_answered; }
    // The dialog as it was when answered (it may be gone by now).
    QPointer<T> dialog;

  private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        T* found = qobject_cast<T*>(modal);
        if (found != nullptr && modal != m_except) {
            m_timer.stop();
            m_answered = true;
            dialog = found;
            m_answer(found);
            return;
        }
        if (m_clock.elapsed() > m_timeout_ms) {
            m_timer.stop();
            if (modal != nullptr && modal != m_except) {
                if (auto* box = qobject_cast<QDialog*>(modal)) {
                    box->reject();
                }
            }
        }
    }

    std::function<void(T*)> m_answer;
    QWidget* m_except;
    int m_timeout_ms;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_answered = false;
};

// Answers a file dialog with `path`. The name goes into the dialog's file name field itself:
// selectFile() leaves that field alone while it has the keyboard focus, which a shown dialog
// gives it as soon as it is active, and the dialog then returns nothing.
inline void choose_file(QFileDialog* dialog, const QString& path)
{
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        dialog->setDirectory(QFileInfo(path).absolutePath());
        name->setText(QFileInfo(path).fileName());
    } else {
        dialog->selectFile(path);
    }
    static_cast<QDialog*>(dialog)->accept();
}

// Answers every modal widget that comes up while it lives, so that a load with any number of
// boxes runs to its end. Message boxes are recorded (with the status text shown meanwhile, when
// a status label is given) and closed with OK; any other dialog goes to `other`, or is rejected.
class ModalAnswers {
  public:
    struct Box {
        QString title;
        QString text;
        QString status;  // the status text while the box was open
    };

    explicit ModalAnswers(const QLabel* status = nullptr,
                          std::function<void(QDialog*)> other = nullptr)
        : m_status(status), m_other(std::move(other))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { poll(); });
        m_timer.start();
    }

    std::vector<Box> boxes;
    int other_dialogs = 0;

    QStringList titles() const
    {
        QStringList list;
        for (const Box& box : boxes) {
            list << box.title;
        }
        return list;
    }

  private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == m_last) {
            return;
        }
        m_last = modal;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back({box->windowTitle(), box->text(),
                             m_status != nullptr ? m_status->text() : QString()});
            box->accept();
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            ++other_dialogs;
            if (m_other) {
                m_other(dialog);
            } else {
                dialog->reject();
            }
        }
    }

    const QLabel* m_status;
    std::function<void(QDialog*)> m_other;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// A unit cube from 0 to 1 as ASCII STL: twelve triangles, outward normals.
// Writes `content` to NAME in the home folder (a fresh temporary folder in these tests); returns
// its path, or "" when it cannot be written.
inline QString write_file(const QString& name, const QByteArray& content)
{
    const QString path = QDir::home().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write(content);
    return path;
}

inline QByteArray cube_stl()
{
    struct Face {
        float n[3];
        float v[4][3];
    };
    const Face faces[] = {
        {{0, 0, -1}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
        {{0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
        {{0, -1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
        {{0, 1, 0}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
        {{-1, 0, 0}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
        {{1, 0, 0}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
    };
    QByteArray text = "solid cube\n";
    for (const Face& face : faces) {
        const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& tri : corners) {
            text += QStringLiteral("facet normal %1 %2 %3\nouter loop\n")
                        .arg(face.n[0])
                        .arg(face.n[1])
                        .arg(face.n[2])
                        .toLatin1();
            for (int corner : tri) {
                text += QStringLiteral("vertex %1 %2 %3\n")
                            .arg(face.v[corner][0])
                            .arg(face.v[corner][1])
                            .arg(face.v[corner][2])
                            .toLatin1();
            }
            text += "endloop\nendfacet\n";
        }
    }
    return text + "endsolid cube\n";
}

// The window's command line for `words`, parsed as the program's main() parses its arguments
// (after the program name, each word in the file-name encoding).
inline tessik::CommandLine parse_words(const QStringList& words)
{
    std::vector<std::string> storage{"tessik_view"};
    for (const QString& word : words) {
        storage.push_back(QFile::encodeName(word).toStdString());
    }
    std::vector<const char*> argv;
    for (const std::string& word : storage) {
        argv.push_back(word.c_str());
    }
    return tessik::parse_command_line(static_cast<int>(argv.size()), argv.data());
}

// Shows `window` with its view drawing only when asked (each grab draws one frame, so the
// view's pending fields stay readable between events); false when it is never exposed.
inline bool show_quiet(tessik::Application& window)
{
    window.OpenGL_frame->animate = 0;
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Shows `window` as it is set and waits until its view is initialised; false when the window is
// never exposed or its view never initialised.
inline bool show_with_view(tessik::Application& window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window) &&
           QTest::qWaitFor([&window]() { return window.OpenGL_frame->initialized; });
}

// Shows `window` as show_quiet does, and makes it active too (window shortcuts act only in the
// active window).
inline bool show_and_activate(tessik::Application& window)
{
    window.OpenGL_frame->animate = 0;
    window.show();
    window.activateWindow();
    // A loaded machine can take seconds to make a new window active.
    return QTest::qWaitForWindowExposed(&window, 20000) &&
           QTest::qWaitForWindowActive(&window, 20000);
}

// The paths alone in the picture: faces, box and axes hidden.
inline void show_paths_only(tessik::Application& window)
{
    window.show_faces.set(false);
    window.show_box.set(false);
    window.show_axes.set(false);
}

// Runs a QTest object with HOME and the working directory in a fresh temporary folder.
inline int run_tests(int argc, char** argv, QObject* test, const char* name)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    QDir::setCurrent(home.path());
    tessik::set_default_gl_format();
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    app.setApplicationName(QString::fromLatin1(name));
    return QTest::qExec(test, argc, argv);
}

}  // namespace tessik_test

#define TESSIK_APP_TEST_MAIN(TestClass)                               \
    int main(int argc, char** argv)                                   \
    {                                                                 \
        TestClass test;                                               \
        return tessik_test::run_tests(argc, argv, &test, #TestClass); \
    }
