#include "SandboxedPluginInstance.h"

#include "SandboxedEditor.h"
#include "hosting/PluginFormats.h"

#include <pthread.h>
#include <sched.h>

namespace brantel::sandbox
{
namespace
{
    using Clock = std::chrono::steady_clock;

    // A real-time block may wait this share of its own duration.
    constexpr double realtimeDeadlineShare = 0.5 * sanitizerSlowdown;

    // The most a host ahead of real time is taken to have in hand, in seconds.
    constexpr double maximumTimeInHand = 0.2;

    // A parameter's text for another value than its own is asked for, and not waited for long.
    constexpr int textRequestTimeoutMs = 200;
    constexpr int editorTimeoutMs = 10000;

    // Long enough for a plug-in to be created and to take its settings.
    constexpr int createTimeoutMs = 30000;
    constexpr int controlTimeoutMs = 10000;

    // The input is kept for at least this long, whatever the plug-in's latency.
    constexpr int minimumPassCapacity = 16384;

    juce::AudioChannelSet channelsFor (int count)
    {
        return count == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    }

    int64_t nanosecondsSince (Clock::time_point start) noexcept
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();
    }

    /** Runs on the message thread; a process that cannot post there lets go of what it holds rather than delete it on the wrong thread. */
    template <typename Function>
    void onMessageThread (std::shared_ptr<std::unique_ptr<SandboxProcess>> holder, Function function)
    {
        if (! juce::MessageManager::callAsync ([holder, function]() mutable { function (*holder); }))
            holder->release();
    }
} // namespace

/** How a child's connection thread finds the instance it belongs to, if it still exists. */
struct Link
{
    std::mutex mutex;
    SandboxedPluginInstance* owner = nullptr;

    template <typename Function>
    void withOwner (Function&& function)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (owner != nullptr)
            function (*owner);
    }

    /**
        On the message thread, where the instance is deleted: the instance if it is still there,
        for a call made without the lock, which its listeners (the host's among them) may reach
        from inside locks of their own.
    */
    SandboxedPluginInstance* current()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return owner;
    }
};

/** Reads parameters' values as the child writes them, handing each to the function. */
template <typename Function>
void readValues (PayloadReader& in, Function&& function)
{
    const auto count = in.integer();
    for (int64_t i = 0; i < count && ! in.failed; ++i)
    {
        const auto index = static_cast<int> (in.integer());
        const auto value = static_cast<float> (in.number());
        const auto text = in.text();
        if (! in.failed)
            function (index, value, text);
    }
}

/** What the child says of the plug-in it created. */
struct SandboxedPluginInstance::Started
{
    struct ParameterInfo
    {
        juce::String name, label, text;
        float defaultValue = 0.0f, value = 0.0f;
        int numSteps = 0;
        int flags = 0; // discrete 1, boolean 2, automatable 4, meta 8, orientation inverted 16
    };

    juce::String name;
    int numInputs = 2, numOutputs = 2;
    bool hasEditor = false;
    double tailSeconds = 0.0;
    int latency = 0;
    std::vector<ParameterInfo> parameters;

    static std::optional<Started> read (const Frame& reply, juce::String& error)
    {
        PayloadReader in (reply.payload);
        const auto ok = in.integer() != 0;
        error = in.text();
        if (! ok)
        {
            if (in.failed || error.isEmpty())
                error = "its process could not create it";
            return {};
        }
        Started s;
        s.name = in.text();
        s.numInputs = static_cast<int> (in.integer());
        s.numOutputs = static_cast<int> (in.integer());
        s.hasEditor = in.integer() != 0;
        s.tailSeconds = in.number();
        s.latency = static_cast<int> (in.integer());
        const auto count = in.integer();
        for (int64_t i = 0; i < count && ! in.failed; ++i)
        {
            ParameterInfo p;
            p.name = in.text();
            p.label = in.text();
            p.defaultValue = static_cast<float> (in.number());
            p.numSteps = static_cast<int> (in.integer());
            p.flags = static_cast<int> (in.integer());
            s.parameters.push_back (p);
        }
        readValues (in, [&s] (int index, float value, const juce::String& text)
        {
            if (index >= 0 && index < static_cast<int> (s.parameters.size()))
            {
                s.parameters[static_cast<size_t> (index)].value = value;
                s.parameters[static_cast<size_t> (index)].text = text;
            }
        });
        if (in.failed)
            error = "its process answered with something unreadable";
        if (! ok || in.failed)
            return {};
        if (s.numInputs < 1 || s.numInputs > maxChannels || s.numOutputs < 1 || s.numOutputs > maxChannels)
        {
            error = "its process reported buses we cannot drive";
            return {};
        }
        return s;
    }
};

