/*
 * Replaces a file's contents so that a reader opening it finds the old bytes or the complete new
 * ones. The data goes to a randomly named sibling, is synced, and is then renamed over the target.
 * One success flag runs through the steps, and a failure after the sibling is created removes it
 * and leaves the target as it was.
 */
#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace brantel::foundation
{
namespace
{
    bool writeAll (int fd, const char* bytes, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, bytes, size);
            if (written < 0)
            {
                // A signal that arrives before any byte is written is not a failure, so the same
                // range is tried again.
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes += written;
            size -= static_cast<size_t> (written);
        }
        return true;
    }
} // namespace

bool replaceFileAtomically (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory())
        return false;

    // Hidden and without the target's extension, so a folder scan never lists a half-written file.
    const auto temp = folder.getChildFile ("." + target.getFileName() + ".tmp-"
                                           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    const auto tempPath = temp.getFullPathName();

    const auto fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    auto ok = writeAll (fd, static_cast<const char*> (data), size);
    ok = ok && ::fsync (fd) == 0;
    // close() stands first so that the descriptor is released even when writing or syncing has
    // failed.
    ok = (::close (fd) == 0) && ok;
    ok = ok && std::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
        ::unlink (tempPath.toRawUTF8());
    return ok;
}

} // namespace brantel::foundation
