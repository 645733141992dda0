#include "model/atomic_file.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessik {

namespace {

std::string system_error_text(int error)
{
    return std::strerror(error);
}

mode_t new_file_mode()
{
    // The umask can only be read by setting it; outputs are prepared before any thread starts.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// --- Removing temporary files when a signal ends the program ---
//
// The handler may only use what is async-signal-safe, so the names live in fixed buffers; a slot
// is marked in use only once its name is complete. A slot holds a file to unlink or an empty
// folder to remove.
constexpr int kSlots = 8;
constexpr std::size_t kNameBytes = 4096;
char temp_names[kSlots][kNameBytes];
volatile std::sig_atomic_t slot_used[kSlots];  // 0 free, 1 a file, 2 a folder
bool handlers_installed = false;

// The signals whose default action ends the program and that a user or the system sends to end
// it: an interrupt, a quit, a closed terminal, a reader gone from the pipe, the file size limit.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

extern "C" void remove_temporaries_and_reraise(int signal_number)
{
    for (int i = 0; i < kSlots; ++i) {
        if (slot_used[i] == 1) ::unlink(temp_names[i]);
        if (slot_used[i] == 2) ::rmdir(temp_names[i]);
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void install_handlers()
{
    if (handlers_installed) return;
    handlers_installed = true;
    for (int signal_number : kEndingSignals) {
        struct sigaction old {};
        if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) {
            continue;  // a signal the caller ignores or handles stays so
        }
        struct sigaction action {};
        action.sa_handler = remove_temporaries_and_reraise;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_number, &action, nullptr);
    }
}

int claim_slot(const std::string& name, int kind = 1)
{
    if (name.size() >= kNameBytes) return -1;
    install_handlers();
    for (int i = 0; i < kSlots; ++i) {
        if (!slot_used[i]) {
            std::memcpy(temp_names[i], name.c_str(), name.size() + 1);
            slot_used[i] = kind;
            return i;
        }
    }
    return -1;
}

void release_slot(int slot)
{
    if (slot >= 0) slot_used[slot] = 0;
}

// The file a path leads to once every symbolic link is followed, also when the last one points
// at a file that does not exist yet. At most 40 links, as the system allows.
std::string follow_links(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) +
                                 1);
        const ssize_t length = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return current;
        std::string link(buffer.data(), static_cast<std::size_t>(length));
        if (!link.empty() && link.front() != '/') {
            const std::size_t slash = current.find_last_of('/');
            if (slash != std::string::npos) link = current.substr(0, slash + 1) + link;
        }
        current = link;
    }
    throw FileWriteError(path + ": too many levels of symbolic links");
}

// The open descriptor a path names, if it names one: "-" and /dev/stdout are standard output,
// /dev/stderr standard error, /dev/fd/N and /proc/self/fd/N (or this process's own number in
// place of "self") descriptor N. Such a path is written to that descriptor as it stands, at its
// offset and with its flags: followed as a link, it would lead to whatever the descriptor is open
// on, and renaming a new file over that would lose what was written before, as in
// `tessik ... -o /dev/stdout >> log`.
std::optional<int> named_descriptor(const std::string& path)
{
    if (path == "-" || path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
    std::string_view number;
    for (std::string_view prefix : {std::string_view("/dev/fd/"),
                                    std::string_view("/proc/self/fd/"), std::string_view(self)}) {
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
            number = std::string_view(path).substr(prefix.size());
            break;
        }
    }
    if (number.empty() || number.size() > 9) return std::nullopt;
    int fd = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return std::nullopt;
        fd = fd * 10 + (c - '0');
    }
    return fd;
}

// Whether the file at `path` (`info` its status) is write-protected: no write permission for
// anyone (which binds even the superuser, as with the copy command), or none for this process.
bool is_write_protected(const std::string& path, const struct stat& info)
{
    if ((info.st_mode & 0222) == 0) return true;
    return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

// The part of a file name that fits in a temporary's name (".NAME.tmp-XXXXXX" within the 255
// bytes of a file name): the whole name, or its start, cut where a character begins.
std::string fitting_name(const std::string& name)
{
    constexpr std::size_t kNameMax = 255;
    constexpr std::size_t kAround =
        std::string_view(".").size() + std::string_view(".tmp-XXXXXX").size();
    if (name.size() + kAround <= kNameMax) return name;
    std::size_t cut = kNameMax - kAround;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

}  // namespace

AtomicFile::AtomicFile(std::string path, WriteProtected write_protected) : m_path(std::move(path))
{
    if (m_path.empty()) throw FileWriteError("empty output file name");
    if (const std::optional<int> named = named_descriptor(m_path)) {
        // A copy of the descriptor shares its offset and flags (O_APPEND included).
        m_fd = ::fcntl(*named, F_DUPFD_CLOEXEC, 3);
        if (m_fd < 0) {
            const int error = errno;
            throw FileWriteError(m_path + ": cannot open the output: " + system_error_text(error));
        }
        struct stat named_info {};
        if (::fstat(m_fd, &named_info) == 0 && S_ISDIR(named_info.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            throw FileWriteError(m_path + ": is a folder");
        }
        return;
    }
    struct stat info {};
    const bool exists = ::stat(m_path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) throw FileWriteError(m_path + ": is a folder");
    if (exists && !S_ISREG(info.st_mode)) {
        // A device, FIFO, socket or terminal: written in place, never replaced.
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0) {
            const int error = errno;
            throw FileWriteError(m_path + ": cannot open the output: " + system_error_text(error));
        }
        return;
    }
    m_target = follow_links(m_path);
    if (exists && write_protected == WriteProtected::refuse && is_write_protected(m_target, info)) {
        throw FileWriteError(m_path + ": the output is write-protected (--force replaces it)");
    }
    const std::size_t slash = m_target.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    // A hidden name, so that a file manager watching the folder does not offer a half-written
    // file; the same folder, so that rename() is atomic.
    std::string pattern = folder + "." + fitting_name(name) + ".tmp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        throw FileWriteError(m_path +
                             ": cannot create the output file: " + system_error_text(error));
    }
    m_temp.assign(buffer.data());
    m_slot = claim_slot(m_temp);
    if (exists) {
        // The owner first: changing it may clear set-user-ID bits, which the mode then restores.
        if (::fchown(m_fd, info.st_uid, info.st_gid) != 0) {
            // Not permitted for an ordinary user on another's file: the new file is ours.
        }
        ::fchmod(m_fd, info.st_mode & 07777);
    } else {
        ::fchmod(m_fd, new_file_mode());
    }
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0) ::close(m_fd);
    if (!m_committed && !m_temp.empty()) ::unlink(m_temp.c_str());
    release_slot(m_slot);
}

