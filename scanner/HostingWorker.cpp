#include "HostingWorker.h"

#include "hosting/HostedLayout.h"
#include "hosting/PluginFormats.h"

#include <spdlog/spdlog.h>

#include <numeric>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brantel
{
using namespace sandbox;

namespace
{
    using Clock = std::chrono::steady_clock;

    // What the plug-in reports is passed on at most this often.
    constexpr int noticeIntervalMs = 50;

    // Once the effect has gone, the plug-in has this long to let the program quit.
    constexpr int quitGraceMs = 2000;
} // namespace

/** The play head of the block being processed, as the effect's host told it. */
class HostingWorker::BlockPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return snapshot.toPosition(); }
    PlayHeadSnapshot snapshot {};
};

HostingWorker::HostingWorker (int s, SharedMemory sharedBlock, int parent, const juce::File& temporaryFolder)
    : socket (s),
      shared (std::move (sharedBlock)),
      parentProcessId (parent),
      playHead (std::make_unique<BlockPlayHead>())
{
    hosting::addPluginFormats (formats, temporaryFolder);
    connection = std::thread ([this] { readRequests(); });
    audio = std::thread ([this] { processBlocks(); });
}

HostingWorker::~HostingWorker()
{
    stopping.store (true);
    wake (shared->request);
    ::shutdown (socket, SHUT_RDWR);
    if (connection.joinable())
        connection.join();
    if (audio.joinable())
        audio.join();

    editor.reset();
    noticesFrom.store (nullptr);
    if (instance != nullptr)
    {
        instance->removeListener (this);
        instance->releaseResources();
        instance.reset();
    }
    ::close (socket);
}

void HostingWorker::readRequests()
{
    FrameReader reader;
    auto lastParentBeat = shared->parentBeat.load();
    auto lastParentBeatTime = Clock::now();
    auto nextBeat = Clock::now();

    while (! stopping.load())
    {
        pollfd fd { socket, POLLIN, 0 };
        ::poll (&fd, 1, noticeIntervalMs);

        if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            const auto open = reader.readFrom (socket);
            while (auto frame = reader.next())
                juce::MessageManager::callAsync ([this, f = std::move (*frame)] { handle (f); });
            if (! open)
                break;
        }

        sendPendingNotices();

        const auto now = Clock::now();
        if (now < nextBeat)
            continue;
        nextBeat = now + std::chrono::milliseconds (heartbeatIntervalMs);

        // The audio thread beats as it waits for blocks, but at the idle policy beside a busy
        // processor it may wait long for its turn; outside a block this thread beats for it.
        // Inside one only the plug-in holds it up, and its silence is the sign of a hang.
        if (! inBlock.load())
            shared->childBeat.fetch_add (1, std::memory_order_relaxed);

        // Our parent's heartbeat stops with it; a suspended machine stops both clocks alike.
        if (const auto beat = shared->parentBeat.load(); beat != lastParentBeat)
        {
            lastParentBeat = beat;
            lastParentBeatTime = now;
        }
        else if (now - lastParentBeatTime > std::chrono::milliseconds (parentSilenceLimitMs))
        {
            break;
        }
        if (::getppid() != parentProcessId)
            break;
    }

    if (! stopping.load())
        effectGone();
}

void HostingWorker::effectGone()
{
    SPDLOG_INFO ("The effect has gone; quitting");
    juce::MessageManager::callAsync ([this]
    {
        if (onEffectGone)
            onEffectGone();
    });

    // A plug-in that will not let the program quit does not keep it alive.
    std::thread ([] {
        std::this_thread::sleep_for (std::chrono::milliseconds (quitGraceMs));
        std::_Exit (0);
    }).detach();
}

