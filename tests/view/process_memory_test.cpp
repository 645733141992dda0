// The huge-page setting handed to the C library of the programs that draw.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "view/core/process_memory.h"

namespace {

// Sets GLIBC_TUNABLES for one test and puts the old value back afterwards.
class Tunables {
  public:
    explicit Tunables(const char* value)
    {
        if (const char* old = std::getenv("GLIBC_TUNABLES")) m_old = old;
        if (value != nullptr) {
            setenv("GLIBC_TUNABLES", value, 1);
        } else {
            unsetenv("GLIBC_TUNABLES");
        }
    }
    ~Tunables()
    {
        if (m_old) {
            setenv("GLIBC_TUNABLES", m_old->c_str(), 1);
        } else {
            unsetenv("GLIBC_TUNABLES");
        }
    }
    static std::string now()
    {
        const char* value = std::getenv("GLIBC_TUNABLES");
        return value != nullptr ? value : "<unset>";
    }

  private:
    std::optional<std::string> m_old;
};

TEST(ProcessMemory, AsksForHugePagesOnceKeepingOtherSettings)
{
#if defined(__linux__) && defined(__GLIBC__)
    struct Row {
        const char* before;
        bool changed;
        const char* after;
    } rows[] = {
        {nullptr, true, "glibc.malloc.hugetlb=1"},
        {"", true, "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", true, "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        // The user's own choice stays, whatever it is.
        {"glibc.malloc.hugetlb=0", false, "glibc.malloc.hugetlb=0"},
        {"glibc.malloc.hugetlb=1", false, "glibc.malloc.hugetlb=1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before != nullptr ? row.before : "<unset>");
        const Tunables scope(row.before);
        EXPECT_EQ(tessik::ask_for_huge_page_malloc(), row.changed);
        EXPECT_EQ(Tunables::now(), row.after);
        // Asking again changes nothing.
        EXPECT_FALSE(tessik::ask_for_huge_page_malloc());
        EXPECT_EQ(Tunables::now(), row.after);
    }
#else
    GTEST_SKIP() << "only the GNU C library on Linux takes the setting";
#endif
}

// In the restarted copy the environment is put back as the program was given it, so programs it
// starts do not inherit the setting; the mark of the restart goes too, and there is no second
// restart.
TEST(ProcessMemory, RestartedCopyPutsTheEnvironmentBack)
{
#if defined(__linux__) && defined(__GLIBC__)
    struct Row {
        const char* mark;  // what the restart recorded
        const char* after;
    } rows[] = {
        {"", "<unset>"},
        {"=", ""},
        {"=glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mark);
        const Tunables scope("glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1");
        setenv("TESSIK_TUNABLES_BEFORE_RESTART", row.mark, 1);
        char program[] = "never-started";
        char* argv[] = {program, nullptr};
        tessik::restart_with_huge_page_malloc(argv);  // returns: no exec in the restarted copy
        EXPECT_EQ(Tunables::now(), row.after);
        EXPECT_EQ(std::getenv("TESSIK_TUNABLES_BEFORE_RESTART"), nullptr);
    }
#else
    GTEST_SKIP() << "only the GNU C library on Linux takes the setting";
#endif
}

}  // namespace
