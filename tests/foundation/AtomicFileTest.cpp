/*
 * Exercises atomic file replacement on a real temporary folder, once where the writes succeed and
 * once where the system cuts a write short. Both tests then compare the target's text and count
 * the folder's entries, so a leftover working file would show up as a second entry.
 */
#include "foundation/AtomicFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace brantel::foundation
{
TEST (AtomicFile, ReplacesTheContentsAndLeavesNothingElseBehind)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    // Neither the folder nor "sub" exists yet, so the first replacement also has to create the
    // missing parents.
    const auto target = folder.getChildFile ("sub/target.preset");

    const std::string first = "first", second = "the second, longer text";
    ASSERT_TRUE (replaceFileAtomically (target, first.data(), first.size()));
    EXPECT_EQ (target.loadFileAsString().toStdString(), first);
    ASSERT_TRUE (replaceFileAtomically (target, second.data(), second.size()));
    EXPECT_EQ (target.loadFileAsString().toStdString(), second);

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
    // Going past the limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
    // write return an error instead.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit drops, so it can be raised again without privileges. The 4096 bytes
    // cannot fit in 1024.
    limited.rlim_cur = 1024;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    const auto ok = replaceFileAtomically (target, big.data(), big.size());

    // The limit covers the whole process, so it is lifted before the checks below report or touch
    // files.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (ok);
    EXPECT_EQ (target.loadFileAsString().toStdString(), old);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    folder.deleteRecursively();
}

} // namespace brantel::foundation