void HostingWorker::processBlocks()
{
    juce::Thread::setCurrentThreadName ("Plug-in audio");
    audioThreadId.store (std::this_thread::get_id());
    auto seen = shared->request.load();
    auto schedulingChange = shared->audioSchedulingChange.load();
    int onCpu = -1;

    // Beside an audio thread of ordinary scheduling this one runs at the idle policy: woken by
    // it, it does not take the processor from it, and it leaves that processor counting as idle,
    // so the effect's thread it wakes in turn comes back there instead of to another one, which
    // this one would then follow. A thread of idle policy gets the processor after every
    // ordinary one, so the first block it starts more than half the block's duration after it
    // was asked for (a busy processor) makes it ordinary for good.
    //
    // Offline the blocks want the processor's share, not a quick hand-over: ordinary scheduling.
    //
    // Beside a real-time audio thread it runs one priority below it, and may run anywhere while
    // it wakes that thread: the system moves a real-time thread it wakes off a processor whose
    // running thread is of the same priority or may run nowhere else.
    bool idlePolicy = false, idlePolicyAllowed = true, realtimePolicy = false;
    auto offline = renderingOffline.load();
    const auto setPolicy = [&] (int policy, int priority)
    {
        if (policy == SCHED_OTHER && idlePolicyAllowed && ! offline)
            policy = SCHED_IDLE;
        const auto realtime = policy == SCHED_FIFO || policy == SCHED_RR;
        sched_param parameters {};
        parameters.sched_priority = realtime ? juce::jmax (::sched_get_priority_min (policy), priority - 1) : 0;
        // Refused without the right to real-time scheduling: this thread then runs as it is.
        if (::pthread_setschedparam (::pthread_self(), policy, &parameters) == 0)
        {
            idlePolicy = policy == SCHED_IDLE;
            realtimePolicy = realtime;
        }
    };
    const auto pinTo = [] (int cpu)
    {
        cpu_set_t onlyThere;
        CPU_ZERO (&onlyThere);
        CPU_SET (cpu, &onlyThere);
        return ::sched_setaffinity (0, sizeof (onlyThere), &onlyThere) == 0;
    };
    cpu_set_t anyCpu;
    CPU_ZERO (&anyCpu);
    ::sched_getaffinity (0, sizeof (anyCpu), &anyCpu);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    while (! stopping.load())
    {
        shared->childSleeping.store (1);
        if (shared->request.load() == seen)
            wait (shared->request, seen, int64_t (heartbeatIntervalMs) * 1000000);
        shared->childSleeping.store (0);
        shared->childBeat.fetch_add (1, std::memory_order_relaxed);

        const auto requested = shared->request.load (std::memory_order_acquire);
        if (requested == seen || stopping.load())
            continue;
        seen = requested;
        inBlock.store (true);

        if (idlePolicy)
        {
            const auto waitedNs = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count() - shared->requestedAtNs;
            const auto rate = preparedRate.load (std::memory_order_relaxed);
            if (rate > 0.0 && static_cast<double> (waitedNs) > 0.5e9 * shared->numSamples / rate)
            {
                idlePolicyAllowed = false;
                setPolicy (SCHED_OTHER, 0);
            }
        }

        if (const auto change = shared->audioSchedulingChange.load(); change != schedulingChange || renderingOffline.load() != offline)
        {
            schedulingChange = change;
            offline = renderingOffline.load();
            const auto packed = shared->audioScheduling.load();
            setPolicy (static_cast<int> (packed >> 16), static_cast<int> (packed & 0xffff));
        }

        // Where the effect's thread has gone, this one follows, but only once the block is
        // answered: moving a thread takes the system a while, and the answer need not wait.
        const auto cpu = shared->parentCpu;
        const auto follow = cpu >= 0 && cpu < CPU_SETSIZE && cpu != onCpu;

        juce::ScopedNoDenormals noDenormals;
        const auto numSamples = juce::jlimit (0, maxBlockSize, static_cast<int> (shared->numSamples));
        if (auto* plugin = prepared.load (std::memory_order_acquire); plugin != nullptr && numSamples > 0)
        {
            const juce::ScopedLock lock (plugin->getCallbackLock());
            if (prepared.load() == plugin && ! plugin->isSuspended())
            {
                if ((shared->flags & SharedBlock::resetFirst) != 0)
                    plugin->reset();
                const auto changes = juce::jlimit (0, maxParameterChangesPerBlock, static_cast<int> (shared->numParameterChanges));
                for (int i = 0; i < changes; ++i)
                    applyParameter (shared->parameterChanges[i].index, shared->parameterChanges[i].version, shared->parameterChanges[i].value);
                playHead->snapshot = shared->playHead;

                float* channels[64];
                const auto count = juce::jmin (64, totalChannels);
                for (int ch = 0; ch < count; ++ch)
                    channels[ch] = ch < mainChannels ? shared->audio[ch] : extraChannels.getWritePointer (ch - mainChannels);
                for (int ch = plugin->getMainBusNumInputChannels(); ch < count; ++ch)
                    juce::FloatVectorOperations::clear (channels[ch], numSamples);

                juce::AudioBuffer<float> view (channels, count, numSamples);
                midi.clear();
                plugin->processBlock (view, midi);
                shared->latency = pluginLatency.load (std::memory_order_relaxed);
            }
        }

        shared->done.store (seen);
        inBlock.store (false);
        if (shared->parentWaiting.load() != 0)
        {
            const auto unpinned = realtimePolicy && onCpu >= 0 && ::sched_setaffinity (0, sizeof (anyCpu), &anyCpu) == 0;
            wake (shared->done);
            if (unpinned && ! follow && ! pinTo (onCpu))
                onCpu = -1;
        }
        if (follow && pinTo (cpu))
            onCpu = cpu;
    }
}

