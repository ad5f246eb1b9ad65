#include "SandboxProcess.h"

#include "hosting/ProbehostTemporaryFolder.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <poll.h>
 #include <signal.h>
 #include <spawn.h>
 #include <sys/socket.h>
 #include <sys/syscall.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

namespace brantel::sandbox
{
namespace
{
    using Clock = std::chrono::steady_clock;

    // How long the child may take to quit by itself when we let it go.
    constexpr int quitGraceMs = 500;

#if JUCE_LINUX || JUCE_BSD
    /** A copy of a descriptor above the low numbers the child's are moved to, so that moving one never overwrites another. */
    int aboveChildDescriptors (int fd)
    {
        return ::fcntl (fd, F_DUPFD_CLOEXEC, 10);
    }

    int spawnChild (const juce::File& executable, int childSocket, int sharedDescriptor)
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init (&actions);
        ::posix_spawnattr_init (&attributes);

        ::posix_spawn_file_actions_adddup2 (&actions, childSocket, socketDescriptor);
        ::posix_spawn_file_actions_adddup2 (&actions, sharedDescriptor, sharedMemoryDescriptor);

        // Whatever the host blocks or ignores is not the child's business, and a group of its
        // own keeps a terminal's Ctrl+C for the host from reaching it first.
        sigset_t none, all;
        ::sigemptyset (&none);
        ::sigfillset (&all);
        ::posix_spawnattr_setsigmask (&attributes, &none);
        ::posix_spawnattr_setsigdefault (&attributes, &all);
        ::posix_spawnattr_setpgroup (&attributes, 0);
        ::posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

        const auto path = executable.getFullPathName().toStdString();
        const auto parent = std::to_string (::getpid());
        char* argv[] = { const_cast<char*> (path.c_str()), const_cast<char*> (hostingModeArgument), const_cast<char*> (parent.c_str()), nullptr };

        pid_t child = -1;
        const auto result = ::posix_spawn (&child, path.c_str(), &actions, &attributes, argv, environ);
        ::posix_spawn_file_actions_destroy (&actions);
        ::posix_spawnattr_destroy (&attributes);
        return result == 0 ? child : -1;
    }
#endif
} // namespace

SandboxProcess::SandboxProcess (const juce::File& executable, Callbacks c)
    : callbacks (std::move (c))
{
#if JUCE_LINUX || JUCE_BSD
    auto memory = SharedMemory::create();
    if (! memory)
        return;
    shared = std::move (*memory);

    int pair[2];
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    {
        shared->childGone.store (1);
        return;
    }
    socket = pair[0];

    const auto childSocket = aboveChildDescriptors (pair[1]);
    const auto childShared = aboveChildDescriptors (shared.getDescriptor());
    ::close (pair[1]);
    shared.closeDescriptor();

    if (childSocket >= 0 && childShared >= 0)
        pid = spawnChild (executable, childSocket, childShared);
   #ifdef SYS_pidfd_open
    // Signals go through the pidfd where the kernel has them: in a host that lets its children
    // be reaped for it (SIGCHLD ignored), the pid alone could come to name another process.
    if (pid > 0)
        pidfd = static_cast<int> (::syscall (SYS_pidfd_open, pid.load(), 0));
   #endif
    if (childSocket >= 0)
        ::close (childSocket);
    if (childShared >= 0)
        ::close (childShared);

    if (pid <= 0 || ::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        if (pid > 0)
        {
            killChild();
            ::waitpid (pid.load(), nullptr, 0);
            pid = -1;
            hosting::ProbehostTemporaryFolder::removeThoseLeftBehind();
        }
        shared->childGone.store (1);
        return;
    }

    connection = std::thread ([this] { run(); });
#else
    juce::ignoreUnused (executable);
#endif
}

