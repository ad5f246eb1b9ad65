#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel::foundation
{
/** Version hint every parameter identifier carries; hosts key automation on it. */
inline constexpr int parameterVersionHint = 100;

/** The text conventions shared by the parameter kinds and by any text field that edits them. */
namespace ParamText
{
    juce::String floatValToString (float value);
    juce::String freqValToString (float value);
    juce::String gainValToString (float value);
    juce::String percentValToString (float value);

    float stringToFloatVal (const juce::String& text);
    float stringToFreqVal (const juce::String& text);
    float stringToPercentVal (const juce::String& text);

    /** A range whose middle position lands on centre (start < centre < end). */
    juce::NormalisableRange<float> createCentredRange (float start, float end, float centre);
} // namespace ParamText

/** A continuous parameter; get() is the plain value, read atomically on any thread. */
class FloatParameter : public juce::AudioParameterFloat
{
public:
    FloatParameter (const juce::String& id,
                    const juce::String& name,
                    juce::NormalisableRange<float> range,
                    float defaultPlainValue,
                    std::function<juce::String (float)> valueToText = &ParamText::floatValToString,
                    std::function<float (const juce::String&)> textToValue = &ParamText::stringToFloatVal);

    float getCurrentValue() const noexcept { return get(); }
    float getDefaultPlainValue() const noexcept { return defaultPlainValue; }

    /** Sets the plain value and tells the host, as an edit from the user would. */
    void setPlainValueNotifyingHost (float plainValue);

private:
    const float defaultPlainValue;
};

struct FreqHzParameter : FloatParameter
{
    FreqHzParameter (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultHz);
};

struct GainDBParameter : FloatParameter
{
    GainDBParameter (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultDB);

    /** The framework's rule: 10^(dB / 20), and 0 at -100 dB or below. */
    float getGain() const noexcept { return juce::Decibels::decibelsToGain (get()); }
};

struct PercentParameter : FloatParameter
{
    PercentParameter (const juce::String& id, const juce::String& name, float defaultValue);
};

class ChoiceParameter : public juce::AudioParameterChoice
{
public:
    ChoiceParameter (const juce::String& id, const juce::String& name, const juce::StringArray& labels, int defaultIndex);

    int getCurrentIndex() const noexcept { return getIndex(); }
    int getDefaultIndex() const noexcept { return defaultIndex; }
    void setIndexNotifyingHost (int index);

private:
    const int defaultIndex;
};

class BoolParameter : public juce::AudioParameterBool
{
public:
    BoolParameter (const juce::String& id, const juce::String& name, bool defaultState);

    bool getCurrentState() const noexcept { return get(); }
    bool getDefaultState() const noexcept { return defaultState; }
    void setStateNotifyingHost (bool state);

private:
    const bool defaultState;
};

/** Sets a parameter from a normalised value and announces the change to host and listeners. */
void setNormalisedNotifyingHost (juce::RangedAudioParameter& param, float normalised);

/** Returns every kind of parameter to its default, announced like an edit. */
void resetToDefault (juce::RangedAudioParameter& param);

} // namespace brantel::foundation
