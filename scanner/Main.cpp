#include "Probehost.h"

#include "hosting/sandbox/SandboxProtocol.h"

#include <cstring>

#if defined(__linux__)
 #include <signal.h>
 #include <sys/prctl.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

JUCE_CREATE_APPLICATION_DEFINE (brantel::Probehost)

namespace
{
/**
    Before anything else of a process that hosts a plug-in for the effect: it dies with the
    effect, and holds nothing the effect's process had open but its own two descriptors.
*/
void becomeHostingProcess (const char* parentProcessId)
{
   #if defined(__linux__)
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);
    // The effect may have gone before the signal was asked for.
    if (::getppid() != std::atoi (parentProcessId))
        std::_Exit (0);

    const auto firstOther = static_cast<unsigned> (brantel::sandbox::sharedMemoryDescriptor + 1);
   #ifdef SYS_close_range
    if (::syscall (SYS_close_range, firstOther, ~0u, 0) == 0)
        return;
   #endif
    for (auto fd = static_cast<int> (firstOther); fd < 1024; ++fd)
        ::close (fd);
   #else
    juce::ignoreUnused (parentProcessId);
   #endif
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc >= 3 && std::strcmp (argv[1], brantel::sandbox::hostingModeArgument) == 0)
        becomeHostingProcess (argv[2]);

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