/**
    A parameter of the plug-in in the child, as the host meets it here: its value is ours at
    once, and reaches the child with the next block or, when no block comes, over the socket.
*/
class SandboxedPluginInstance::Parameter : public juce::AudioPluginInstance::HostedParameter
{
public:
    Parameter (SandboxedPluginInstance& o, int i, const Started::ParameterInfo& info)
        : owner (o), index (i), name (info.name), label (info.label), defaultValue (info.defaultValue), numSteps (info.numSteps),
          flags (info.flags), value (info.value), textValue (info.value), text (info.text)
    {
    }

    float getValue() const override { return value.load (std::memory_order_relaxed); }

    void setValue (float newValue) override
    {
        value.store (newValue, std::memory_order_relaxed);
        version.fetch_add (1, std::memory_order_relaxed);
        changed.store (true, std::memory_order_release);
        owner.parametersChanged.store (true, std::memory_order_release);
    }

    /** The child's own value, unless one of ours is still on its way there, with its text. */
    void setValueFromChild (float newValue, const juce::String& newText)
    {
        if (! changed.load (std::memory_order_acquire))
            value.store (newValue, std::memory_order_relaxed);
        const std::lock_guard<std::mutex> lock (textMutex);
        textValue = newValue;
        text = newText;
    }

    float getDefaultValue() const override { return defaultValue; }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return label; }
    int getNumSteps() const override { return numSteps > 0 ? numSteps : AudioProcessor::getDefaultNumParameterSteps(); }
    bool isDiscrete() const override { return (flags & 1) != 0; }
    bool isBoolean() const override { return (flags & 2) != 0; }
    bool isAutomatable() const override { return (flags & 4) != 0; }
    bool isMetaParameter() const override { return (flags & 8) != 0; }
    bool isOrientationInverted() const override { return (flags & 16) != 0; }
    /** The plug-in's own text: known for the value it last reported, asked for otherwise. */
    juce::String getText (float v, int maximumLength) const override
    {
        {
            const std::lock_guard<std::mutex> lock (textMutex);
            if (v == textValue)
                return text.substring (0, maximumLength);
        }
        return owner.askForText (index, v, false).substring (0, maximumLength);
    }

    juce::String getCurrentValueAsText() const override
    {
        const auto v = getValue();
        {
            const std::lock_guard<std::mutex> lock (textMutex);
            if (v == textValue && ! changed.load())
                return text;
        }
        return owner.askForText (index, v, true);
    }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }
    juce::String getParameterID() const override { return juce::String (index); }

    SandboxedPluginInstance& owner;
    const int index;
    const juce::String name, label;
    const float defaultValue;
    const int numSteps, flags;
    std::atomic<float> value;
    std::atomic<uint32_t> version { 0 };
    std::atomic<bool> changed { false };

private:
    mutable std::mutex textMutex;
    float textValue;
    juce::String text;
};

SandboxProcess::Callbacks SandboxedPluginInstance::makeCallbacks (std::shared_ptr<Link> link)
{
    SandboxProcess::Callbacks callbacks;
    callbacks.notice = [link] (SandboxProcess& p, const Frame& frame)
    { link->withOwner ([&] (SandboxedPluginInstance& owner) { if (&p == owner.process.get()) owner.handleNotice (frame); }); };
    callbacks.gone = [link] (SandboxProcess& p, SandboxProcess::Ending ending)
    { link->withOwner ([&] (SandboxedPluginInstance& owner) { if (&p == owner.process.get()) owner.handleGone (ending); }); };
    callbacks.beat = [link] (SandboxProcess& p)
    { link->withOwner ([&] (SandboxedPluginInstance& owner) { if (&p == owner.process.get()) owner.handleBeat(); }); };
    callbacks.idle = [link] (SandboxProcess& p)
    { link->withOwner ([&] (SandboxedPluginInstance& owner) { if (&p == owner.process.get()) owner.sendParameterChanges (p); }); };
    return callbacks;
}