SandboxProcess::~SandboxProcess()
{
#if JUCE_LINUX || JUCE_BSD
    // Never from its own connection thread, which would have to wait for itself.
    jassert (! connection.joinable() || connection.get_id() != std::this_thread::get_id());
    quitting.store (true);
    if (connection.joinable())
    {
        // The child quits when its socket closes; the connection thread gives it a moment.
        ::shutdown (socket, SHUT_WR);
        const char wakeUp = 'q';
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &wakeUp, 1);
        connection.join();
    }

    for (auto fd : { socket, wakePipe[0], wakePipe[1], pidfd })
        if (fd >= 0)
            ::close (fd);
#endif
}

std::optional<Frame> SandboxProcess::request (Message kind, juce::MemoryBlock payload, int timeoutMs)
{
    auto entry = std::make_shared<Pending>();
    uint32_t id = 0;
    {
        // Checked under the lock that the connection thread fails pending requests under, once
        // it has marked the child gone: either this sees it gone, or it is failed with the rest.
        const std::lock_guard<std::mutex> lock (pendingMutex);
        if (! isRunning())
            return {};
        id = nextId++;
        pending[id] = entry;
    }

    {
        const std::lock_guard<std::mutex> lock (sendMutex);
        if (! send (socket, Frame { kind, id, std::move (payload) }))
        {
            const std::lock_guard<std::mutex> pendingLock (pendingMutex);
            pending.erase (id);
            return {};
        }
    }

    std::unique_lock<std::mutex> lock (pendingMutex);
    const auto finished = [&] { return entry->finished; };
    if (timeoutMs < 0)
        replied.wait (lock, finished);
    else if (! replied.wait_for (lock, std::chrono::milliseconds (timeoutMs), finished))
    {
        pending.erase (id);
        return {};
    }
    return std::move (entry->reply);
}

void SandboxProcess::requestAsync (Message kind, juce::MemoryBlock payload, std::function<void (std::optional<Frame>)> onReply, int timeoutMs)
{
    auto entry = std::make_shared<Pending>();
    entry->onReply = std::move (onReply);
    if (timeoutMs >= 0)
        entry->deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    uint32_t id = 0;
    {
        const std::lock_guard<std::mutex> lock (pendingMutex);
        if (! isRunning())
        {
            entry->finished = true;
        }
        else
        {
            id = nextId++;
            pending[id] = entry;
        }
    }

    if (entry->finished)
    {
        entry->onReply (std::nullopt);
        return;
    }

    bool sent = false;
    {
        const std::lock_guard<std::mutex> lock (sendMutex);
        sent = send (socket, Frame { kind, id, std::move (payload) });
    }

    // A failed send means the child is going; the connection thread fails what is pending.
    juce::ignoreUnused (sent);
}

bool SandboxProcess::notify (Message kind, juce::MemoryBlock payload)
{
    if (! isRunning())
        return false;
    const std::lock_guard<std::mutex> lock (sendMutex);
    return send (socket, Frame { kind, 0, std::move (payload) });
}

void SandboxProcess::end()
{
#if JUCE_LINUX || JUCE_BSD
    endRequested.store (true);
    const char wakeUp = 'e';
    if (wakePipe[1] >= 0)
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &wakeUp, 1);
#endif
}