void HostingWorker::reply (const Frame& request, juce::MemoryBlock payload)
{
    const std::lock_guard<std::mutex> lock (sendMutex);
    send (socket, Frame { request.kind, request.id, std::move (payload) });
}

void HostingWorker::handle (const Frame& frame)
{
    PayloadReader in (frame.payload);
    switch (frame.kind)
    {
        case Message::create:
        {
            const auto xmlText = in.text();
            const auto sampleRate = in.number();
            const auto blockSize = static_cast<int> (in.integer());
            const auto prepareNow = in.integer() != 0;
            const auto hasState = in.integer() != 0;
            auto state = in.bytes();
            auto lv2Folders = juce::StringArray::fromLines (in.text());
            lv2Folders.removeEmptyStrings();

            juce::PluginDescription description;
            const auto xml = juce::parseXML (xmlText);
            if (in.failed || xml == nullptr || ! description.loadFromXml (*xml) || instance != nullptr)
            {
                created (frame, nullptr, "the request to create it was unreadable", nullptr, false, 0.0, 0);
                return;
            }

            SPDLOG_INFO ("Hosting {} ({})", description.name.toStdString(), description.fileOrIdentifier.toStdString());
            // An LV2 is found by URI among the bundles its format has loaded: those the effect searched too.
            if (description.pluginFormatName == "LV2" && ! lv2Folders.isEmpty())
                for (auto* format : formats.getFormats())
                    if (format->getName() == "LV2")
                        format->searchPathsForPlugins (juce::FileSearchPath (lv2Folders.joinIntoString (";")), false, false);
            formats.createPluginInstanceAsync (description, sampleRate, juce::jmax (1, blockSize),
                [this, frame, state, hasState, prepareNow, sampleRate, blockSize] (std::unique_ptr<juce::AudioPluginInstance> made, const juce::String& error)
                { created (frame, std::move (made), error, hasState ? &state : nullptr, prepareNow, sampleRate, blockSize); });
            return;
        }

        case Message::prepare:
        {
            const auto sampleRate = in.number();
            const auto blockSize = static_cast<int> (in.integer());
            PayloadWriter out;
            out.integer (in.failed ? 0 : prepare (sampleRate, blockSize));
            reply (frame, out.take());
            return;
        }

        case Message::release:
            if (instance != nullptr)
            {
                const juce::ScopedLock lock (instance->getCallbackLock());
                prepared.store (nullptr);
                instance->releaseResources();
            }
            reply (frame, {});
            return;

        case Message::setState:
        {
            const auto state = in.bytes();
            if (! in.failed)
                setState (state);
            PayloadWriter out;
            if (instance != nullptr)
            {
                std::vector<int> all (static_cast<size_t> (numParameters));
                std::iota (all.begin(), all.end(), 0);
                writeValues (out, *instance, all);
            }
            else
            {
                out.integer (0);
            }
            reply (frame, out.take());
            return;
        }

        case Message::parameterText:
        {
            const auto index = static_cast<int> (in.integer());
            const auto value = static_cast<float> (in.number());
            const auto current = in.integer() != 0;
            PayloadWriter out;
            if (instance != nullptr && ! in.failed && index >= 0 && index < numParameters)
            {
                auto* parameter = instance->getParameters()[index];
                out.text (current ? parameter->getCurrentValueAsText() : parameter->getText (value, 1024));
            }
            else
                out.text ({});
            reply (frame, out.take());
            return;
        }

        case Message::getState:
        {
            juce::MemoryBlock state;
            if (instance != nullptr)
                instance->getStateInformation (state);
            PayloadWriter out;
            out.bytes (state);
            reply (frame, out.take());
            return;
        }

        case Message::setNonRealtime:
        {
            const auto offline = in.integer() != 0;
            if (instance != nullptr && ! in.failed)
                instance->setNonRealtime (offline);
            if (! in.failed)
                renderingOffline.store (offline);
            reply (frame, {});
            return;
        }

        case Message::openEditor:
        {
            const auto inAWindow = in.integer() != 0;
            if (instance != nullptr && editor == nullptr && instance->hasEditor())
                editor.reset (instance->createEditorIfNeeded());

            PayloadWriter out;
            if (editor == nullptr)
            {
                out.integer (0).integer (0).integer (0);
                reply (frame, out.take());
                return;
            }

            // The editor's own window, which the effect takes into its plug-in window.
            unsigned long editorWindow = 0;
            if (inAWindow && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            {
                if (! editor->isOnDesktop())
                    editor->addToDesktop (0);
                editor->setVisible (true);
                editorWindow = reinterpret_cast<unsigned long> (editor->getWindowHandle());
            }

            // The plug-in resizing its editor resizes the window it is embedded in.
            struct ResizeNotices : juce::ComponentListener
            {
                explicit ResizeNotices (HostingWorker& w) : worker (w) {}
                void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
                {
                    if (! wasResized)
                        return;
                    PayloadWriter notice;
                    notice.integer (c.getWidth()).integer (c.getHeight());
                    const std::lock_guard<std::mutex> lock (worker.sendMutex);
                    send (worker.socket, Frame { Message::editorResized, 0, notice.take() });
                }
                HostingWorker& worker;
            };
            // Opened again without being closed: one listener, not two.
            if (editorListener != nullptr)
                editor->removeComponentListener (editorListener.get());
            editorListener = std::make_unique<ResizeNotices> (*this);
            editor->addComponentListener (editorListener.get());

            out.integer (1).integer (editor->getWidth()).integer (editor->getHeight()).integer (static_cast<int64_t> (editorWindow));
            reply (frame, out.take());
            return;
        }

        case Message::setParameters:
        {
            const auto count = in.integer();
            for (int64_t i = 0; i < count && ! in.failed; ++i)
            {
                const auto index = static_cast<uint32_t> (in.integer());
                const auto version = static_cast<uint32_t> (in.integer());
                const auto value = static_cast<float> (in.number());
                if (! in.failed)
                    applyParameter (index, version, value);
            }
            return; // a notice: no reply
        }

        case Message::closeEditor:
            if (editor != nullptr)
            {
                editor->removeComponentListener (editorListener.get());
                if (instance != nullptr)
                    instance->editorBeingDeleted (editor.get());
                editor.reset();
            }
            reply (frame, {});
            return;

        default:
            reply (frame, {});
            return;
    }
}

void HostingWorker::created (const Frame& request, std::unique_ptr<juce::AudioPluginInstance> made, const juce::String& error,
                             const juce::MemoryBlock* state, bool prepareNow, double sampleRate, int blockSize)
{
    auto failure = error;
    if (made == nullptr && failure.isEmpty())
        failure = "the plug-in could not be created";
    if (made != nullptr)
        if (const auto refusal = hosting::negotiateLayout (*made); refusal.isNotEmpty())
            failure = made->getName() + " cannot be hosted: " + refusal;

    PayloadWriter out;
    if (failure.isNotEmpty())
    {
        SPDLOG_ERROR ("Cannot host it: {}", failure.toStdString());
        out.integer (0).text (failure);
        reply (request, out.take());
        return;
    }

    instance = std::move (made);
    instance->setPlayHead (playHead.get());
    // Asked before the plug-in has any settings: JUCE's VST3 hosting makes the plug-in's view
    // to find out, and a plug-in whose editor fails with its settings should fail only when
    // the user opens it.
    const auto hasEditor = instance->hasEditor();
    numParameters = instance->getParameters().size();
    parameterSlots = std::make_unique<ParameterSlot[]> (static_cast<size_t> (juce::jmax (1, numParameters)));
    if (state != nullptr && state->getSize() > 0)
        setState (*state);
    instance->addListener (this);
    noticesFrom.store (instance.get());

    auto latency = instance->getLatencySamples();
    if (prepareNow)
        latency = prepare (sampleRate, blockSize);

    out.integer (1)
        .text ({})
        .text (instance->getName())
        .integer (instance->getMainBusNumInputChannels())
        .integer (instance->getMainBusNumOutputChannels())
        .integer (hasEditor ? 1 : 0)
        .number (instance->getTailLengthSeconds())
        .integer (latency)
        .integer (numParameters);
    for (auto* parameter : instance->getParameters())
    {
        const auto flags = (parameter->isDiscrete() ? 1 : 0) | (parameter->isBoolean() ? 2 : 0) | (parameter->isAutomatable() ? 4 : 0)
                           | (parameter->isMetaParameter() ? 8 : 0) | (parameter->isOrientationInverted() ? 16 : 0);
        out.text (parameter->getName (1024))
            .text (parameter->getLabel())
            .number (parameter->getDefaultValue())
            .integer (parameter->getNumSteps())
            .integer (flags);
    }
    std::vector<int> all (static_cast<size_t> (numParameters));
    std::iota (all.begin(), all.end(), 0);
    writeValues (out, *instance, all);
    reply (request, out.take());
}

int HostingWorker::prepare (double sampleRate, int blockSize)
{
    if (instance == nullptr)
        return 0;

    const auto block = juce::jlimit (1, maxBlockSize, blockSize);
    {
        const juce::ScopedLock lock (instance->getCallbackLock());
        prepared.store (nullptr);
    }

    instance->setRateAndBufferSizeDetails (sampleRate, block);
    instance->prepareToPlay (sampleRate, block);

    mainChannels = juce::jmax (instance->getMainBusNumInputChannels(), instance->getMainBusNumOutputChannels());
    totalChannels = juce::jmax (mainChannels, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    extraChannels.setSize (juce::jmax (1, totalChannels - mainChannels), block);

    const juce::ScopedLock lock (instance->getCallbackLock());
    pluginLatency.store (instance->getLatencySamples());
    preparedRate.store (sampleRate);
    prepared.store (instance.get());
    SPDLOG_DEBUG ("Prepared at {} Hz for blocks of {}", sampleRate, block);
    return instance->getLatencySamples();
}

void HostingWorker::setState (const juce::MemoryBlock& state)
{
    if (instance == nullptr)
        return;

    // What the plug-in reports while it takes a state the effect gave it is not the user's.
    ignoringChanges.store (true);
    {
        const juce::ScopedLock lock (instance->getCallbackLock());
        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }
    juce::MessageManager::callAsync ([this] { ignoringChanges.store (false); });
}

void HostingWorker::applyParameter (uint32_t index, uint32_t version, float value)
{
    if (instance == nullptr || index >= static_cast<uint32_t> (numParameters))
        return;

    // Blocks and the socket both carry the effect's changes; the newest wins wherever it lands first.
    auto& applied = parameterSlots[index].appliedVersion;
    for (auto current = applied.load(); version > current;)
        if (applied.compare_exchange_weak (current, version))
        {
            instance->getParameters()[static_cast<int> (index)]->setValue (value);
            return;
        }
}

void HostingWorker::writeValues (PayloadWriter& out, juce::AudioPluginInstance& plugin, const std::vector<int>& indices)
{
    const auto& parameters = plugin.getParameters();
    out.integer (static_cast<int64_t> (indices.size()));
    for (const auto index : indices)
    {
        const auto value = parameters[index]->getValue();
        out.integer (index).number (value).text (parameters[index]->getCurrentValueAsText());
    }
}

void HostingWorker::sendPendingNotices()
{
    if (latencyChanged.exchange (false))
        if (noticesFrom.load() != nullptr)
        {
            PayloadWriter notice;
            notice.integer (pluginLatency.load());
            const std::lock_guard<std::mutex> lock (sendMutex);
            send (socket, Frame { Message::latencyChanged, 0, notice.take() });
        }

    // A plug-in's parameters and their texts are read on the message thread, where its own
    // editor and controller expect to be asked.
    if (noticesFrom.load() != nullptr && parametersChanged.exchange (false))
        juce::MessageManager::callAsync ([this] { sendParameterValues(); });

    if (stateChanged.exchange (false))
    {
        const std::lock_guard<std::mutex> lock (sendMutex);
        send (socket, Frame { Message::stateChanged, 0, {} });
    }
}

void HostingWorker::sendParameterValues()
{
    if (instance == nullptr)
        return;

    // Taken before the values are read: a change meanwhile is sent next time.
    const auto byUser = parametersChangedByUser.exchange (false);
    std::vector<int> indices;
    for (int i = 0; i < numParameters; ++i)
        if (parameterSlots[i].changed.exchange (false))
            indices.push_back (i);
    if (indices.empty())
        return;

    PayloadWriter changed;
    changed.integer (byUser ? 1 : 0);
    writeValues (changed, *instance, indices);
    const std::lock_guard<std::mutex> lock (sendMutex);
    send (socket, Frame { Message::parameterValues, 0, changed.take() });
}

void HostingWorker::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    if (index < 0 || index >= numParameters)
        return;
    parameterSlots[index].changed.store (true);
    // What a plug-in reports while it processes (its meters, mostly) is its own, not the user's.
    if (! ignoringChanges.load() && std::this_thread::get_id() != audioThreadId.load())
        parametersChangedByUser.store (true);
    parametersChanged.store (true);
}

void HostingWorker::audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details)
{
    // A latency is the plug-in's whatever caused it; a state change only when the user made it.
    if (details.latencyChanged && processor != nullptr)
    {
        pluginLatency.store (processor->getLatencySamples());
        latencyChanged.store (true);
    }
    if (! ignoringChanges.load() && (details.parameterInfoChanged || details.nonParameterStateChanged || details.programChanged))
        stateChanged.store (true);
}

} // namespace brantel
