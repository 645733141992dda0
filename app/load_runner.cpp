// Running a load: one at a time, its read on a worker thread while the window keeps answering,
// with the progress and the Cancel button on the status bar after a moment, and cancellation
// (Esc, the button, Clear Model), which abandons the read and leaves the view empty.

#include "app/application.h"

#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tessik {

namespace {

// Reads shorter than this show no progress, so small files load without a flicker.
constexpr qint64 progress_delay_ms = 150;

}  // namespace

bool Application::begin_load(const QString& file)
{
    if (m_loading) {
        m_pending_file = file;
        m_has_pending_file = true;
        return false;
    }
    m_loading = true;
    return true;
}

void Application::end_load()
{
    m_loading = false;
    refresh_program_panel();
    if (m_restore_line != 0) {
        // A reload that keeps the view selects its line again.
        if (program_view != nullptr) select_program_line(m_restore_line);
        m_restore_line = 0;
    }
    // With Show Stock on, the program shown gets its stock.
    stock_after_load();
    if (m_reload_after_load) {
        // A change that came during the load: looked at again now that it is over.
        m_reload_after_load = false;
        design_file_touched();
    }
    if (m_has_pending_file) {
        m_has_pending_file = false;
        const QString next = m_pending_file;
        QMetaObject::invokeMethod(
            this, [this, next]() { Open_Model_File(next); }, Qt::QueuedConnection);
    }
}

void Application::join_workers(bool all)
{
    if (all) {
        for (LoadWorker& worker : m_workers) worker.job->cancelled.store(true);
    }
    std::erase_if(m_workers, [all](LoadWorker& worker) {
        if (!all && !worker.job->finished.load(std::memory_order_acquire)) return false;
        // A finished worker has only its return left to run.
        if (worker.thread.joinable()) worker.thread.join();
        return true;
    });
}

bool Application::run_read(std::function<void(LoadJob&)> read)
{
    join_workers(false);
    auto job = std::make_shared<LoadJob>();
    const auto work = [job, read = std::move(read), hook = before_read]() {
        try {
            if (hook) {
                hook(*job);
            }
            read(*job);
        } catch (...) {
            job->failure = std::current_exception();
        }
        job->finished.store(true, std::memory_order_release);
    };
    try {
        // A cancelled read ends in the background without holding the window (G-code and DXF
        // reads stop at their next chunk); its worker is joined once it has.
        m_workers.push_back(LoadWorker{std::thread(work), job});
    } catch (const std::system_error&) {
        work();  // no thread to be had: read here, as the window always used to
    }

    m_job = job;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    int shown_percent = -2;
    connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (job->finished.load(std::memory_order_acquire) || job->cancelled.load()) {
            loop.quit();
            return;
        }
        answer_question(*job);
        // Quick reads show nothing; longer ones their progress and the Cancel button.
        if (clock.elapsed() < progress_delay_ms) {
            return;
        }
        const int percent = job->percent.load();
        if (percent != shown_percent) {
            shown_percent = percent;
            set_status(percent < 0 ? QStringLiteral("Loading File")
                                   : QStringLiteral("Loading File %1 %").arg(percent),
                       QStringLiteral("yellow"));
        }
        if (cancel_button->isHidden()) {
            place_status_bar();
            cancel_button->show();
        }
    });
    if (!job->finished.load(std::memory_order_acquire)) {
        poll.start();
        loop.exec();
    }
    m_job.reset();
    cancel_button->hide();
    join_workers(false);
    if (!job->finished.load(std::memory_order_acquire)) {
        // Cancelled, or the event loop is ending with the program.
        job->cancelled.store(true);
        return false;
    }
    if (job->failure) {
        std::rethrow_exception(job->failure);
    }
    return !job->cancelled.load();
}

void Application::cancel_load()
{
    if (m_job) {
        m_job->cancelled.store(true);
    }
}

void Application::show_cancelled(const QString& file)
{
    unwatch_design_file();
    clear_after_failure();
    clear_readout();
    set_load_messages({});
    set_status(QStringLiteral("Loading Cancelled: %1").arg(file), QStringLiteral("white"));
    View_Refresh();
}

void Application::restore_status(const QString& text, const QColor& background)
{
    statusMessage.set(text);
    QPalette palette = statusbar->palette();
    palette.setColor(QPalette::Window, background);
    statusbar->setPalette(palette);
}

std::optional<std::string> Application::ask_on_window_thread(
    LoadJob& job, const std::function<std::optional<std::string>()>& ask)
{
    if (QThread::currentThread() == thread()) {
        // Only the read the window waits for may ask; an abandoned one gets no answer.
        if (m_job.get() != &job || job.cancelled.load()) {
            return std::nullopt;
        }
        return ask();
    }
    // The question waits in the job for the window's wait loop (run_read), which asks it; the
    // worker gives up when the read is cancelled, so a window that goes (cancelling its reads
    // and joining their workers) never waits for an answer that cannot come.
    std::unique_lock lock(job.question_mutex);
    job.question = LoadJob::Question{ask, std::nullopt, false};
    while (!job.question->answered) {
        if (job.cancelled.load()) {
            job.question.reset();
            return std::nullopt;
        }
        job.question_answered.wait_for(lock, std::chrono::milliseconds(20));
    }
    std::optional<std::string> answer = std::move(job.question->answer);
    job.question.reset();
    return answer;
}

void Application::answer_question(LoadJob& job)
{
    std::function<std::optional<std::string>()> ask;
    {
        const std::lock_guard lock(job.question_mutex);
        if (job.question && job.question->ask) ask = std::exchange(job.question->ask, nullptr);
    }
    if (!ask) {
        return;
    }
    // The question may run a dialog with its own event loop, which calls the wait loop's poll
    // again: the question has been taken, so it is asked once.
    std::optional<std::string> answer = job.cancelled.load() ? std::nullopt : ask();
    const std::lock_guard lock(job.question_mutex);
    if (job.question) {
        job.question->answer = std::move(answer);
        job.question->answered = true;
        job.question_answered.notify_all();
    }
}

}  // namespace tessik
