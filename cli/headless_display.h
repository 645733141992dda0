#pragma once
// A private X display for rendering on a machine without one.
//
// `tessik render` draws with the viewer's own OpenGL widget, which needs a window system. When
// neither DISPLAY nor WAYLAND_DISPLAY is set, or DISPLAY names a display that cannot be opened,
// the command starts its own virtual X server (Xvfb,
// found on PATH), lets it pick a free display number (-displayfd), points DISPLAY at it, and stops
// it again when done. Mesa renders into it in software (llvmpipe).

#include <sys/types.h>
#include <memory>
#include <string>

#include "model/atomic_file.h"

namespace tessik::cli {

class HeadlessDisplay {
  public:
    HeadlessDisplay() = default;
    ~HeadlessDisplay();

    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

    // True when the environment names no display the program could use.
    static bool needed();
    // True when the X display named by DISPLAY accepts a connection (always true in builds
    // without the xcb library).
    static bool display_reachable();

    // Starts Xvfb and sets DISPLAY (and QT_QPA_PLATFORM=xcb, and XDG_RUNTIME_DIR when unset).
    // Throws RunError when Xvfb cannot be started or does not report a display within 20 s.
    void start();

    const std::string& display() const { return m_display; }

  private:
    void stop();

    pid_t m_pid = -1;
    std::string m_display;
    std::string m_runtime_dir;  // made here, removed in stop()
    // Removes the runtime folder also when a signal ends the program.
    std::unique_ptr<FolderRemovedOnSignal> m_runtime_dir_on_signal;
};

}  // namespace tessik::cli