void SandboxProcess::run()
{
#if JUCE_LINUX || JUCE_BSD
    FrameReader reader;
    auto lastChildBeat = shared->childBeat.load();
    auto lastChildBeatTime = Clock::now();
    auto nextBeat = Clock::now();

    for (;;)
    {
        pollfd fds[2] = { { socket, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
        // Rounded up: a poll of no time at all would spin through the last millisecond.
        const auto untilBeat = std::chrono::duration_cast<std::chrono::microseconds> (nextBeat - Clock::now()).count() / 1000 + 1;
        ::poll (fds, 2, static_cast<int> (juce::jlimit<int64_t> (1, idleIntervalMs, untilBeat)));

        if (fds[1].revents != 0)
        {
            char drained[16];
            while (::read (wakePipe[0], drained, sizeof (drained)) > 0) {}
        }

        if (quitting.load())
        {
            // Let it go: a moment to quit by itself, then it is ended.
            const auto deadline = Clock::now() + std::chrono::milliseconds (quitGraceMs);
            while (::waitpid (pid.load(), nullptr, WNOHANG) == 0)
            {
                if (Clock::now() > deadline)
                {
                    killChild();
                    ::waitpid (pid.load(), nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            pid = -1;
            shared->childGone.store (1, std::memory_order_release);
            wake (shared->done);
            failPending();
            hosting::ProbehostTemporaryFolder::removeThoseLeftBehind();
            return;
        }

        if (endRequested.load())
        {
            childGone (Ending::stoppedResponding);
            return;
        }

        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            const auto open = reader.readFrom (socket);
            while (auto frame = reader.next())
                handle (std::move (*frame));
            if (! open)
            {
                childGone (Ending::crashed);
                return;
            }
        }

        if (callbacks.idle)
            callbacks.idle (*this);

        const auto now = Clock::now();
        if (now < nextBeat)
            continue;
        nextBeat = now + std::chrono::milliseconds (heartbeatIntervalMs);

        shared->parentBeat.fetch_add (1, std::memory_order_relaxed);

        auto expired = false;
        {
            const std::lock_guard<std::mutex> lock (pendingMutex);
            for (const auto& [id, entry] : pending)
                expired = expired || (entry->deadline && now > *entry->deadline);
        }
        if (expired)
        {
            timedOut.store (true);
            childGone (Ending::stoppedResponding);
            return;
        }

        if (const auto beat = shared->childBeat.load (std::memory_order_relaxed); beat != lastChildBeat)
        {
            lastChildBeat = beat;
            lastChildBeatTime = now;
        }
        else if (supervised.load() && now - lastChildBeatTime > std::chrono::milliseconds (childSilenceLimitMs))
        {
            childGone (Ending::stoppedResponding);
            return;
        }

        if (callbacks.beat)
            callbacks.beat (*this);
    }
#endif
}

void SandboxProcess::handle (Frame frame)
{
    if (frame.id == 0)
    {
        if (callbacks.notice)
            callbacks.notice (*this, frame);
        return;
    }

    std::shared_ptr<Pending> entry;
    {
        const std::lock_guard<std::mutex> lock (pendingMutex);
        if (const auto it = pending.find (frame.id); it != pending.end())
        {
            entry = it->second;
            pending.erase (it);
        }
    }
    if (entry == nullptr)
        return;

    if (entry->onReply)
    {
        entry->onReply (std::move (frame));
        return;
    }

    {
        const std::lock_guard<std::mutex> lock (pendingMutex);
        entry->reply = std::move (frame);
        entry->finished = true;
    }
    replied.notify_all();
}

void SandboxProcess::childGone (Ending ending)
{
#if JUCE_LINUX || JUCE_BSD
    // Nothing waits for it from here on: a block waiting on it is woken at once.
    shared->childGone.store (1, std::memory_order_release);
    wake (shared->done);

    // Ours alone, by its pid: killing it first makes the wait short whatever it was doing.
    killChild();
    while (::waitpid (pid.load(), nullptr, 0) < 0 && errno == EINTR) {}
    pid = -1;
#endif
    failPending();
    if (callbacks.gone)
        callbacks.gone (*this, ending);

    // What the child kept in its temporary folder, which it had no chance to remove; once the
    // effect knows, which it need not wait for.
    hosting::ProbehostTemporaryFolder::removeThoseLeftBehind();
}

void SandboxProcess::killChild()
{
#if JUCE_LINUX || JUCE_BSD
   #ifdef SYS_pidfd_send_signal
    if (pidfd >= 0)
    {
        ::syscall (SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        return;
    }
   #endif
    ::kill (pid.load(), SIGKILL);
#endif
}

void SandboxProcess::failPending()
{
    std::map<uint32_t, std::shared_ptr<Pending>> failed;
    {
        const std::lock_guard<std::mutex> lock (pendingMutex);
        failed.swap (pending);
        for (auto& [id, entry] : failed)
            if (! entry->onReply)
                entry->finished = true;
    }
    replied.notify_all();

    for (auto& [id, entry] : failed)
        if (entry->onReply)
            entry->onReply (std::nullopt);
}

} // namespace brantel::sandbox
