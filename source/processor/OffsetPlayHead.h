#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel
{
/**
    The host's play head as a later part of the host's block sees it: a block longer than the
    processor was prepared for runs in pieces, and a piece starting n samples in is n samples
    further on. Time in samples, seconds and host time, the beat position and the bar it falls
    in move on while the transport plays; a stopped transport stays where the host put it.

    Audio thread; asks the host's play head afresh on every call and keeps nothing of its own.
*/
class OffsetPlayHead : public juce::AudioPlayHead
{
public:
    /** The host's play head (may be null) and its sample rate, for one block. */
    void setSource (juce::AudioPlayHead* hostPlayHead, double sampleRate) noexcept;

    /** How far into the host's block the piece being run starts. */
    void setOffset (int samples) noexcept { offset = samples; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    juce::AudioPlayHead* source = nullptr;
    double rate = 0.0;
    int offset = 0;
};

} // namespace brantel
