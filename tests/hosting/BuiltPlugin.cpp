/*
 * Loads the built plug-in through JUCE's VST3 or LV2 hosting and moves the processor's state block
 * in and out of the form that hosting saves. The constructor looks up the description once, and
 * create() makes prepared instances from it. Reading a state unwraps the host's form down to the
 * processor's bytes and writing one wraps them again, so both directions must agree for each
 * format. The test gain plug-in's states go through the same VST3 wrapping.
 */
#include "BuiltPlugin.h"

#include "TestUtils.h"
#include "processor/PluginProcessor.h"
#include "hosting/PluginManager.h"

#include <nlohmann/json.hpp>

namespace brantel::test
{
namespace
{
    /** The memory-block text in a saved LV2 state: the longest "<size>.<characters>" literal. */
    juce::Range<int> findMemoryBlockText (const juce::String& turtle)
    {
        // The range leaves out the quotes and stays empty when nothing matches. A plain number
        // such as "0.5" has the same form as a block, so the longest literal wins: "12.abcdef", 9
        // characters, beats it. On equal lengths the first is kept.
        juce::Range<int> best;
        for (int quote = turtle.indexOfChar ('"'); quote >= 0;)
        {
            const auto end = turtle.indexOfChar (quote + 1, '"');
            if (end < 0)
                break;
            const auto literal = turtle.substring (quote + 1, end);
            const auto dot = literal.indexOfChar ('.');
            if (dot > 0 && literal.substring (0, dot).containsOnly ("0123456789") && literal.length() > best.getLength())
                best = { quote + 1, end };
            // Resumes past the closing quote, which would otherwise be taken as the start of the
            // next literal.
            quote = turtle.indexOfChar (end + 1, '"');
        }
        return best;
    }

    /** What JUCE's VST3 hosting keeps of a plug-in whose processor holds this state. */
    juce::MemoryBlock vst3HostForm (const juce::MemoryBlock& processorState)
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (processorState.toBase64Encoding());
        juce::MemoryBlock hostForm;
        juce::AudioProcessor::copyXmlToBinary (xml, hostForm);
        return hostForm;
    }

    /** A JUCE VST3 keeps the processor's block first, followed by some data of its own. */
    juce::MemoryBlock withoutWrapperData (const juce::MemoryBlock& component)
    {
        // Only whole code units count, since two zero bytes can straddle a pair: 41 00 00 01
        // contains no zero unit. In 41 00 42 00 00 00 the test succeeds at offset 4, so the first
        // 4 bytes are kept.
        const auto* bytes = static_cast<const uint8_t*> (component.getData());
        const auto size = component.getSize();
        // Our block is UTF-16 text: it ends at the first code unit that is zero.
        for (size_t i = 2; i + 1 < size; i += 2)
            if (bytes[i] == 0 && bytes[i + 1] == 0)
                return juce::MemoryBlock (bytes, i);
        return component;
    }
} // namespace

BuiltPlugin::BuiltPlugin (const juce::String& formatName)
    : isVst3 (formatName == "VST3")
{
    juce::String identifier;
    if (isVst3)
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        identifier = CINDERHOLD_VST3_PATH;
    }
    else
    {
        format = std::make_unique<juce::LV2PluginFormat>();
        // LV2 plug-ins are looked up by URI, not by path, so the folder holding the bundle has to
        // be scanned before the lookup below; the list it returns is not needed.
        format->searchPathsForPlugins (juce::FileSearchPath (juce::File (CINDERHOLD_LV2_PATH).getParentDirectory().getFullPathName()), false, false);
        identifier = lv2Uri;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, identifier);
    // No match and several matches both count as not found, and create() then returns null.
    found = types.size() == 1;
    if (found)
        description = *types[0];
}

std::unique_ptr<juce::AudioPluginInstance> BuiltPlugin::create (double sampleRate, int blockSize) const
{
    if (! found)
        return nullptr;

    juce::String error;
    auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        return nullptr;

    instance->enableAllBuses();
    instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    // A JUCE VST3 finishes preparing on the message thread, which a host keeps running; a
    // sanitized build takes several times as long.
#if defined(__SANITIZE_THREAD__)
    constexpr int sanitizerSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
    constexpr int sanitizerSlowdown = 3;
#else
    constexpr int sanitizerSlowdown = 1;
#endif
    // This comes to 50, 150 with the address sanitizer or 500 with the thread sanitizer. Without
    // it the caller could get an instance that is still preparing.
    pumpMessages (50 * sanitizerSlowdown);
    return instance;
}

