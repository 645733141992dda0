// Output files: a regular file is replaced whole, keeping its mode; a symbolic link keeps
// pointing at the replaced file; a special file is written in place and survives.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/atomic_file.h"
#include "tests/model/model_test_support.h"

namespace tessik {
namespace {

using model_test::read_all;
using model_test::TempFolder;

mode_t mode_of(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode;
}

TEST(AtomicFile, ReplacedFileKeepsItsMode)
{
    TempFolder folder;
    const std::string path = folder.write("out.ngc", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    write_file_atomically(path, "new");
    EXPECT_EQ(read_all(path), "new");
    EXPECT_EQ(mode_of(path) & 07777, 0600u);
}

TEST(AtomicFile, SymbolicLinkIsFollowedAndKept)
{
    TempFolder folder;
    const std::string target = folder.write("target.ngc", "old");
    ASSERT_EQ(::symlink("target.ngc", folder.file("link.ngc").c_str()), 0);
    ASSERT_EQ(::symlink("missing.ngc", folder.file("dangling.ngc").c_str()), 0);
    write_file_atomically(folder.file("link.ngc"), "new");
    write_file_atomically(folder.file("dangling.ngc"), "created");
    EXPECT_TRUE(S_ISLNK(mode_of(folder.file("link.ngc"))));
    EXPECT_EQ(read_all(target), "new");
    EXPECT_TRUE(S_ISLNK(mode_of(folder.file("dangling.ngc"))));
    EXPECT_EQ(read_all(folder.file("missing.ngc")), "created");
}

TEST(AtomicFile, SpecialFileIsWrittenInPlace)
{
    TempFolder folder;
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader on the FIFO, so that opening it for writing does not wait.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    write_file_atomically(fifo, "through");
    char buffer[16] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 7);
    ::close(reader);
    EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
    write_file_atomically("/dev/null", "gone");
    EXPECT_TRUE(S_ISCHR(mode_of("/dev/null")));
    EXPECT_THROW(write_file_atomically(folder.file(""), "x"), FileWriteError);
}

TEST(AtomicFile, NamedDescriptorIsWrittenInPlaceAtItsOffset)
{
    // Each spelling of an open descriptor writes to it where it stands; following the link to
    // the file behind it and renaming a new file over that would lose what came before.
    TempFolder folder;
    const std::string log = folder.write("log.txt", "earlier line\n");
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat before {};
    ASSERT_EQ(::stat(log.c_str(), &before), 0);
    const std::string number = std::to_string(fd);
    std::string expected = "earlier line\n";
    for (const std::string& path : {"/dev/fd/" + number, "/proc/self/fd/" + number,
                                    "/proc/" + std::to_string(::getpid()) + "/fd/" + number}) {
        SCOPED_TRACE(path);
        AtomicFile out(path);
        out.write(path + "\n");
        out.commit();
        expected += path + "\n";
        EXPECT_EQ(read_all(log), expected);
        EXPECT_GE(::fcntl(fd, F_GETFD), 0) << "the caller's descriptor was closed";
    }
    struct stat after {};
    ASSERT_EQ(::stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    ::close(fd);
    EXPECT_THROW(AtomicFile("/dev/fd/" + number), FileWriteError);  // closed now
}

TEST(AtomicFile, UnfinishedOutputLeavesNothing)
{
    TempFolder folder;
    const std::string path = folder.write("keep.txt", "old");
    {
        AtomicFile file(path);
        file.write("half");
    }
    EXPECT_EQ(read_all(path), "old");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.file("")))
        ++files;
    EXPECT_EQ(files, 1u);
}

std::size_t entries_in(const std::string& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

// Two outputs replace their targets together or not at all. The second target becomes a folder
// holding a file after both were prepared, so its rename fails after the first has succeeded:
// the first target must come back as it was, or go again when it did not exist.
TEST(CommitTogether, FailedSecondRenamePutsTheFirstBack)
{
    struct Case {
        const char* name;
        bool first_exists;
    };
    for (const Case& c : {Case{"first existed", true}, Case{"first was new", false}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string first = folder.file("left.ngc");
        if (c.first_exists) {
            folder.write("left.ngc", "old left");
            ASSERT_EQ(::chmod(first.c_str(), 0640), 0);
        }
        const std::string second = folder.file("right.ngc");
        {
            AtomicFile left(first);
            AtomicFile right(second);
            left.write("new left");
            right.write("new right");
            ASSERT_EQ(::mkdir(second.c_str(), 0755), 0);
            folder.write("right.ngc/inside", "x");
            EXPECT_THROW(commit_together({&left, &right}), FileWriteError);
        }
        if (c.first_exists) {
            EXPECT_EQ(read_all(first), "old left");
            EXPECT_EQ(mode_of(first) & 07777, 0640u);
        } else {
            EXPECT_FALSE(std::filesystem::exists(first));
        }
        // Only the targets are left (the second now a folder): no temporary file, no kept copy.
        EXPECT_EQ(entries_in(folder.file("")), c.first_exists ? 2u : 1u);
    }
}

TEST(CommitTogether, BothReplacedWhenBothCan)
{
    TempFolder folder;
    const std::string first = folder.write("a.ngc", "old a");
    const std::string second = folder.file("b.ngc");
    {
        AtomicFile a(first);
        AtomicFile b(second);
        a.write("new a");
        b.write("new b");
        commit_together({&a, &b});
    }
    EXPECT_EQ(read_all(first), "new a");
    EXPECT_EQ(read_all(second), "new b");
    EXPECT_EQ(entries_in(folder.file("")), 2u);
}

TEST(SameFile, ComparesResolvedFiles)
{
    TempFolder folder;
    const std::string path = folder.write("f.ngc", "x");
    ASSERT_EQ(::symlink("f.ngc", folder.file("l.ngc").c_str()), 0);
    ASSERT_EQ(::link(path.c_str(), folder.file("h.ngc").c_str()), 0);
    EXPECT_TRUE(same_file(path, folder.file("./f.ngc")));
    EXPECT_TRUE(same_file(path, folder.file("l.ngc")));
    EXPECT_TRUE(same_file(path, folder.file("h.ngc")));
    EXPECT_FALSE(same_file(path, folder.write("g.ngc", "x")));
    EXPECT_FALSE(same_file(path, folder.file("missing")));
}

}  // namespace
}  // namespace tessik
