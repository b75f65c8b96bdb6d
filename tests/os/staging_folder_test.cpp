/*
 * Stages files in os::StagingFolder directories and checks their privacy, their refusal to replace
 * a name, and their removal, be it by scope, by call or by a signal that ends the program. The
 * signal case runs in a child process, which reports its folder through a pipe and is then killed
 * while the parent looks on. The file time functions are tested here as well, one of them on a
 * staged file.
 */
#include "os/staging_folder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/file_io.h"
#include "os/file_times.h"
#include "os/signals.h"
#include "os/temp_files.h"

namespace {

namespace fs = std::filesystem;

// A file `name` in `folder` holding `bytes`.
void stage(os::StagingFolder& folder, const char* name, const char* bytes)
{
    os::StagingFolder::NewFile file = folder.create_file(name, 0644);
    ASSERT_EQ(file.error, 0);
    ASSERT_EQ(os::write_full(file.fd.get(), bytes, std::strlen(bytes)), 0);
    ASSERT_EQ(file.fd.close(), 0);
}

// TMPDIR counts only as an absolute path; unset, empty or relative, it gives way to /tmp.
std::string tmp_dir()
{
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] == '/' ? dir : "/tmp";
}

TEST(StagingFolder, APrivateFolderInTheTemporaryDirectoryGoesWithItsFiles)
{
    std::string path;
    {
        os::StagingFolder folder;
        ASSERT_EQ(folder.make(), 0);
        path = folder.path();
        EXPECT_EQ(path.rfind(tmp_dir() + "/zeb-", 0), 0u) << path;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "no one else reads the files";
        // A space and a leading dash, which a shell command could misread, are taken as plain
        // parts of the name.
        stage(folder, "A Long Name.txt", "a");
        stage(folder, "-dash", "b");
        EXPECT_EQ(os::stat_path((path + "/A Long Name.txt").c_str()).stamp.size, 1u);
        os::StagingFolder back;
        // Given another folder, make() puts the new one inside it, so this one has to go first;
        // being declared later, it would also be destroyed first.
        ASSERT_EQ(back.make(&folder), 0);
        EXPECT_EQ(std::string(back.path()).rfind(path + "/.back-", 0), 0u) << back.path();
        char left[os::kPathBytes];
        EXPECT_EQ(back.remove(left), 0);
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(StagingFolder, AStagedNameIsNeverReplacedAndKeepsItsSourcesPrivacy)
{
    os::StagingFolder folder;
    ASSERT_EQ(folder.make(), 0);
    stage(folder, "same", "first");
    EXPECT_EQ(folder.create_file("same", 0644).error, EEXIST);
    // Still the 5 bytes of "first": the refused creation did not truncate the file.
    EXPECT_EQ(os::stat_path((std::string(folder.path()) + "/same").c_str()).stamp.size, 5u);
    // A fixed mask keeps the result from depending on the environment of the run. It belongs to
    // the process, so it is put back right after the one call.
    const mode_t mask = umask(022);
    os::StagingFolder::NewFile secret = folder.create_file("secret", 0600);
    umask(mask);
    ASSERT_EQ(secret.error, 0);
    EXPECT_EQ(os::stat_file(secret.fd.get()).permissions, 0600u);
    EXPECT_EQ(folder.remove_file("secret"), 0);
    EXPECT_EQ(folder.remove_file("secret"), ENOENT);
}

// A signal that ends the program removes the folders it stages in with
// their files, the folder inside first.
TEST(StagingFolder, AnEndingSignalRemovesTheFoldersAndTheirFiles)
{
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Installed in the child only, which leaves the signal handling of the test program as it
        // was.
        os::install_signal_handlers({});
        // Neither death by a signal nor _exit runs destructors, so folders that are gone
        // afterwards were removed by the handling of the signal.
        static os::StagingFolder folder;
        static os::StagingFolder back;
        if (folder.make() != 0 || back.make(&folder) != 0)
            _exit(2);
        stage(folder, "one", "1");
        stage(folder, "two", "2");
        // Written with a plain open and not through create_file, so removal has to cover files the
        // folder did not create itself.
        const int fd = ::open((std::string(back.path()) + "/read back").c_str(), O_CREAT | O_WRONLY, 0600);
        close(fd);
        // The newline marks the end for the parent. It is sent after the files are made, so a path
        // received means there is something to remove.
        const std::string path = std::string(folder.path()) + "\n";
        if (write(pipe_fds[1], path.data(), path.size()) != static_cast<ssize_t>(path.size()))
            _exit(3);
        pause();
        _exit(0);
    }
    // With this end closed, a child that exits early gives the parent an end of file and an empty
    // path, not an endless wait.
    close(pipe_fds[1]);
    std::string path;
    char c = 0;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n')
        path += c;
    close(pipe_fds[0]);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(fs::exists(path + "/one"));
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have died of SIGTERM itself; an exit with a status, even after cleaning up,
    // would not do.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(fs::exists(path)) << path;
}

TEST(FileTimes, AModificationTimeIsSetToTheNanosecond)
{
    os::StagingFolder folder;
    ASSERT_EQ(folder.make(), 0);
    os::StagingFolder::NewFile file = folder.create_file("timed", 0644);
    ASSERT_EQ(file.error, 0);
    // A time with a full fraction, the epoch itself, one nanosecond more than 365 days before it,
    // and one whose seconds exceed 32 bits. The negative one must split into the lower second and
    // a fraction of 999999999.
    const std::int64_t times[] = {981173106123456789, 0, -86400LL * 365 * 1000000000 - 1, 5680000000000000000};
    for (std::int64_t t : times) {
        ASSERT_EQ(os::set_modification_time(file.fd.get(), t), 0) << t;
        EXPECT_EQ(os::stat_file(file.fd.get()).stamp.mtime_ns, t);
    }
}

TEST(FileTimes, LocalTimeIsTheZonesOwn)
{
    const char* saved = std::getenv("TZ");
    // Kept as a copy, because the setenv calls below may invalidate the pointer.
    const std::string kept = saved != nullptr ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(os::local_time_ns(1980, 1, 1, 0, 0, 0), 315532800LL * 1000000000);
    // EST5 lies five hours behind UTC with no summer time, so the same wall clock is 5 * 3600 =
    // 18000 seconds later.
    setenv("TZ", "EST5", 1);
    tzset();
    EXPECT_EQ(os::local_time_ns(1980, 1, 1, 0, 0, 0), (315532800LL + 5 * 3600) * 1000000000);
    // The seconds of this date, 4354819198, are over the 4294967295 that 32 bits hold.
    EXPECT_EQ(os::local_time_ns(2107, 12, 31, 23, 59, 58), (4354819198LL + 5 * 3600) * 1000000000);
    if (saved != nullptr)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    // The restored zone takes effect for later tests in this process only once it is read again.
    tzset();
}

} // namespace