void SandboxedPluginInstance::start (std::shared_ptr<Link> link, const juce::File& executable, const juce::PluginDescription& description,
                                     double sampleRate, int blockSize, const juce::MemoryBlock* state,
                                     std::function<void (std::unique_ptr<SandboxProcess>, const Started&, const juce::String&)> done)
{
    auto holder = std::make_shared<std::unique_ptr<SandboxProcess>> (std::make_unique<SandboxProcess> (executable, makeCallbacks (link)));

    const auto fail = [done] (std::unique_ptr<SandboxProcess>& process, const juce::String& error)
    { done (std::move (process), {}, error); };

    if (! (*holder)->isRunning())
    {
        onMessageThread (holder, [fail, path = executable.getFullPathName()] (std::unique_ptr<SandboxProcess>& process)
                         { fail (process, "its process could not be started (" + path + ")"); });
        return;
    }

    PayloadWriter payload;
    payload.text (description.createXml()->toString (juce::XmlElement::TextFormat().singleLine()))
        .number (sampleRate)
        .integer (juce::jmin (blockSize, maxBlockSize))
        // A plug-in started again with its settings is prepared at once; a new one when the graph prepares it.
        .integer (state != nullptr ? 1 : 0)
        .integer (state != nullptr ? 1 : 0)
        .bytes (state != nullptr ? *state : juce::MemoryBlock {})
        .text (hosting::getSearchedLv2Folders().joinIntoString ("\n"));

    // Whoever waits for the reply holds the process meanwhile; the reply's callback hands it on.
    // A plug-in that never finishes loading is ended, so that its process does not live on.
    auto* process = holder->get();
    process->requestAsync (Message::create, payload.take(), [holder, done, fail] (std::optional<Frame> reply)
    {
        juce::String error;
        std::optional<Started> started;
        if (! reply)
            error = (*holder)->answerTimedOut() ? "it did not load within " + juce::String (createTimeoutMs / 1000) + " s"
                                                : "it crashed while it was being loaded";
        else
            started = Started::read (*reply, error);

        onMessageThread (holder, [done, fail, started, error] (std::unique_ptr<SandboxProcess>& p)
        {
            if (started && p->isRunning())
                done (std::move (p), *started, {});
            else
                fail (p, error.isNotEmpty() ? error : "it crashed while it was being loaded");
        });
    }, createTimeoutMs);
}

void SandboxedPluginInstance::create (const juce::File& executable, const juce::PluginDescription& description, double sampleRate,
                                      int blockSize, Callback callback)
{
    auto link = std::make_shared<Link>();
    start (link, executable, description, sampleRate, blockSize, nullptr,
           [link, executable, description, callback] (std::unique_ptr<SandboxProcess> process, const Started& started, const juce::String& error)
           {
               if (error.isNotEmpty())
               {
                   callback (nullptr, error);
                   return;
               }
               callback (std::unique_ptr<SandboxedPluginInstance> (new SandboxedPluginInstance (link, executable, description, started, std::move (process))), {});
           });
}

SandboxedPluginInstance::SandboxedPluginInstance (std::shared_ptr<Link> l, const juce::File& exe, const juce::PluginDescription& d,
                                                  const Started& started, std::unique_ptr<SandboxProcess> p)
    : AudioPluginInstance (BusesProperties()
                               .withInput ("Input", channelsFor (started.numInputs), true)
                               .withOutput ("Output", channelsFor (started.numOutputs), true)),
      executable (exe),
      description (d),
      numInputs (started.numInputs),
      numOutputs (started.numOutputs),
      pluginHasEditor (started.hasEditor),
      tailSeconds (started.tailSeconds),
      link (std::move (l))
{
    delayed.setSize (maxChannels, maxBlockSize);
    for (size_t i = 0; i < started.parameters.size(); ++i)
    {
        auto parameter = std::make_unique<Parameter> (*this, static_cast<int> (i), started.parameters[i]);
        parameters.push_back (parameter.get());
        addHostedParameter (std::move (parameter));
    }
    adopt (std::move (p), started);
}

