#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <optional>

/**
    What the effect and the child process that hosts a plug-in for it (Probehost in its hosting
    mode) share.

    Audio crosses in a block of shared memory made for the instance: the parent writes a block's
    input and play head, moves the request counter on and wakes the child through a futex on it;
    the child processes the block in place, moves the done counter to the same number and wakes
    the parent. Nothing else is exchanged on the audio thread.

    Everything else (create, prepare, release, state, the editor, what the plug-in reports)
    goes over a stream socket as frames: a 32-bit length of what follows, the message kind, a
    request number that a reply repeats (0 for a notice), then the payload, all little-endian.
*/
namespace brantel::sandbox
{
/** The first argument of Probehost in its hosting mode; the socket is descriptor 3, the shared memory 4. */
inline constexpr const char* hostingModeArgument = "--cinderholdhost";
inline constexpr int socketDescriptor = 3;
inline constexpr int sharedMemoryDescriptor = 4;

/** The main buses carry our two channels at most; longer blocks are processed in pieces of this size. */
inline constexpr int maxChannels = 2;
inline constexpr int maxBlockSize = 8192;

/** Parameter changes a block carries to the child at most; the rest follow in later blocks. */
inline constexpr int maxParameterChangesPerBlock = 64;

/**
    Each side's heartbeat; the other gives up after hearing none for the silence below. A child
    that misses blocks for the same time is ended too. Code under a sanitizer runs several times
    slower, and is given that much more time.
*/
#if CINDERHOLD_SANITIZED
inline constexpr int sanitizerSlowdown = 10;
#else
inline constexpr int sanitizerSlowdown = 1;
#endif
inline constexpr int heartbeatIntervalMs = 100;
inline constexpr int childSilenceLimitMs = 1000 * sanitizerSlowdown;
inline constexpr int parentSilenceLimitMs = 5000 * sanitizerSlowdown;

/** The play head a block is told, as plain values. */
struct PlayHeadSnapshot
{
    enum Flags : uint32_t
    {
        hasTimeInSamples = 1 << 0,
        hasTimeInSeconds = 1 << 1,
        hasBpm = 1 << 2,
        hasTimeSignature = 1 << 3,
        hasPpqPosition = 1 << 4,
        hasPpqPositionOfLastBarStart = 1 << 5,
        hasLoopPoints = 1 << 6,
        hasBarCount = 1 << 7,
        hasHostTimeNs = 1 << 8,
        isPlaying = 1 << 9,
        isRecording = 1 << 10,
        isLooping = 1 << 11,
        present = 1 << 12, // the host gave a position at all
    };

    uint32_t flags;
    int32_t timeSigNumerator, timeSigDenominator;
    int64_t timeInSamples, barCount;
    uint64_t hostTimeNs;
    double timeInSeconds, bpm, ppqPosition, ppqPositionOfLastBarStart, ppqLoopStart, ppqLoopEnd;

    static PlayHeadSnapshot from (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;
    juce::Optional<juce::AudioPlayHead::PositionInfo> toPosition() const noexcept;
};

/** The block of shared memory, one per hosted instance. Both sides map it at a page boundary. */
struct SharedBlock
{
    enum Flags : uint32_t
    {
        resetFirst = 1 << 0, // reset the plug-in before this block
    };

    // Each counter on a line of its own, so that one side's writes do not slow the other's reads.
    // Each side says when it sleeps on the other's counter, so that a wake is sent only then.
    alignas (64) std::atomic<uint32_t> request;
    std::atomic<uint32_t> childSleeping;
    alignas (64) std::atomic<uint32_t> done;
    std::atomic<uint32_t> parentWaiting;
    alignas (64) std::atomic<uint32_t> childBeat;
    std::atomic<uint32_t> parentBeat;
    // Set by the parent when the child is gone, so that nothing waits for it any more.
    std::atomic<uint32_t> childGone;
    // The scheduling the parent's audio thread runs at, for the child's to take: a policy and a
    // priority, packed as policy << 16 | priority, and the number of the last change.
    std::atomic<uint32_t> audioScheduling;
    std::atomic<uint32_t> audioSchedulingChange;

    // Written by the parent before the request, read by the child after it.
    alignas (64) int32_t numSamples;
    uint32_t flags;
    PlayHeadSnapshot playHead;

