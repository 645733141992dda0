#include "cli/headless_display.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/options.h"

#if TESSIK_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace tessik::cli {

namespace {

bool env_set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool HeadlessDisplay::display_reachable()
{
#if TESSIK_HAVE_XCB
    // The same connection the toolkit will make; without this check it would abort the
    // program when the display named cannot be opened.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection != nullptr && xcb_connection_has_error(connection) == 0;
    if (connection != nullptr) xcb_disconnect(connection);
    return ok;
#else
    return true;
#endif
}

bool HeadlessDisplay::needed()
{
    if (env_set("DISPLAY")) return !display_reachable();
    return !env_set("WAYLAND_DISPLAY");
}

void HeadlessDisplay::start()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw RunError("cannot start Xvfb: pipe failed");
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw RunError("cannot start Xvfb: fork failed");
    }
    if (pid == 0) {
        // The server must not outlive this program, even when it is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::close(fds[0]);
        // The write end is the one descriptor the server keeps: it reports its display there.
        const int report_fd = ::fcntl(fds[1], F_DUPFD, 3);  // without close-on-exec
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, 0);
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
        }
        const std::string fd_text = std::to_string(report_fd);
        const char* argv[] = {"Xvfb",         "-displayfd", fd_text.c_str(), "-screen",  "0",
                              "1280x1024x24", "-nolisten",  "tcp",           "-noreset", nullptr};
        ::execvp("Xvfb", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(fds[1]);
    m_pid = pid;

    // Xvfb writes the display number and a line feed once it accepts connections.
    std::string number;
    bool done = false;
    while (!done) {
        pollfd request{fds[0], POLLIN, 0};
        const int ready = ::poll(&request, 1, 20000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[32];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                done = true;
                break;
            }
            if (buffer[i] >= '0' && buffer[i] <= '9' && number.size() < 10) number += buffer[i];
        }
    }
    ::close(fds[0]);
    if (!done || number.empty()) {
        stop();
        throw RunError(
            "no display (DISPLAY is not set) and Xvfb could not be started; install the "
            "package xvfb or run under an X display");
    }
    m_display = ":" + number;
    ::setenv("DISPLAY", m_display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (!env_set("XDG_RUNTIME_DIR")) {
        // Qt wants a private runtime folder and warns on every run without one.
        char pattern[] = "/tmp/tessik-runtime-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) {
            m_runtime_dir = pattern;
            m_runtime_dir_on_signal = std::make_unique<FolderRemovedOnSignal>(m_runtime_dir);
            ::setenv("XDG_RUNTIME_DIR", pattern, 1);
        }
    }
    if (const char* pause = std::getenv("TESSIK_TEST_PAUSE_WITH_DISPLAY")) {
        // For the tests of interrupted runs only: a window in which the display runs.
        ::sleep(static_cast<unsigned>(std::atoi(pause)));
    }
}

void HeadlessDisplay::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    if (!m_runtime_dir.empty()) {
        ::rmdir(m_runtime_dir.c_str());
        m_runtime_dir.clear();
        m_runtime_dir_on_signal.reset();
    }
}

HeadlessDisplay::~HeadlessDisplay()
{
    stop();
}

}  // namespace tessik::cli