SandboxedPluginInstance::~SandboxedPluginInstance()
{
    {
        const std::lock_guard<std::mutex> lock (link->mutex);
        link->owner = nullptr;
    }
    process.reset();
}

void SandboxedPluginInstance::adopt (std::unique_ptr<SandboxProcess> newProcess, const Started& started)
{
    // The child's callbacks find the instance through the link, and the process they came from
    // only once it is this instance's: the link's lock comes first, as wherever both are taken.
    std::unique_ptr<SandboxProcess> old;
    {
        const std::lock_guard<std::mutex> linkLock (link->mutex);
        const juce::ScopedLock lock (getCallbackLock());
        link->owner = this;
        old = std::exchange (process, std::move (newProcess));
        allocatePassBuffer (started.latency);
        missedSeconds = 0.0;
        missedTooLong.store (false);
        childFoundGone.store (false);
        offlineSent.store (! offline.load());
        status.store (Status::running);
    }
    old.reset();

    passLatency.store (juce::jmax (0, started.latency));
    setLatencySamples (juce::jmax (0, started.latency));
    process->setSupervised (! offline.load());
}

int SandboxedPluginInstance::getChildProcessId() const noexcept
{
    return process != nullptr && process->isRunning() ? process->getProcessId() : 0;
}

void SandboxedPluginInstance::fillInPluginDescription (juce::PluginDescription& d) const
{
    d = description;
}

bool SandboxedPluginInstance::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.size() == 1 && layouts.outputBuses.size() == 1
           && layouts.getMainInputChannelSet() == channelsFor (numInputs)
           && layouts.getMainOutputChannelSet() == channelsFor (numOutputs);
}

void SandboxedPluginInstance::allocatePassBuffer (int latency)
{
    auto capacity = minimumPassCapacity;
    while (capacity < juce::jmax (0, latency) + maxBlockSize + 1)
        capacity *= 2;
    if (passBuffer.getNumSamples() >= capacity)
        return;
    passBuffer.setSize (numInputs, capacity);
    passBuffer.clear();
    passWrite = 0;
}

void SandboxedPluginInstance::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    preparedBlockSize = juce::jlimit (1, maxBlockSize, maximumExpectedSamplesPerBlock);
    mixStep = 1.0f / static_cast<float> (juce::jmax (1, juce::roundToInt (fadeSeconds * rate)));
    setRateAndBufferSizeDetails (rate, maximumExpectedSamplesPerBlock);
    passBuffer.clear();
    missedSeconds = 0.0;

    if (status.load() != Status::running)
        return;

    PayloadWriter payload;
    payload.number (rate).integer (preparedBlockSize);
    if (const auto reply = process->request (Message::prepare, payload.take(), controlTimeoutMs))
    {
        PayloadReader in (reply->payload);
        const auto latency = static_cast<int> (in.integer());
        if (! in.failed)
        {
            allocatePassBuffer (latency);
            passLatency.store (juce::jmax (0, latency));
            setLatencySamples (juce::jmax (0, latency));
        }
    }
}

void SandboxedPluginInstance::releaseResources()
{
    if (status.load() == Status::running)
        process->request (Message::release, {}, controlTimeoutMs);
}

void SandboxedPluginInstance::reset()
{
    resetPending.store (true);
}

void SandboxedPluginInstance::setNonRealtime (bool isNonRealtime) noexcept
{
    AudioPluginInstance::setNonRealtime (isNonRealtime);
    // The child hears of it from the connection thread's next heartbeat: this may be called on
    // any thread, the audio thread included.
    offline.store (isNonRealtime);
}

void SandboxedPluginInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    audioThread.store (pthread_self(), std::memory_order_relaxed);

    const auto piece = preparedBlockSize > 0 ? preparedBlockSize : maxBlockSize;
    const auto total = buffer.getNumSamples();
    for (int start = 0; start < total; start += piece)
        processPiece (buffer, start, juce::jmin (piece, total - start));
}

