#include "view/core/process_memory.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessik {

bool ask_for_huge_page_malloc()
{
#if defined(__linux__) && defined(__GLIBC__)
    static constexpr std::string_view kSetting = "glibc.malloc.hugetlb";
    const char* current = std::getenv("GLIBC_TUNABLES");
    const std::string tunables = current != nullptr ? current : "";
    if (tunables.find(kSetting) != std::string::npos) {
        return false;  // already set, by us or by the user
    }
    // hugetlb=1 makes malloc advise transparent huge pages for its large blocks.
    const std::string updated = tunables.empty() ? std::string(kSetting) + "=1"
                                                 : tunables + ":" + std::string(kSetting) + "=1";
    return setenv("GLIBC_TUNABLES", updated.c_str(), 1) == 0;
#else
    return false;
#endif
}

namespace {

// Set across the restart: what GLIBC_TUNABLES was before it, "" when it was unset and "=VALUE"
// when it held VALUE, so the restarted program can put it back.
constexpr const char* kTunablesBefore = "TESSIK_TUNABLES_BEFORE_RESTART";

void put_tunables_back(const std::string& before)
{
    if (before.empty()) {
        unsetenv("GLIBC_TUNABLES");
    } else {
        setenv("GLIBC_TUNABLES", before.c_str() + 1, 1);
    }
}

// The running program's own file, so that a restart keeps its name (a restart through
// /proc/self/exe shows as "exe" in ps and pgrep); "" when it cannot be read.
std::string own_program_file()
{
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    buffer.resize(std::size_t(length));
    return buffer;
}

}  // namespace

void restart_with_huge_page_malloc(char** argv)
{
#if defined(__linux__) && defined(__GLIBC__)
    if (const char* before = std::getenv(kTunablesBefore)) {
        // Restarted: the C library has read the setting at this start. The environment goes
        // back to what the program was given, so the programs it starts see only that.
        const std::string value = before;
        unsetenv(kTunablesBefore);
        put_tunables_back(value);
        return;
    }
    const char* current = std::getenv("GLIBC_TUNABLES");
    const std::string before = current != nullptr ? "=" + std::string(current) : std::string();
    if (!ask_for_huge_page_malloc()) {
        return;  // nothing to change: start normally
    }
    setenv(kTunablesBefore, before.c_str(), 1);
    const std::string self = own_program_file();
    if (!self.empty()) execv(self.c_str(), argv);
    execv("/proc/self/exe", argv);  // the file is gone (replaced while running): the old copy
    // The restart failed (no /proc, say): undo the setting so child processes see what we saw.
    unsetenv(kTunablesBefore);
    put_tunables_back(before);
#else
    (void)argv;
#endif
}

void keep_freed_memory()
{
#if defined(__GLIBC__)
    // Setting either value turns off the C library's own adjustment of both.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}

void return_freed_memory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace tessik
