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

void restart_with_huge_page_malloc(char** argv)
{
#if defined(__linux__) && defined(__GLIBC__)
    const char* current = std::getenv("GLIBC_TUNABLES");
    const bool had_tunables = current != nullptr;
    const std::string tunables = had_tunables ? current : "";
    if (!ask_for_huge_page_malloc()) {
        return;  // nothing to change: start normally
    }
    execv("/proc/self/exe", argv);
    // The restart failed (no /proc, say): undo the setting so child processes see what we saw.
    if (had_tunables) {
        setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
    } else {
        unsetenv("GLIBC_TUNABLES");
    }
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

}  // namespace tessik