void SandboxedPluginInstance::processPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    const float* input[maxChannels] {};
    for (int ch = 0; ch < numInputs; ++ch)
        input[ch] = buffer.getReadPointer (ch, start);

    // The input, kept for the plug-in's latency, is what plays while the plug-in does not.
    const auto capacity = passBuffer.getNumSamples();
    const auto mask = capacity - 1;
    const auto latency = juce::jlimit (0, capacity - numSamples - 1, passLatency.load (std::memory_order_relaxed));
    for (int ch = 0; ch < numInputs; ++ch)
    {
        auto* ring = passBuffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            ring[(passWrite + i) & mask] = input[ch][i];
    }
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        const auto* ring = passBuffer.getReadPointer (juce::jmin (ch, numInputs - 1));
        auto* d = delayed.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            d[i] = ring[(passWrite + i - latency + capacity) & mask];
    }
    passWrite = (passWrite + numSamples) & mask;

    const auto answered = status.load (std::memory_order_relaxed) == Status::running && exchange (input, numSamples);
    const auto* fromPlugin = answered ? process->getShared().audio : nullptr;

    // From the plug-in to the delayed input without a step: what the plug-in last added to the
    // delayed input fades out. Back from it, a crossfade.
    const auto mixAtStart = pluginMix;
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        auto* out = buffer.getWritePointer (ch, start);
        const auto* d = delayed.getReadPointer (ch);
        auto mix = mixAtStart;

        if (answered && mix >= 1.0f)
        {
            juce::FloatVectorOperations::copy (out, fromPlugin[ch], numSamples);
            lastDifference[ch] = fromPlugin[ch][numSamples - 1] - d[numSamples - 1];
        }
        else if (! answered && mix <= 0.0f)
        {
            juce::FloatVectorOperations::copy (out, d, numSamples);
        }
        else if (answered)
        {
            const auto* y = fromPlugin[ch];
            for (int i = 0; i < numSamples; ++i)
            {
                // Ends exactly on the plug-in, whatever the rounding of the steps.
                mix = mix + mixStep > 1.0f - 0.5f * mixStep ? 1.0f : mix + mixStep;
                out[i] = d[i] + mix * (y[i] - d[i]);
            }
            lastDifference[ch] = y[numSamples - 1] - d[numSamples - 1];
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
            {
                mix = mix - mixStep < 0.5f * mixStep ? 0.0f : mix - mixStep;
                out[i] = d[i] + mix * lastDifference[ch];
            }
        }
        pluginMix = mix;
    }
}

