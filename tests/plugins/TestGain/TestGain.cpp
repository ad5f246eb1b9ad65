// A plug-in "of another maker" for the hosting tests: a stereo gain, a latency the host can
// set as a parameter, a state that round-trips, and a small editor of its own. Its state may
// also carry a fault, for the tests of a plug-in that runs in a process of its own: a crash or
// a hang in a chosen block after it was prepared, or a crash when its editor opens.
#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>

namespace
{
/** A fixed-size editor in one flat colour that a screenshot can find, with the gain slider. */
class TestGainEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int width = 320;
    static constexpr int height = 120;
    static inline const juce::Colour background { 0xff2a9d8f };

    TestGainEditor (juce::AudioProcessor& processor, juce::RangedAudioParameter& gain)
        : AudioProcessorEditor (processor),
          attachment (gain, slider)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 20);
        addAndMakeVisible (slider);
        setSize (width, height);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (background);
        g.setColour (juce::Colours::white);
        g.setFont (16.0f);
        g.drawText ("Cinderhold Test Gain", 12, 12, getWidth() - 24, 24, juce::Justification::centredLeft);
    }

    void resized() override { slider.setBounds (12, 60, getWidth() - 24, 30); }

private:
    juce::Slider slider;
    juce::SliderParameterAttachment attachment;
};

class TestGain : public juce::AudioProcessor
{
public:
    TestGain()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 2.0f, 1.0f));
        addParameter (latencyParam = new juce::AudioParameterInt (juce::ParameterID { "latency", 1 }, "Latency", 0, maxLatency, 0));
    }

    const juce::String getName() const override { return "Cinderhold Test Gain"; }

    void prepareToPlay (double, int maximumBlockSize) override
    {
        // The latency is a whole-sample delay line, so what the plug-in reports is what it does.
        delay.setSize (2, maxLatency + maximumBlockSize + 1);
        delay.clear();
        writePos = 0;
        blocksProcessed = 0;
    }

    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (++blocksProcessed == faultBlock)
        {
            if (fault == "crash")
                crash();
            if (fault == "hang")
                for (;;)
                    juce::Thread::sleep (1000);
        }

        // Latency changes take effect at a block boundary and are reported like any plug-in would.
        if (latencyParam->get() != latency)
        {
            latency = latencyParam->get();
            setLatencySamples (latency);
        }

        const auto g = gain->get();
        const auto size = delay.getNumSamples();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
            {
                delay.setSample (ch, writePos, buffer.getSample (ch, i));
                const auto readPos = (writePos - latency + size) % size;
                buffer.setSample (ch, i, g * delay.getSample (ch, readPos));
            }
            writePos = (writePos + 1) % size;
        }
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
               && layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override
    {
        if (fault == "crashEditor")
            crash();
        return new TestGainEditor (*this, *gain);
    }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& dest) override
    {
        juce::XmlElement xml ("TestGainState");
        xml.setAttribute ("gain", static_cast<double> (gain->get()));
        xml.setAttribute ("latency", latencyParam->get());
        if (fault.isNotEmpty())
        {
            xml.setAttribute ("fault", fault);
            xml.setAttribute ("faultBlock", faultBlock);
        }
        copyXmlToBinary (xml, dest);
    }

    void setStateInformation (const void* data, int size) override
    {
        if (auto xml = getXmlFromBinary (data, size); xml != nullptr && xml->hasTagName ("TestGainState"))
        {
            // A plug-in that is slow to take a state, for hosts that must wait for it.
            if (const auto delayMs = xml->getIntAttribute ("stateDelayMs", 0); delayMs > 0)
                juce::Thread::sleep (delayMs);
            gain->setValueNotifyingHost (gain->convertTo0to1 (static_cast<float> (xml->getDoubleAttribute ("gain", 1.0))));
            latencyParam->setValueNotifyingHost (latencyParam->convertTo0to1 (static_cast<float> (xml->getIntAttribute ("latency", 0))));
            fault = xml->getStringAttribute ("fault");
            faultBlock = xml->getIntAttribute ("faultBlock", 0);
        }
    }

private:
    static constexpr int maxLatency = 20000;

    [[noreturn]] static void crash()
    {
        // A fault of the kind a plug-in really has, not an orderly exit.
        std::raise (SIGSEGV);
        std::abort();
    }

    juce::String fault;
    int faultBlock = 0;
    int blocksProcessed = 0;

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterInt* latencyParam = nullptr;
    int latency = 0;
    juce::AudioBuffer<float> delay;
    int writePos = 0;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestGain();
}
