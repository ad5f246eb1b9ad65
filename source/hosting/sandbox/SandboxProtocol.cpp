/*
 * Carries data between the two processes: it maps the shared block, sleeps and wakes on its
 * counters, and turns messages into bytes on a socket and back. On the way out, a PayloadWriter
 * builds a payload and send puts a 12-byte header before it. On the way in, readFrom gathers
 * whatever has arrived, next cuts one frame at a time from it, and a PayloadReader takes the
 * fields out in the order they were written. The payloads carry no field types, so both ends must
 * agree on that order.
 */
#include "SandboxProtocol.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <ctime>
 #include <linux/futex.h>
 #include <sys/mman.h>
 #include <sys/socket.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace brantel::sandbox
{
// Each optional field sets its own bit next to its value, so a real zero can be told from a
// missing value. A playing host that gives only a tempo yields present, hasBpm and isPlaying: 4096
// + 4 + 512 = 4612.
PlayHeadSnapshot PlayHeadSnapshot::from (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    PlayHeadSnapshot s {};
    if (! position.hasValue())
        return s;

    // Set even if no field follows, so that a position with nothing in it does not come back as no
    // position.
    s.flags = present;
    const auto& p = *position;
    if (const auto v = p.getTimeInSamples()) { s.flags |= hasTimeInSamples; s.timeInSamples = *v; }
    if (const auto v = p.getTimeInSeconds()) { s.flags |= hasTimeInSeconds; s.timeInSeconds = *v; }
    if (const auto v = p.getBpm()) { s.flags |= hasBpm; s.bpm = *v; }
    if (const auto v = p.getTimeSignature()) { s.flags |= hasTimeSignature; s.timeSigNumerator = v->numerator; s.timeSigDenominator = v->denominator; }
    if (const auto v = p.getPpqPosition()) { s.flags |= hasPpqPosition; s.ppqPosition = *v; }
    if (const auto v = p.getPpqPositionOfLastBarStart()) { s.flags |= hasPpqPositionOfLastBarStart; s.ppqPositionOfLastBarStart = *v; }
    if (const auto v = p.getLoopPoints()) { s.flags |= hasLoopPoints; s.ppqLoopStart = v->ppqStart; s.ppqLoopEnd = v->ppqEnd; }
    if (const auto v = p.getBarCount()) { s.flags |= hasBarCount; s.barCount = *v; }
    if (const auto v = p.getHostTimeNs()) { s.flags |= hasHostTimeNs; s.hostTimeNs = *v; }
    if (p.getIsPlaying()) s.flags |= isPlaying;
    if (p.getIsRecording()) s.flags |= isRecording;
    if (p.getIsLooping()) s.flags |= isLooping;
    return s;
}

// The inverse of from: a value whose bit is clear is left unset in the result, not passed on as
// zero.
juce::Optional<juce::AudioPlayHead::PositionInfo> PlayHeadSnapshot::toPosition() const noexcept
{
    if ((flags & present) == 0)
        return {};

    juce::AudioPlayHead::PositionInfo p;
    if (flags & hasTimeInSamples) p.setTimeInSamples (timeInSamples);
    if (flags & hasTimeInSeconds) p.setTimeInSeconds (timeInSeconds);
    if (flags & hasBpm) p.setBpm (bpm);
    if (flags & hasTimeSignature) p.setTimeSignature (juce::AudioPlayHead::TimeSignature { timeSigNumerator, timeSigDenominator });
    if (flags & hasPpqPosition) p.setPpqPosition (ppqPosition);
    if (flags & hasPpqPositionOfLastBarStart) p.setPpqPositionOfLastBarStart (ppqPositionOfLastBarStart);
    if (flags & hasLoopPoints) p.setLoopPoints (juce::AudioPlayHead::LoopPoints { ppqLoopStart, ppqLoopEnd });
    if (flags & hasBarCount) p.setBarCount (barCount);
    if (flags & hasHostTimeNs) p.setHostTimeNs (hostTimeNs);
    p.setIsPlaying ((flags & isPlaying) != 0);
    p.setIsRecording ((flags & isRecording) != 0);
    p.setIsLooping ((flags & isLooping) != 0);
    return p;
}

#if JUCE_LINUX || JUCE_BSD

SharedMemory::~SharedMemory()
{
    if (block != nullptr)
        ::munmap (block, sizeof (SharedBlock));
    closeDescriptor();
}

// The source is left with a null block and descriptor -1, so its destructor neither unmaps nor
// closes what has moved here. Returning an optional from map relies on this.
SharedMemory::SharedMemory (SharedMemory&& other) noexcept
    : block (std::exchange (other.block, nullptr)),
      descriptor (std::exchange (other.descriptor, -1))
{
}

SharedMemory& SharedMemory::operator= (SharedMemory&& other) noexcept
{
    if (this != &other)
    {
        this->~SharedMemory();
        block = std::exchange (other.block, nullptr);
        descriptor = std::exchange (other.descriptor, -1);
    }
    return *this;
}

std::optional<SharedMemory> SharedMemory::create()
{
    // An anonymous memory file: nothing with a name is left behind after any exit.
    const auto fd = static_cast<int> (::syscall (SYS_memfd_create, "cinderhold-hosted-audio", MFD_CLOEXEC));
    if (fd < 0)
        return {};

    if (::ftruncate (fd, static_cast<off_t> (sizeof (SharedBlock))) != 0)
    {
        ::close (fd);
        return {};
    }

    // map owns the descriptor from here on and closes it if it fails, so there must be no second
    // close here. The block is constructed only on this path; a side that merely maps an existing
    // one must not reset counters already in use.
    auto memory = map (fd);
    if (memory)
        new (memory->block) SharedBlock {};
    return memory;
}

// Takes ownership whether it succeeds or not: the descriptor ends up in the returned object or is
// closed. MAP_SHARED is what makes one process's writes visible to the other.
std::optional<SharedMemory> SharedMemory::map (int fd)
{
    auto* address = ::mmap (nullptr, sizeof (SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED)
    {
        ::close (fd);
        return {};
    }

    SharedMemory memory;
    memory.block = static_cast<SharedBlock*> (address);
    memory.descriptor = fd;
    return memory;
}

void SharedMemory::closeDescriptor() noexcept
{
    if (descriptor >= 0)
        ::close (descriptor);
    // Marks it as closed, so that the destructor or a second call does not close a number the
    // system may have given to another file since.
    descriptor = -1;
}

// The kernel compares the word with expected as it goes to sleep, so a change made just before the
// call is not slept through. It can also return early, on a signal for instance, and the result is
// dropped, so callers must look at the word again.
void wait (std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNs) noexcept
{
    timespec timeout {};
    timespec* timeoutPointer = nullptr;
    if (timeoutNs >= 0)
    {
        // The time-out is relative and split into seconds and the rest: 1500000000 ns becomes 1 s
        // and 500000000 ns. Zero gives up at once, while a negative value leaves the pointer null.
        timeout.tv_sec = static_cast<time_t> (timeoutNs / 1000000000);
        timeout.tv_nsec = static_cast<long> (timeoutNs % 1000000000);
        timeoutPointer = &timeout;
    }
    ::syscall (SYS_futex, reinterpret_cast<uint32_t*> (&word), FUTEX_WAIT, expected, timeoutPointer, nullptr, 0);
}

void wake (std::atomic<uint32_t>& word) noexcept
{
    ::syscall (SYS_futex, reinterpret_cast<uint32_t*> (&word), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

// Blocks until the whole frame is handed over. A large frame may take several calls, so threads
// that share a socket must take turns or their bytes would mix.
bool send (int socket, const Frame& frame)
{
    juce::MemoryOutputStream out;
    // Counts the kind, the id and the payload but not itself: 5 bytes of payload give a length of
    // 13 and 17 bytes on the wire.
    const auto length = static_cast<uint32_t> (8 + frame.payload.getSize());
    out.writeInt (static_cast<int> (length));
    out.writeInt (static_cast<int> (frame.kind));
    out.writeInt (static_cast<int> (frame.id));
    out.write (frame.payload.getData(), frame.payload.getSize());

    auto* data = static_cast<const char*> (out.getData());
    auto left = out.getDataSize();
    while (left > 0)
    {
        const auto sent = ::send (socket, data, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        left -= static_cast<size_t> (sent);
    }
    return true;
}

// Loops until the socket is empty, which shows as EAGAIN and counts as success. Bytes that came
// before the other side closed stay in pending, so next can still return their frames after a
// false here.
bool FrameReader::readFrom (int socket)
{
    char buffer[65536];
    for (;;)
    {
        const auto received = ::recv (socket, buffer, sizeof (buffer), MSG_DONTWAIT);
        if (received > 0)
        {
            pending.append (buffer, static_cast<size_t> (received));
            continue;
        }
        if (received == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

#else

// Other platforms host in process; these are never reached there.
SharedMemory::~SharedMemory() = default;
SharedMemory::SharedMemory (SharedMemory&&) noexcept = default;
SharedMemory& SharedMemory::operator= (SharedMemory&&) noexcept = default;
std::optional<SharedMemory> SharedMemory::create() { return {}; }
std::optional<SharedMemory> SharedMemory::map (int) { return {}; }
void SharedMemory::closeDescriptor() noexcept {}
void wait (std::atomic<uint32_t>&, uint32_t, int64_t) noexcept {}
void wake (std::atomic<uint32_t>&) noexcept {}
bool send (int, const Frame&) { return false; }
bool FrameReader::readFrom (int) { return false; }

#endif

// Call it repeatedly after a read, since one read can bring several frames. An incomplete frame
// stays in pending until the rest arrives.
std::optional<Frame> FrameReader::next()
{
    const auto available = pending.getSize() - used;
    if (available < 12)
        return {};

    const auto* bytes = static_cast<const uint8_t*> (pending.getData()) + used;
    const auto length = juce::ByteOrder::littleEndianInt (bytes);
    // The length must cover at least the kind and id, which also keeps length - 8 below from
    // wrapping round.
    if (length < 8 || length > maximumFrameBytes || available < 4 + static_cast<size_t> (length))
        return {};

    Frame frame;
    frame.kind = static_cast<Message> (juce::ByteOrder::littleEndianInt (bytes + 4));
    frame.id = juce::ByteOrder::littleEndianInt (bytes + 8);
    frame.payload.append (bytes + 12, length - 8);
    // Moves past the length field and what it counts: 17 bytes for a length of 13. The payload was
    // copied above, so removing the section below cannot disturb it.
    used += 4 + length;

    // What has been read is dropped once in a while, not at every frame.
    if (used > 1 << 20 || used == pending.getSize())
    {
        pending.removeSection (0, used);
        used = 0;
    }
    return frame;
}

PayloadWriter& PayloadWriter::integer (int64_t value)
{
    stream.writeInt64 (value);
    return *this;
}

PayloadWriter& PayloadWriter::number (double value)
{
    stream.writeDouble (value);
    return *this;
}

PayloadWriter& PayloadWriter::text (const juce::String& value)
{
    const auto utf8 = value.toUTF8();
    // sizeInBytes includes the terminating zero, which is not sent: "abc" goes out as the length 3
    // and three bytes, 11 in all.
    const auto size = utf8.sizeInBytes() - 1;
    stream.writeInt64 (static_cast<int64_t> (size));
    stream.write (utf8.getAddress(), size);
    return *this;
}

PayloadWriter& PayloadWriter::bytes (const juce::MemoryBlock& value)
{
    stream.writeInt64 (static_cast<int64_t> (value.getSize()));
    stream.write (value.getData(), value.getSize());
    return *this;
}

// A short read sets failed and returns zero. The flag is never cleared here, so a caller can read
// several fields and check it once at the end.
int64_t PayloadReader::integer()
{
    if (stream.getNumBytesRemaining() < 8)
    {
        failed = true;
        return 0;
    }
    return stream.readInt64();
}

double PayloadReader::number()
{
    if (stream.getNumBytesRemaining() < 8)
    {
        failed = true;
        return 0.0;
    }
    return stream.readDouble();
}

juce::String PayloadReader::text()
{
    const auto size = integer();
    // The length comes from the other process, so it is checked against the bytes that remain
    // before anything is read or allocated for it.
    if (failed || size < 0 || size > stream.getNumBytesRemaining())
    {
        failed = true;
        return {};
    }
    juce::MemoryBlock block;
    stream.readIntoMemoryBlock (block, static_cast<ssize_t> (size));
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), static_cast<int> (block.getSize()));
}

juce::MemoryBlock PayloadReader::bytes()
{
    const auto size = integer();
    juce::MemoryBlock block;
    if (failed || size < 0 || size > stream.getNumBytesRemaining())
    {
        failed = true;
        return block;
    }
    stream.readIntoMemoryBlock (block, static_cast<ssize_t> (size));
    return block;
}

} // namespace brantel::sandbox