bool SandboxedPluginInstance::exchange (const float* const* input, int numSamples) noexcept
{
    auto& shared = process->getShared();
    const auto gone = [&]
    {
        childFoundGone.store (true, std::memory_order_release);
        return false;
    };
    if (shared.childGone.load (std::memory_order_acquire) != 0)
        return gone();

    const auto missed = [&]
    {
        missedSeconds += numSamples / rate;
        if (missedSeconds >= childSilenceLimitMs / 1000.0)
            missedTooLong.store (true, std::memory_order_relaxed);
        return false;
    };

    // A host that sends blocks ahead of real time has that much time in hand (a render that
    // does not say it is offline, a test); the wait may take half of it, never more.
    const auto started = Clock::now();
    const auto blockSeconds = numSamples / rate;
    if (lastBlockStarted != Clock::time_point {})
        timeInHand = juce::jlimit (0.0, maximumTimeInHand, timeInHand + blockSeconds - std::chrono::duration<double> (started - lastBlockStarted).count());
    lastBlockStarted = started;

    const auto deadlineNs = waitsWithoutDeadline.load (std::memory_order_relaxed) ? int64_t (-1)
                            : offline.load (std::memory_order_relaxed)           ? int64_t (offlineDeadlineMs) * 1000000
                                                                                 : static_cast<int64_t> (1.0e9 * juce::jmax (realtimeDeadlineShare * blockSeconds, 0.5 * timeInHand));

    /** Until the child has finished the block of this number, within this block's deadline. */
    const auto waitUntilDone = [&] (uint32_t sequence)
    {
        for (;;)
        {
            shared.parentWaiting.store (1);
            const auto done = shared.done.load();
            if (done == sequence || shared.childGone.load (std::memory_order_acquire) != 0)
                break;

            auto remaining = int64_t (-1);
            if (deadlineNs >= 0)
            {
                remaining = deadlineNs - nanosecondsSince (started);
                if (remaining <= 0)
                    break;
            }
            wait (shared.done, done, remaining);
        }
        shared.parentWaiting.store (0);
        return shared.done.load (std::memory_order_acquire) == sequence && shared.childGone.load (std::memory_order_acquire) == 0;
    };

    // Still busy with a block it missed: it may yet finish it within this block's time, and
    // take this one; otherwise this one passes too.
    const auto requested = shared.request.load (std::memory_order_relaxed);
    if (shared.done.load (std::memory_order_acquire) != requested && ! waitUntilDone (requested))
        return shared.childGone.load (std::memory_order_acquire) != 0 ? gone() : missed();

    for (int ch = 0; ch < numInputs; ++ch)
        std::memcpy (shared.audio[ch], input[ch], sizeof (float) * static_cast<size_t> (numSamples));
    shared.numSamples = numSamples;
    shared.parentCpu = ::sched_getcpu();
    takeParameterChanges (shared);
    shared.flags = resetPending.exchange (false, std::memory_order_relaxed) ? SharedBlock::resetFirst : 0u;
    auto* head = getPlayHead();
    shared.playHead = PlayHeadSnapshot::from (head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo> {});

    const auto sequence = requested + 1;
    const auto sent = Clock::now();
    shared.requestedAtNs = std::chrono::duration_cast<std::chrono::nanoseconds> (sent.time_since_epoch()).count();
    shared.request.store (sequence);
    if (shared.childSleeping.load() != 0)
        wake (shared.request);

    // No spinning: the child runs on this processor, and a thread spinning here would only hold
    // it up. Sleeping hands the processor over at once.
    if (! waitUntilDone (sequence))
        return shared.childGone.load (std::memory_order_acquire) != 0 ? gone() : missed();

    // The latency the plug-in has after this block is the one its input passes at, should it
    // fail from the next one on; the host hears of it from the connection thread.
    passLatency.store (juce::jlimit (0, passBuffer.getNumSamples() - maxBlockSize - 1, static_cast<int> (shared.latency)), std::memory_order_relaxed);
    missedSeconds = 0.0;
    return true;
}

void SandboxedPluginInstance::takeParameterChanges (SharedBlock& shared) noexcept
{
    shared.numParameterChanges = 0;
    if (! parametersChanged.exchange (false, std::memory_order_acquire))
        return;

    int count = 0;
    for (auto* parameter : parameters)
    {
        if (! parameter->changed.load (std::memory_order_acquire))
            continue;
        if (count == maxParameterChangesPerBlock)
        {
            parametersChanged.store (true, std::memory_order_release); // the rest go with the next block
            break;
        }
        parameter->changed.store (false, std::memory_order_relaxed);
        shared.parameterChanges[count++] = { static_cast<uint32_t> (parameter->index), parameter->version.load(), parameter->getValue() };
    }
    shared.numParameterChanges = count;
}

void SandboxedPluginInstance::sendParameterChanges (SandboxProcess& target)
{
    if (! parametersChanged.exchange (false))
        return;

    PayloadWriter payload;
    std::vector<Parameter*> changed;
    for (auto* parameter : parameters)
        if (parameter->changed.exchange (false))
            changed.push_back (parameter);

    payload.integer (static_cast<int64_t> (changed.size()));
    for (auto* parameter : changed)
        payload.integer (parameter->index).integer (parameter->version.load()).number (parameter->getValue());
    target.notify (Message::setParameters, payload.take());
}

void SandboxedPluginInstance::getStateInformation (juce::MemoryBlock& destData)
{
    if (status.load() == Status::running)
    {
        // The child has every value set here before it is asked for its state.
        sendParameterChanges (*process);
        if (const auto reply = process->request (Message::getState, {}, stateRequestTimeoutMs))
        {
            PayloadReader in (reply->payload);
            auto state = in.bytes();
            if (! in.failed)
            {
                keepSnapshot (state);
                destData = std::move (state);
                return;
            }
        }
    }

    const std::lock_guard<std::mutex> lock (snapshotMutex);
    destData = snapshot;
}