    // Parameter values the host set since the last block, applied before it. A change that
    // also goes over the socket carries the same version; the child applies only newer ones.
    struct ParameterChange
    {
        uint32_t index;
        uint32_t version;
        float value;
    };
    // The processor the parent's audio thread is on: the child's runs there too, so that handing
    // a block over is a switch between two threads rather than a wake-up of another processor.
    int32_t parentCpu;
    int32_t numParameterChanges;
    // When the parent asked for the block (the steady clock's nanoseconds, the same clock in
    // both processes), so that the child knows how long it waited to run.
    int64_t requestedAtNs;
    ParameterChange parameterChanges[maxParameterChangesPerBlock];

    // Written by the child before done: the latency it reports after the block.
    int32_t latency;

    alignas (64) float audio[maxChannels][maxBlockSize];
};

static_assert (std::atomic<uint32_t>::is_always_lock_free, "the counters are shared between processes");
static_assert (std::is_trivially_destructible_v<SharedBlock>);

/** A mapping of a SharedBlock; unmapped when it goes. */
class SharedMemory
{
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory (SharedMemory&& other) noexcept;
    SharedMemory& operator= (SharedMemory&& other) noexcept;

    /** A new block in an anonymous memory file (close-on-exec), zeroed, with its descriptor. */
    static std::optional<SharedMemory> create();

    /** Maps the block that this descriptor holds; takes the descriptor over. */
    static std::optional<SharedMemory> map (int descriptor);

    SharedBlock* get() const noexcept { return block; }
    SharedBlock* operator->() const noexcept { return block; }
    int getDescriptor() const noexcept { return descriptor; }

    /** Lets go of the descriptor once the other side holds its own copy; the mapping stays. */
    void closeDescriptor() noexcept;

private:
    SharedBlock* block = nullptr;
    int descriptor = -1;
};

/**
    Futex operations on a counter of the shared block; shared between processes, so not the
    private kind. wait returns when the counter no longer holds expected, when woken, or after
    the time-out (a negative one waits without end); wake wakes every waiter.
*/
void wait (std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNs) noexcept;
void wake (std::atomic<uint32_t>& word) noexcept;

/** The kinds of frame on the socket. */
enum class Message : uint32_t
{
    // Parent to child; each is answered with a reply of the same kind and number.
    create = 1,   // description XML, rate, block size, non-realtime → ok, error or the plug-in's buses and latency
    prepare,      // rate, block size → latency
    release,      // →
    setState,     // the plug-in's state → its parameters' values
    getState,     // → the plug-in's state
    setNonRealtime, // flag →
    openEditor,   // whether in a window of its own → ok, width, height, its X window (0: none)
    closeEditor,  // →
    setParameters, // (index, version, value) for each; sent as a notice (no reply)
    parameterText, // index, value, whether it is the current one → the plug-in's text for it

    // Child to parent, unasked (request number 0).
    latencyChanged = 100, // samples
    stateChanged,         // the user or the plug-in changed its state beyond its parameters
    editorResized,        // width, height
    parameterValues,      // by the user (1) or not (0), then parameters' values
};

struct Frame
{
    Message kind {};
    uint32_t id = 0;
    juce::MemoryBlock payload;
};

/** Sends a whole frame; false when the other side is gone. Never raises SIGPIPE. */
bool send (int socket, const Frame& frame);

/** Collects the bytes that arrive on a socket into frames. */
class FrameReader
{
public:
    /** Reads what is there without blocking; false when the other side has gone or sent garbage. */
    bool readFrom (int socket);

    /** The next complete frame, if one has arrived. */
    std::optional<Frame> next();

    /** A frame larger than this is taken for a broken stream. */
    static constexpr uint32_t maximumFrameBytes = 512u * 1024u * 1024u;

private:
    juce::MemoryBlock pending;
    size_t used = 0;
};

/**
    Parameters' values travel as a count, then index, normalised value and the plug-in's text
    for it, for each. The create reply carries all of them after the plug-in's description
    (name, label, default value, number of steps and flags before its value).
*/

/** Payload helpers: little-endian integers and doubles, strings as UTF-8 with a length, blocks with a length. */
struct PayloadWriter
{
    juce::MemoryOutputStream stream;
    PayloadWriter& integer (int64_t value);
    PayloadWriter& number (double value);
    PayloadWriter& text (const juce::String& value);
    PayloadWriter& bytes (const juce::MemoryBlock& value);
    juce::MemoryBlock take() { return stream.getMemoryBlock(); }
};

struct PayloadReader
{
    explicit PayloadReader (const juce::MemoryBlock& block) : stream (block, false) {}
    juce::MemoryInputStream stream;
    bool failed = false;
    int64_t integer();
    double number();
    juce::String text();
    juce::MemoryBlock bytes();
};

} // namespace brantel::sandbox
