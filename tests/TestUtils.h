#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace brantel::test
{
/** Runs the message loop for roughly the given time, so timers and async updates fire. */
void pumpMessages (int milliseconds);

/** Pumps the message loop until the condition holds or the time runs out; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);

/** A buffer filled with a sine of the given frequency and amplitude, same on every channel. */
juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate, double frequency, float amplitude = 0.5f);

/** Deterministic noise, different on every channel. */
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude = 0.5f, int seed = 1);

/** Feeds the whole input through the processor in blocks of blockSize; returns the output. */
juce::AudioBuffer<float> processInBlocks (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize);

/** RMS of one channel over [start, start + length). */
float rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length);

/** The text as UTF-16 with its byte-order mark, in either byte order, as other programs may write it. */
juce::MemoryBlock utf16Bytes (const juce::String& text, bool littleEndian);

/** Sets a parameter by plain value, as the host would. */
void setParam (juce::RangedAudioParameter& param, float plainValue);

} // namespace brantel::test