void SandboxedPluginInstance::setStateInformation (const void* data, int sizeInBytes)
{
    juce::MemoryBlock state (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)));
    keepSnapshot (state);
    if (status.load() == Status::running)
    {
        sendParameterChanges (*process);
        PayloadWriter payload;
        payload.bytes (state);
        // What the state did to the parameters is ours before this returns.
        if (const auto reply = process->request (Message::setState, payload.take(), controlTimeoutMs))
        {
            PayloadReader in (reply->payload);
            readValues (in, [this] (int index, float value, const juce::String& text)
            {
                if (index >= 0 && index < static_cast<int> (parameters.size()))
                    parameters[static_cast<size_t> (index)]->setValueFromChild (value, text);
            });
        }
    }
}

void SandboxedPluginInstance::keepSnapshot (juce::MemoryBlock state)
{
    // A plug-in that says nothing of itself keeps the settings it was last given.
    if (state.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock (snapshotMutex);
    snapshot = std::move (state);
}

void SandboxedPluginInstance::handleNotice (const Frame& frame)
{
    // Read here; whatever reaches the processor's listeners (the host among them) is told on the
    // message thread, where they are added and removed.
    const auto later = [l = link] (std::function<void (SandboxedPluginInstance&)> function)
    {
        juce::MessageManager::callAsync ([l, function]
        {
            if (auto* owner = l->current())
                function (*owner);
        });
    };

    PayloadReader in (frame.payload);
    switch (frame.kind)
    {
        case Message::latencyChanged:
        {
            const auto latency = juce::jmax (0, static_cast<int> (in.integer()));
            if (in.failed)
                return;
            later ([latency] (SandboxedPluginInstance& owner)
            {
                // A longer delay needs a longer buffer, swapped in while no block runs.
                if (latency + maxBlockSize + 1 > owner.passBuffer.getNumSamples())
                {
                    const juce::ScopedLock lock (owner.getCallbackLock());
                    owner.allocatePassBuffer (latency);
                    owner.passLatency.store (latency);
                }
                owner.setLatencySamples (latency);
            });
            break;
        }
        case Message::parameterValues:
        {
            const auto byUser = in.integer() != 0;
            std::vector<std::pair<int, float>> changedByUser;
            readValues (in, [&] (int index, float value, const juce::String& text)
            {
                if (index < 0 || index >= static_cast<int> (parameters.size()))
                    return;
                parameters[static_cast<size_t> (index)]->setValueFromChild (value, text);
                if (byUser)
                    changedByUser.emplace_back (index, value);
            });
            // The user's change in the plug-in's own editor is heard as any parameter change.
            if (! changedByUser.empty())
                later ([changedByUser] (SandboxedPluginInstance& owner)
                {
                    for (const auto& [index, value] : changedByUser)
                        owner.parameters[static_cast<size_t> (index)]->sendValueChangedMessageToListeners (value);
                });
            break;
        }
        case Message::stateChanged:
            later ([] (SandboxedPluginInstance& owner) { owner.updateHostDisplay (ChangeDetails {}.withNonParameterStateChanged (true)); });
            break;
        case Message::editorResized:
        {
            const auto width = static_cast<int> (in.integer());
            const auto height = static_cast<int> (in.integer());
            if (in.failed)
                return;
            later ([width, height] (SandboxedPluginInstance& owner)
            {
                if (owner.onEditorResized)
                    owner.onEditorResized (width, height);
            });
            break;
        }
        default:
            break;
    }
}

void SandboxedPluginInstance::handleGone (SandboxProcess::Ending ending)
{
    const auto newStatus = ending == SandboxProcess::Ending::crashed ? Status::crashed : Status::stoppedResponding;
    status.store (newStatus);
    juce::MessageManager::callAsync ([l = link, newStatus]
    {
        if (auto* owner = l->current())
            owner->setStatus (newStatus);
    });
}

void SandboxedPluginInstance::setStatus (Status newStatus)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (onStatusChanged)
        onStatusChanged (newStatus);
}

