#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes += written;
            size -= static_cast<size_t> (written);
        }
        return true;
    }

    juce::String systemError (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }
} // namespace

juce::Result replaceFileAtomically (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
    {
        if (const auto created = folder.createDirectory(); created.failed())
            return juce::Result::fail (created.getErrorMessage());
    }

    // Hidden and without the target's extension, so a folder scan never lists a half-written file.
    const auto temp = folder.getChildFile ("." + target.getFileName() + ".tmp-"
                                           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    const auto tempPath = temp.getFullPathName();

    const auto fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return juce::Result::fail (systemError (errno));

    // The first error is the one that says why.
    int error = 0;
    if (! writeAll (fd, static_cast<const char*> (data), size))
        error = errno;
    if (error == 0 && ::fsync (fd) != 0)
        error = errno;
    if (::close (fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        error = errno;

    if (error != 0)
    {
        ::unlink (tempPath.toRawUTF8());
        return juce::Result::fail (systemError (error));
    }

    // The rename is an entry of the folder: until the folder reaches the disk, a crash may
    // bring the old file back. Some file systems cannot sync a folder; the file is in place
    // either way, so that is no failure.
    if (const auto folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0)
    {
        ::fsync (folderFd);
        ::close (folderFd);
    }
    return juce::Result::ok();
}

} // namespace brantel::foundation
