#pragma once

#include "SandboxProtocol.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace brantel::sandbox
{
/**
    One child process that hosts a plug-in for us, as the parent sees it: the shared block, the
    socket and a connection thread that reads the child's replies and notices, beats the parent's
    heart and watches the child's.

    The child is started with posix_spawn, with nothing of ours but its socket and its shared
    block open, in a process group of its own. It dies with us (a parent-death signal, and our
    heartbeat). Once it is gone, crashed or ended by us, the shared block says so and nothing
    waits for it any more; it is reaped by its pid, and no signal handler of ours is installed.

    Requests may come from any thread but the audio thread; the callbacks run on the connection
    thread.
*/
class SandboxProcess
{
public:
    enum class Ending
    {
        crashed,           // it died on its own
        stoppedResponding, // we ended it: it missed blocks or its heartbeat for too long
    };

    struct Callbacks
    {
        /** A notice from the child (latency, state changed, editor resized). */
        std::function<void (SandboxProcess&, const Frame&)> notice;
        /** The child is gone (not called when we end it ourselves in the destructor). */
        std::function<void (SandboxProcess&, Ending)> gone;
        /** Once a heartbeat on the connection thread, while the child lives. */
        std::function<void (SandboxProcess&)> beat;
        /** At least every idleIntervalMs on the connection thread, while the child lives. */
        std::function<void (SandboxProcess&)> idle;
    };

    /**
        How often the connection thread passes on what waits to be sent: parameter changes that
        no block took (blocks carry them as they come).
    */
    static constexpr int idleIntervalMs = heartbeatIntervalMs;

    /** Sends a frame that needs no reply. */
    bool notify (Message kind, juce::MemoryBlock payload);

    /** Starts the child; check isRunning(). */
    SandboxProcess (const juce::File& executable, Callbacks callbacks);

    /** Ends the child if it still runs (a moment's grace to quit by itself) and reaps it. */
    ~SandboxProcess();

    bool isRunning() const noexcept { return shared.get() != nullptr && ! shared->childGone.load (std::memory_order_acquire); }
    SharedBlock& getShared() noexcept { return *shared.get(); }
    int getProcessId() const noexcept { return pid.load(); }

    /** Sends a request and waits for its reply, or for the time-out (negative: until the child goes). */
    std::optional<Frame> request (Message kind, juce::MemoryBlock payload, int timeoutMs);

    /**
        Sends a request whose reply (or none, when the child goes first) comes to this callback on
        the connection thread. With a time-out, a child that has not answered by then is ended
        (answerTimedOut() then says so).
    */
    void requestAsync (Message kind, juce::MemoryBlock payload, std::function<void (std::optional<Frame>)> onReply, int timeoutMs = -1);

    /** Whether the child was ended because a request's time-out passed. */
    bool answerTimedOut() const noexcept { return timedOut.load(); }

    /** While supervised, the child is ended once its heartbeat has been silent too long. */
    void setSupervised (bool shouldSupervise) noexcept { supervised.store (shouldSupervise); }

    /** Ends the child as one that stopped responding. Any thread but the audio thread. */
    void end();

private:
    void run();
    void handle (Frame frame);
    void childGone (Ending ending);
    void failPending();
    void killChild();

    Callbacks callbacks;
    SharedMemory shared;
    std::atomic<int> pid { -1 }; // -1 once it has been reaped
    int pidfd = -1;
    int socket = -1;
    // Written to by the connection thread to wake itself (an end asked for, the destructor).
    int wakePipe[2] { -1, -1 };

    std::mutex sendMutex;
    std::mutex pendingMutex;
    std::condition_variable replied;
    uint32_t nextId = 1;
    struct Pending
    {
        std::optional<Frame> reply;
        bool finished = false;
        std::function<void (std::optional<Frame>)> onReply;
        std::optional<std::chrono::steady_clock::time_point> deadline;
    };
    std::map<uint32_t, std::shared_ptr<Pending>> pending;

    std::atomic<bool> supervised { false };
    std::atomic<bool> endRequested { false };
    std::atomic<bool> timedOut { false };
    std::atomic<bool> quitting { false };
    std::thread connection;

    JUCE_DECLARE_NON_COPYABLE (SandboxProcess)
};

} // namespace brantel::sandbox
