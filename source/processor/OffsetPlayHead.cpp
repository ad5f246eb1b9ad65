/*
 * Shifts the position reported by the wrapped play head by offset samples, converting the offset
 * to seconds once and from there to nanoseconds and, at the reported tempo, to beats. Fields the
 * host left unset stay unset. setSource puts offset back to 0, so setOffset has to follow it.
 */
#include "OffsetPlayHead.h"

#include <cmath>

namespace brantel
{
void OffsetPlayHead::setSource (juce::AudioPlayHead* hostPlayHead, double sampleRate) noexcept
{
    source = hostPlayHead;
    rate = sampleRate;
    offset = 0;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> OffsetPlayHead::getPosition() const
{
    if (source == nullptr)
        return {};

    auto position = source->getPosition();
    // The rate test also keeps a zero divisor out of the division below.
    if (! position.hasValue() || offset == 0 || rate <= 0.0 || ! position->getIsPlaying())
        return position;

    const auto seconds = static_cast<double> (offset) / rate;

    if (const auto samples = position->getTimeInSamples())
        position->setTimeInSamples (*samples + offset);
    if (const auto time = position->getTimeInSeconds())
        position->setTimeInSeconds (*time + seconds);
    if (const auto hostTime = position->getHostTimeNs())
        position->setHostTimeNs (*hostTime + static_cast<juce::uint64> (std::llround (seconds * 1.0e9)));

    const auto ppq = position->getPpqPosition();
    const auto bpm = position->getBpm();
    if (! ppq.hasValue() || ! bpm.hasValue())
        return position;

    // At 120 bpm, 24000 samples at 48 kHz are 0.5 s, which adds one quarter note.
    const auto newPpq = *ppq + seconds * *bpm / 60.0;
    position->setPpqPosition (newPpq);

    // The piece may start in a later bar than the block did.
    const auto barStart = position->getPpqPositionOfLastBarStart();
    const auto signature = position->getTimeSignature();
    if (barStart.hasValue() && signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
    {
        // In quarter notes: 6/8 gives 4.0 * 6 / 8 = 3.
        const auto barLength = 4.0 * signature->numerator / signature->denominator;
        const auto barsOn = std::floor ((newPpq - *barStart) / barLength);
        // In 4/4 with a bar start of 8, a newPpq of 12.5 gives floor (4.5 / 4) = 1, so the start
        // becomes 12.
        if (barsOn >= 1.0)
        {
            position->setPpqPositionOfLastBarStart (*barStart + barsOn * barLength);
            if (const auto bars = position->getBarCount())
                position->setBarCount (*bars + static_cast<juce::int64> (barsOn));
        }
    }

    return position;
}

} // namespace brantel
