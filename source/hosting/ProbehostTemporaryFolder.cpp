#include "ProbehostTemporaryFolder.h"

#include <cstdlib>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace brantel::hosting
{
namespace
{
    // A folder is named for the sweep only once its process holds the lock on it; until then
    // it is hidden, so that a sweep can never take it for one whose process has ended.
    constexpr const char* prefix = "probehost-";
    constexpr const char* unlockedPrefix = ".probehost-";
} // namespace

ProbehostTemporaryFolder::ProbehostTemporaryFolder()
{
#if ! JUCE_WINDOWS
    removeThoseLeftBehind();

    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto name = base.getChildFile (juce::String (unlockedPrefix) + "XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (name.data()) == nullptr)
        return;

    const juce::File made (name);
    const auto locked = base.getChildFile (prefix + made.getFileName().substring (juce::String (unlockedPrefix).length()));
    lock = ::open (name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0 || ::flock (lock, LOCK_EX | LOCK_NB) != 0 || ::rename (name.c_str(), locked.getFullPathName().toRawUTF8()) != 0)
    {
        if (lock >= 0)
            ::close (lock);
        lock = -1;
        made.deleteRecursively();
        return;
    }
    folder = locked;
#endif
}

ProbehostTemporaryFolder::~ProbehostTemporaryFolder()
{
#if ! JUCE_WINDOWS
    if (lock < 0)
        return;
    folder.deleteRecursively();
    ::close (lock);
#endif
}

void ProbehostTemporaryFolder::removeThoseLeftBehind()
{
#if ! JUCE_WINDOWS
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    for (const auto& entry : juce::RangedDirectoryIterator (base, false, juce::String (prefix) + "*", juce::File::findDirectories))
    {
        const auto path = entry.getFile().getFullPathName();
        const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;

        // Ours alone; the lock is free once the process that held it has ended, however it ended.
        struct stat status {};
        if (::fstat (fd, &status) == 0 && status.st_uid == ::getuid() && ::flock (fd, LOCK_EX | LOCK_NB) == 0)
            entry.getFile().deleteRecursively();
        ::close (fd);
    }
#endif
}

ScopedTemporaryFolder::ScopedTemporaryFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return;
    if (const auto* current = std::getenv ("TMPDIR"))
        previous = current;
    changed = ::setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1) == 0;
}

ScopedTemporaryFolder::~ScopedTemporaryFolder()
{
    if (! changed)
        return;
    if (previous)
        ::setenv ("TMPDIR", previous->c_str(), 1);
    else
        ::unsetenv ("TMPDIR");
}

} // namespace brantel::hosting
