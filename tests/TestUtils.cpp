/*
 * Helpers that drive the message loop, make test signals, run a processor over a buffer and encode
 * text. Waiting is done by pumping messages rather than sleeping, so callbacks queued for the
 * message thread can run meanwhile. The signal makers depend on their arguments alone, so a test
 * gets the same samples on each run.
 */
#include "TestUtils.h"

namespace brantel::test
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0. The deadline is checked between pumps of about 5 ms and may be overrun
    // slightly.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}

juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate, double frequency, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // The phase comes from the sample index in double precision, so rounding does not build up
        // over a long buffer.
        const auto v = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, v);
    }
    return buffer;
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude, int seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// The caller prepares the processor first, and blockSize must be above 0 or the loop would not
// advance. The input is copied and each block points into that copy; the last may be shorter: 1000
// samples in blocks of 512 give 512 and 488.
juce::AudioBuffer<float> processInBlocks (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        processor.processBlock (block, midi);
    }
    return output;
}

float rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    return buffer.getRMSLevel (channel, start, length);
}

juce::MemoryBlock utf16Bytes (const juce::String& text, bool littleEndian)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    auto unit = [&] (int u) { littleEndian ? out.writeShort (static_cast<short> (u)) : out.writeShortBigEndian (static_cast<short> (u)); };
    unit (0xfeff);
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = static_cast<int> (*p);
        if (c >= 0x10000)
        {
            // Characters above 0xffff take two units: 0x1f600 leaves 0xf600 after the subtraction,
            // giving 0xd83d and 0xde00.
            unit (0xd800 + ((c - 0x10000) >> 10));
            unit (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
        else
        {
            unit (c);
        }
    }
    // Trims the block to the bytes written, as the stream may have grown it further.
    out.flush();
    return bytes;
}

void setParam (juce::RangedAudioParameter& param, float plainValue)
{
    param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
}

} // namespace brantel::test