void AtomicFile::write(std::string_view bytes)
{
    if (m_fd < 0) throw FileWriteError(m_path + ": output already closed");
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            throw FileWriteError(m_path + ": write failed: " + system_error_text(error));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void AtomicFile::finish()
{
    if (m_fd < 0) return;
    const int fd = m_fd;
    m_fd = -1;
    // A full disk may only show at fsync or close. A device or pipe cannot be synced.
    if (!m_temp.empty() && ::fsync(fd) != 0 && errno != EINVAL) {
        const int error = errno;
        ::close(fd);
        throw FileWriteError(m_path + ": write failed: " + system_error_text(error));
    }
    if (::close(fd) != 0) {
        const int error = errno;
        throw FileWriteError(m_path + ": write failed: " + system_error_text(error));
    }
}

void AtomicFile::commit()
{
    commit_together({this});
}

namespace {

void pause_before_commit()
{
    if (const char* pause = std::getenv("TESSIK_TEST_PAUSE_BEFORE_COMMIT")) {
        // For the tests of interrupted runs only: a window in which the temporary file exists.
        ::sleep(static_cast<unsigned>(std::atoi(pause)));
    }
}

// A hard link to `target` under a new hidden name beside it, so that the file survives being
// renamed over; "" when none can be made (no file there, or a file system without links).
std::string keep_aside(const std::string& target, const std::string& temp)
{
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    // The temporary's own unique name with another ending: it fits where the temporary did.
    std::string kept = temp;
    const std::size_t mark = kept.rfind(".tmp-");
    if (mark == std::string::npos) return {};
    kept.replace(mark, 5, ".old-");
    return ::link(target.c_str(), kept.c_str()) == 0 ? kept : std::string();
}

}  // namespace

void commit_together(std::initializer_list<AtomicFile*> files)
{
    for (AtomicFile* file : files) file->finish();
    pause_before_commit();
    struct Replaced {
        AtomicFile* file;
        std::string kept;  // the old target under its hidden name; "" when there was none
        int slot;
        bool existed;
    };
    std::vector<Replaced> replaced;
    const auto forget_kept = [&] {
        for (Replaced& done : replaced) {
            if (!done.kept.empty()) ::unlink(done.kept.c_str());
            release_slot(done.slot);
        }
    };
    std::size_t index = 0;
    for (AtomicFile* file : files) {
        ++index;
        if (file->m_temp.empty() || file->m_committed) {
            file->m_committed = true;
            continue;
        }
        Replaced entry{file, {}, -1, false};
        struct stat info {};
        entry.existed = ::lstat(file->m_target.c_str(), &info) == 0;
        // The last rename has nothing after it that could fail: its target needs no copy.
        if (index < files.size()) {
            entry.kept = keep_aside(file->m_target, file->m_temp);
            if (!entry.kept.empty()) entry.slot = claim_slot(entry.kept);
        }
        if (::rename(file->m_temp.c_str(), file->m_target.c_str()) != 0) {
            const int error = errno;
            if (!entry.kept.empty()) ::unlink(entry.kept.c_str());
            release_slot(entry.slot);
            // Put back what the earlier renames replaced, last first.
            for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
                if (!it->kept.empty()) {
                    ::rename(it->kept.c_str(), it->file->m_target.c_str());
                    it->kept.clear();
                } else if (!it->existed) {
                    ::unlink(it->file->m_target.c_str());
                }
            }
            forget_kept();
            throw FileWriteError(file->m_path +
                                 ": cannot replace the output file: " + system_error_text(error));
        }
        file->m_committed = true;
        release_slot(file->m_slot);
        file->m_slot = -1;
        replaced.push_back(entry);
    }
    forget_kept();
}

FolderRemovedOnSignal::FolderRemovedOnSignal(const std::string& folder)
    : m_slot(claim_slot(folder, 2))
{
}

FolderRemovedOnSignal::~FolderRemovedOnSignal()
{
    release_slot(m_slot);
}

void write_file_atomically(const std::string& path, std::string_view bytes,
                           WriteProtected write_protected)
{
    AtomicFile file(path, write_protected);
    file.write(bytes);
    file.commit();
}

std::string output_destination(const std::string& path)
{
    std::string followed;
    try {
        followed = follow_links(path);
    } catch (const FileWriteError&) {
        return path;  // a loop of links: writing it fails on its own
    }
    std::error_code error;
    const std::filesystem::path target = std::filesystem::absolute(followed, error);
    if (error) return path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    return error ? target.lexically_normal().string() : resolved.string();
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace tessik
