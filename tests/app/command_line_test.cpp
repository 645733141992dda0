// The command line: options, abbreviations, positional files, errors and -h, in-process through
// the parser and the window, and as the real program's exit status and output.

#include <QProcess>
#include <QTest>

#include "app/application.h"
#include "app/command_line.h"
#include "app/file_names.h"
#include "app/messages.h"
#include "tests/app/app_test_support.h"

using tessik::CommandLine;
using tessik_test::parse_words;

// Feeds lists of words to the parser and compares the outcome, the files and the debug flag that
// come back. Each data function fills the table that the test function of the same name reads row
// by row. The options table is applied to one window shared by its rows, while the load tests
// build a fresh window from each parsed command line. Exit status and printed text can't be seen
// in-process, so the last test starts the real executable. The debug flag is global, so tests that
// may turn it on put it back.
class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    // Made here and not with the test object, because main() constructs that object before
    // run_tests creates the QApplication, which a widget needs to exist first.
    void initTestCase() { m_window = std::make_unique<tessik::Application>(); }
    // The test object outlives the QApplication, so the window has to be destroyed here, while the
    // application still exists.
    void cleanupTestCase() { m_window.reset(); }

    // Rows whose outcome is not "run" fill the last two columns only for form, since options()
    // returns before it compares them.
    void options_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("model_file");  // empty: the default stays
        QTest::addColumn<bool>("debug");

        // The outcomes go through the table as int, a type QTest can already store and print.
        const int run = static_cast<int>(CommandLine::Outcome::run);
        const int help = static_cast<int>(CommandLine::Outcome::help);
        const int version = static_cast<int>(CommandLine::Outcome::version);
        const int error = static_cast<int>(CommandLine::Outcome::error);
        QTest::newRow("nothing") << QStringList{} << run << QString() << false;
        QTest::newRow("-i a.stl") << QStringList{"-i", "a.stl"} << run << "a.stl" << false;
        QTest::newRow("-ia.stl") << QStringList{"-ia.stl"} << run << "a.stl" << false;
        QTest::newRow("--input_file=")
            << QStringList{"--input_file=a.stl"} << run << "a.stl" << false;
        QTest::newRow("--input_file a")
            << QStringList{"--input_file", "a.stl"} << run << "a.stl" << false;
        QTest::newRow("--input a") << QStringList{"--input", "a.stl"} << run << "a.stl" << false;
        QTest::newRow("--in=a") << QStringList{"--in=a.stl"} << run << "a.stl" << false;
        // Grouped short options: "d" takes no value and sets debug, then "i" ends the group and
        // takes the next word, so one word gives both results.
        QTest::newRow("-di a (grouped)") << QStringList{"-di", "a.stl"} << run << "a.stl" << true;
        QTest::newRow("--deb") << QStringList{"--deb"} << run << QString() << true;
        QTest::newRow("-i a b: option wins")
            << QStringList{"-i", "a.stl", "b.stl"} << run << "a.stl" << false;
        QTest::newRow("b -i a: later -i wins")
            << QStringList{"-i", "c.stl", "-i", "a.stl"} << run << "a.stl" << false;
        // Options end at the first positional word: "-d" after "b.stl" is one more positional, so
        // debug stays false and the first positional names the file.
        QTest::newRow("b.stl -d: -d positional")
            << QStringList{"b.stl", "-d"} << run << "b.stl" << false;
        QTest::newRow("blank in name")
            << QStringList{"my part.stl"} << run << "my part.stl" << false;
        // After "--" even a word with a leading dash is a file name, so "-d" becomes the model
        // file and debug stays off.
        QTest::newRow("-- -d") << QStringList{"--", "-d"} << run << "-d" << false;
        QTest::newRow("-o") << QStringList{"-o"} << run << QString() << false;
        QTest::newRow("--other") << QStringList{"--other"} << run << QString() << false;
        QTest::newRow("-h") << QStringList{"-h"} << help << QString() << false;
        QTest::newRow("--he") << QStringList{"--he"} << help << QString() << false;
        QTest::newRow("-x") << QStringList{"-x"} << error << QString() << false;
        QTest::newRow("--bogus") << QStringList{"--bogus"} << error << QString() << false;
        QTest::newRow("-i without value") << QStringList{"-i"} << error << QString() << false;
        QTest::newRow("--input_file without value")
            << QStringList{"--input_file"} << error << QString() << false;
        QTest::newRow("value to --debug")
            << QStringList{"--debug=1"} << error << QString() << false;
        // Help does not end the parsing at once: a bad option later on the line still turns the
        // outcome into an error.
        QTest::newRow("-h then -x") << QStringList{"-h", "-x"} << error << QString() << false;
        QTest::newRow("--version") << QStringList{"--version"} << version << QString() << false;
        QTest::newRow("--vers") << QStringList{"--vers"} << version << QString() << false;
        // Between help and version the one that comes first decides, as this row and the next show
        // with the same two options swapped.
        QTest::newRow("--version -h")
            << QStringList{"--version", "-h"} << version << QString() << false;
        QTest::newRow("-h --version")
            << QStringList{"-h", "--version"} << help << QString() << false;
        QTest::newRow("-v (no short form)") << QStringList{"-v"} << error << QString() << false;
    }

    void options()
    {
        QFETCH(QStringList, words);
        QFETCH(int, outcome);
        QFETCH(QString, model_file);
        QFETCH(bool, debug);

        const CommandLine parsed = parse_words(words);
        QCOMPARE(static_cast<int>(parsed.outcome), outcome);
        if (parsed.outcome != CommandLine::Outcome::run) {
            return;
        }
        // Cleared first, so that a true value afterwards can only come from the command line just
        // applied.
        tessik::DEBUG = false;
        // The window keeps its state between rows: "-di a.stl" leaves a.stl behind, and the
        // "--deb" row after it expects no file. Setting both fields to known values shows that a
        // line without a file leaves them alone.
        const QString before = m_window->HOME_DIR + "/None";
        m_window->MODEL_FILE = before;
        m_window->current_input_file.set("None");
        m_window->apply_command_line(parsed);
        QCOMPARE(m_window->MODEL_FILE, model_file.isEmpty() ? before : model_file);
        // The name is expected exactly as typed: "a.stl" stays relative in both fields.
        QCOMPARE(m_window->current_input_file.get(), model_file.isEmpty() ? "None" : model_file);
        QCOMPARE(tessik::DEBUG, debug);
        tessik::DEBUG = false;
    }

    // -l FILE: the current design file, like -i, and the file opened once the window is shown.
    // No other long option starts with "l", so any prefix of "--load" names it.
    void load_option_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("model_file");
        QTest::addColumn<QString>("load");
        QTest::newRow("-l a") << QStringList{"-l", "a.stl"} << "a.stl"
                              << "a.stl";
        QTest::newRow("-la") << QStringList{"-la.stl"} << "a.stl"
                             << "a.stl";
        QTest::newRow("--load a") << QStringList{"--load", "a.stl"} << "a.stl"
                                  << "a.stl";
        QTest::newRow("--load=a") << QStringList{"--load=a.stl"} << "a.stl"
                                  << "a.stl";
        QTest::newRow("--l=a") << QStringList{"--l=a.stl"} << "a.stl"
                               << "a.stl";
        QTest::newRow("-dl a") << QStringList{"-dl", "a.stl"} << "a.stl"
                               << "a.stl";
        QTest::newRow("-l a b: option wins over positional")
            << QStringList{"-l", "a.stl", "b.stl"} << "a.stl"
            << "a.stl";
        // Both options set the current file, so the later -i wins there, but only -l sets the file
        // to open, which stays a.stl.
        QTest::newRow("-l a -i b: current b, a opened")
            << QStringList{"-l", "a.stl", "-i", "b.stl"} << "b.stl"
            << "a.stl";
        QTest::newRow("-i b -l a") << QStringList{"-i", "b.stl", "-l", "a.stl"} << "a.stl"
                                   << "a.stl";
        QTest::newRow("positional only: nothing opened")
            << QStringList{"b.stl"} << "b.stl" << QString();
    }

    void load_option()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, model_file);
        QFETCH(QString, load);
        const CommandLine parsed = parse_words(words);
        QCOMPARE(static_cast<int>(parsed.outcome), static_cast<int>(CommandLine::Outcome::run));
        // The parsed line goes in through the constructor here, not apply_command_line. The window
        // is never shown, so the file is still waiting to be opened when it is read back below.
        tessik::Application window(parsed);
        QCOMPARE(window.MODEL_FILE, model_file);
        QCOMPARE(window.current_input_file.get(), model_file);
        QCOMPARE(window.load_on_show(), load);
        // The "-dl" row asks for debug, and the flag would otherwise carry over into later tests.
        tessik::DEBUG = false;
    }

    // A file name given as bytes that are not UTF-8 comes back to the same bytes (and so opens
    // the file); a UTF-8 name reads as its text.
    void file_name_bytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");  // null: not checked
        QTest::newRow("ASCII") << QByteArray("a.stl") << QString("a.stl");
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9.stl") << QString::fromUtf8("café.stl");
        QTest::newRow("4-byte UTF-8")
            << QByteArray("\xf0\x9f\x98\x80.ngc") << QString::fromUtf8("\xf0\x9f\x98\x80.ngc");
        // In UTF-8 the byte e9 opens a three-byte character, but a full stop follows it, so these
        // bytes are not valid text.
        QTest::newRow("Latin-1") << QByteArray("caf\xe9.stl") << QString();
        QTest::newRow("bytes no text holds") << QByteArray("\xff\xfe.ngc") << QString();
        // Decoded bit by bit, ed a0 80 gives U+D800, half of a surrogate pair, which UTF-8 does
        // not allow.
        QTest::newRow("an encoded surrogate") << QByteArray("\xed\xa0\x80.ngc") << QString();
        // The byte c3 announces one more byte, and the name ends before it.
        QTest::newRow("cut character") << QByteArray("x\xc3") << QString();
        // The bytes c0 af carry the value 2f, a slash, in two bytes instead of one. A decoder that
        // accepted them would give back the single byte 2f, and the name would have changed.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf.ngc") << QString();
    }

    void file_name_bytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString shown = tessik::file_name_text(bytes.toStdString());
        // A null text means that only the way back to the same bytes is checked, as for the names
        // that are not UTF-8.
        if (!text.isNull()) QCOMPARE(shown, text);
        QCOMPARE(QByteArray::fromStdString(tessik::file_name_bytes(shown)), bytes);
        // As --load gives it: the window opens it by those bytes.
        const char* argv[] = {"tessik_view", "--load", bytes.constData()};
        // The arguments are built by hand because parse_words starts from QString and encodes it,
        // so it could not pass on arbitrary bytes unchanged.
        tessik::Application window(tessik::parse_command_line(3, argv));
        QCOMPARE(QByteArray::fromStdString(tessik::file_name_bytes(window.load_on_show())), bytes);
    }

    void load_option_errors_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::newRow("-l without value") << QStringList{"-l"};
        QTest::newRow("--load without value") << QStringList{"--load"};
    }

    void load_option_errors()
    {
        QFETCH(QStringList, words);
        QCOMPARE(static_cast<int>(parse_words(words).outcome),
                 static_cast<int>(CommandLine::Outcome::error));
    }

    // The real program: -h, --version and errors end it before any window, with their exit
    // statuses.
    void program_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("lines");
        const QString program = QStringLiteral(TESSIK_VIEW_PROGRAM);
        // The lines are joined with newlines and one more is added at the end, so the last, empty
        // entry stands for a blank line after the help.
        const QStringList help{" ",
                               "Usage: " + program + " [-i file] [-l file]",
                               "-l    : open this file once the window is shown (also --load)",
                               "-o    : unknown other option (also --other_option)",
                               "-h    : print this help (also --help)",
                               ""};
        QTest::newRow("-h") << QStringList{"-h"} << 0 << help;
        QTest::newRow("-d --help -x") << QStringList{"-d", "--help"} << 0 << help;
        QTest::newRow("-x") << QStringList{"-x"} << 2
                            << QStringList{"Unable interpret command line options"};
        QTest::newRow("-i alone") << QStringList{"-i"} << 2
                                  << QStringList{"Unable interpret command line options"};
        QTest::newRow("--version") << QStringList{"--version"} << 0
                                   << QStringList{"tessik_view (Tessik View) " TESSIK_VERSION};
    }

    void program()
    {
        QFETCH(QStringList, words);
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        QProcess process;
        process.start(QStringLiteral(TESSIK_VIEW_PROGRAM), words);
        // Also fails when the program cannot start, or when it stays open for 20 seconds instead
        // of ending.
        QVERIFY(process.waitForFinished(20000));
        // Comes before the exit code, which means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        // The whole standard output must match, so an extra line fails too; the error message is
        // expected there as well.
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()), lines.join('\n') + '\n');
    }

  private:
    std::unique_ptr<tessik::Application> m_window;
};

TESSIK_APP_TEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
