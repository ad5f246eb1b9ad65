/*
 * Exercises replaceFileAtomically: it swaps contents completely, keeps the old file when a write
 * fails, and flushes the file before its folder. The binary defines its own fsync, which notes the
 * path behind each descriptor while recording is on and then passes the call to the kernel. The
 * recording flag and list are shared under one mutex, and only the last test switches them on. It
 * relies on Linux's /proc and raw system calls.
 */
#include "foundation/state/AtomicFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// The test binary's fsync notes what each synced descriptor names while a test listens.
std::mutex syncedMutex;
bool recordingSyncs = false;
std::vector<juce::String> syncedPaths;
} // namespace

// C linkage and the library's signature let this definition take the place of the C library's
// fsync in the test binary.
extern "C" int fsync (int fd)
{
    {
        const std::lock_guard<std::mutex> lock (syncedMutex);
        if (recordingSyncs)
        {
            char path[4096] {};
            // The link gives the name the file has at the moment of the sync, so a temporary file
            // still shows its temporary name. readlink adds no terminator, hence the explicit
            // length.
            const auto length = ::readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), path, sizeof (path) - 1);
            syncedPaths.push_back (length > 0 ? juce::String::fromUTF8 (path, static_cast<int> (length)) : juce::String());
        }
    }
    // Calling fsync here would recurse into this function. The lock is already released, so a slow
    // flush does not hold up other threads.
    return static_cast<int> (::syscall (SYS_fsync, fd));
}

namespace brantel::foundation
{
TEST (AtomicFile, ReplacesTheContentsAndLeavesNothingElseBehind)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    // Neither the folder nor "sub" has been created, so the first replacement also has to make the
    // missing parents.
    const auto target = folder.getChildFile ("sub/target.preset");

    const std::string first = "first", second = "the second, longer text";
    ASSERT_TRUE (replaceFileAtomically (target, first.data(), first.size()));
    EXPECT_EQ (target.loadFileAsString().toStdString(), first);
    ASSERT_TRUE (replaceFileAtomically (target, second.data(), second.size()));
    EXPECT_EQ (target.loadFileAsString().toStdString(), second);

    // Hidden entries are listed too, so a temporary file left behind would raise the count.
    const auto entries = target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0], target);
    folder.deleteRecursively();
}

TEST (AtomicFile, AWriteThatFailsHalfwayKeepsTheOldFile)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    const auto target = folder.getChildFile ("keep.preset");
    const std::string old = "the preset the user made yesterday";
    ASSERT_TRUE (replaceFileAtomically (target, old.data(), old.size()));

    // A file-size limit makes the write fail part-way, as a full disk or a crash would.
    const std::string big (4096, 'x');
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with EFBIG instead.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit drops, so the saved value can be put back without privileges. The 4096
    // bytes do not fit into 1024, so the write breaks off part-way.
    limited.rlim_cur = 1024;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    const auto ok = replaceFileAtomically (target, big.data(), big.size());

    // The limit holds for the whole process, so it is lifted before any expectation can write
    // output.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (ok);
    EXPECT_EQ (ok.getErrorMessage(), juce::String (std::strerror (EFBIG))); // the reason, in the system's words
    EXPECT_EQ (target.loadFileAsString().toStdString(), old);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    folder.deleteRecursively();
}

// The rename changes the folder, not the file. Flushing the folder first could make a name durable
// whose bytes are not yet on disk.
TEST (AtomicFile, TheFolderReachesTheDiskAfterTheFile)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("synced.preset");

    {
        const std::lock_guard<std::mutex> lock (syncedMutex);
        syncedPaths.clear();
        recordingSyncs = true;
    }
    const std::string text = "contents";
    const auto result = replaceFileAtomically (target, text.data(), text.size());
    std::vector<juce::String> synced;
    {
        const std::lock_guard<std::mutex> lock (syncedMutex);
        recordingSyncs = false;
        synced = syncedPaths;
    }

    ASSERT_TRUE (result.wasOk());
    // First the hidden file with the bytes, then the folder that holds the renamed entry.
    ASSERT_EQ (synced.size(), 2u);
    EXPECT_EQ (juce::File (synced[0]).getParentDirectory(), folder);
    EXPECT_TRUE (juce::File (synced[0]).getFileName().startsWith (".synced.preset.tmp-"));
    EXPECT_EQ (juce::File (synced[1]), folder);
    folder.deleteRecursively();
}

} // namespace brantel::foundation