void SandboxedPluginInstance::handleBeat()
{
    if (missedTooLong.load())
    {
        process->end();
        return;
    }

    process->setSupervised (! offline.load());
    if (const auto isOffline = offline.load(); offlineSent.exchange (isOffline) != isOffline)
    {
        PayloadWriter payload;
        payload.integer (isOffline ? 1 : 0);
        process->requestAsync (Message::setNonRealtime, payload.take(), [] (std::optional<Frame>) {});
    }

    // The child's audio thread runs as ours does, where it may.
    if (const auto thread = audioThread.load (std::memory_order_relaxed); thread != pthread_t {} && thread != schedulingQueriedFor)
    {
        schedulingQueriedFor = thread;
        int policy = 0;
        sched_param parameters {};
        if (::pthread_getschedparam (thread, &policy, &parameters) == 0)
        {
            auto& shared = process->getShared();
            shared.audioScheduling.store (static_cast<uint32_t> (policy) << 16 | static_cast<uint32_t> (parameters.sched_priority & 0xffff));
            shared.audioSchedulingChange.fetch_add (1);
        }
    }

    const auto now = Clock::now();
    if (now - lastSnapshotRequest >= std::chrono::milliseconds (snapshotIntervalMs) && ! snapshotInFlight.exchange (true))
    {
        lastSnapshotRequest = now;
        process->requestAsync (Message::getState, {}, [l = link] (std::optional<Frame> reply)
        {
            l->withOwner ([&] (SandboxedPluginInstance& owner)
            {
                owner.snapshotInFlight.store (false);
                if (! reply)
                    return;
                PayloadReader in (reply->payload);
                auto state = in.bytes();
                if (! in.failed)
                    owner.keepSnapshot (std::move (state));
            });
        });
    }
}

void SandboxedPluginInstance::reload (std::function<void (const juce::String&)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (status.load() == Status::running)
    {
        done ({});
        return;
    }

    juce::MemoryBlock state;
    {
        const std::lock_guard<std::mutex> lock (snapshotMutex);
        state = snapshot;
    }

    // Prepared as this instance is: the child takes the settings and is prepared before its
    // first block.
    const auto blockSize = preparedBlockSize > 0 ? preparedBlockSize : maxBlockSize;
    start (link, executable, description, rate, blockSize, &state,
           [this, l = link, done] (std::unique_ptr<SandboxProcess> newProcess, const Started& started, const juce::String& error)
           {
               // On the message thread, as this instance's deletion is: still here now, still here after.
               auto here = false;
               l->withOwner ([&] (SandboxedPluginInstance& owner) { here = &owner == this; });
               if (! here)
                   return;
               if (error.isNotEmpty())
               {
                   done (error);
                   return;
               }
               adopt (std::move (newProcess), started);
               // A reset, so the new plug-in starts from silence, and it fades in from the delayed input.
               resetPending.store (true);
               setStatus (Status::running);
               done ({});
           });
}

juce::String SandboxedPluginInstance::askForText (int index, float value, bool current) const
{
    if (status.load() == Status::running)
    {
        // A plug-in may know the text of its current value only: it has every value set here first.
        const_cast<SandboxedPluginInstance*> (this)->sendParameterChanges (*process);
        PayloadWriter payload;
        payload.integer (index).number (value).integer (current ? 1 : 0);
        if (const auto reply = process->request (Message::parameterText, payload.take(), textRequestTimeoutMs))
        {
            PayloadReader in (reply->payload);
            if (const auto text = in.text(); ! in.failed)
                return text;
        }
    }
    return juce::String (value, 3);
}

bool SandboxedPluginInstance::openEditor (bool inAWindow, int& width, int& height, unsigned long& editorWindow)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (status.load() != Status::running)
        return false;

    // Waited for, as an editor in process is there once made; a plug-in that dies opening it
    // answers at once.
    PayloadWriter payload;
    payload.integer (inAWindow ? 1 : 0);
    const auto reply = process->request (Message::openEditor, payload.take(), editorTimeoutMs);
    if (! reply)
        return false;

    PayloadReader in (reply->payload);
    const auto ok = in.integer() != 0;
    width = static_cast<int> (in.integer());
    height = static_cast<int> (in.integer());
    editorWindow = static_cast<unsigned long> (in.integer());
    return ok && ! in.failed;
}

void SandboxedPluginInstance::closeEditor()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (status.load() == Status::running)
        process->requestAsync (Message::closeEditor, {}, [] (std::optional<Frame>) {});
}

juce::AudioProcessorEditor* SandboxedPluginInstance::createEditor()
{
    return pluginHasEditor ? new SandboxedEditor (*this) : nullptr;
}

} // namespace brantel::sandbox