juce::MemoryBlock BuiltPlugin::getOurState (juce::AudioPluginInstance& instance) const
{
    juce::MemoryBlock hostForm;
    instance.getStateInformation (hostForm);

    juce::MemoryBlock ours;
    if (isVst3)
    {
        // If the XML, the child element or its base64 text cannot be read, the result is an empty
        // block.
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostForm.getData(), static_cast<int> (hostForm.getSize())))
            if (auto* component = xml->getChildByName ("IComponent"))
                if (ours.fromBase64Encoding (component->getAllSubText().trim()))
                    return withoutWrapperData (ours);
        return {};
    }

    const auto turtle = hostForm.toString();
    if (const auto range = findMemoryBlockText (turtle); ! range.isEmpty())
        ours.fromBase64Encoding (turtle.substring (range.getStart(), range.getEnd()));
    return ours;
}

void BuiltPlugin::setOurState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& ours) const
{
    if (isVst3)
    {
        const auto hostForm = vst3HostForm (ours);
        instance.setStateInformation (hostForm.getData(), static_cast<int> (hostForm.getSize()));
        return;
    }

    // The host's own saved form, with our block in place of the one it holds.
    juce::MemoryBlock saved;
    // Unlike the VST3 form, which is built from nothing, the LV2 text is taken from this instance,
    // so everything around the block stays as it wrote it.
    instance.getStateInformation (saved);
    const auto turtle = saved.toString();
    const auto range = findMemoryBlockText (turtle);
    const auto replaced = turtle.replaceSection (range.getStart(), range.getLength(), ours.toBase64Encoding());
    // The size is in UTF-8 bytes, which exceeds the character count once the text holds anything
    // beyond ASCII.
    instance.setStateInformation (replaced.toRawUTF8(), static_cast<int> (replaced.getNumBytesAsUTF8()));
}

juce::PluginDescription describeTestGainVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3);
    // Copied out, because the array deletes its descriptions on return.
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}

void addToKnownList (const juce::PluginDescription& description)
{
    // Has to outlive the pumping below: a change message still pending when its list is destroyed
    // is never delivered.
    PluginProcessor processor;
    processor.getPluginManager().getKnownPluginList().addType (description);
    // The list is written when its change message arrives.
    pumpMessages (100);
}

juce::MemoryBlock testGainVst3State (float gain, int latency, const juce::String& fault, int faultBlock)
{
    juce::XmlElement xml ("TestGainState");
    xml.setAttribute ("gain", static_cast<double> (gain));
    xml.setAttribute ("latency", latency);
    // Without a fault name, faultBlock is ignored and neither attribute is written.
    if (fault.isNotEmpty())
    {
        xml.setAttribute ("fault", fault);
        xml.setAttribute ("faultBlock", faultBlock);
    }
    juce::MemoryBlock processorState;
    juce::AudioProcessor::copyXmlToBinary (xml, processorState);
    return vst3HostForm (processorState);
}

juce::MemoryBlock blockHostingTestGain (const juce::PluginDescription& testGain, float gain, int stateDelayMs)
{
    juce::XmlElement xml ("TestGainState");
    xml.setAttribute ("gain", static_cast<double> (gain));
    xml.setAttribute ("latency", 0);
    if (stateDelayMs > 0)
        xml.setAttribute ("stateDelayMs", stateDelayMs);
    juce::MemoryBlock processorState;
    juce::AudioProcessor::copyXmlToBinary (xml, processorState);
    // "filterState" holds what the hosting side keeps of the plug-in.
    const auto hostedState = vst3HostForm (processorState);

    // Nested braces become a JSON object only if every element is a pair starting with a string.
    // Here they give arrays: the version text, then four strings alternating name and value, then
    // ["dry_wet", 1.0].
    const nlohmann::json block {
        "0.0.55",
        { "filterState", hostedState.toBase64Encoding().toStdString(), "file_or_identifier", testGain.fileOrIdentifier.toStdString() },
        { "dry_wet", 1.0 },
    };
    const auto text = block.dump();
    return juce::MemoryBlock (text.data(), text.size());
}

} // namespace brantel::test
