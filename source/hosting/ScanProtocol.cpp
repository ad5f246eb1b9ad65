/*
 * Turns scan requests and replies into bytes and back, and finds the program that answers them.
 * What makeRequest writes is read by readRequest; what makeReply writes goes through parseReply
 * and then appendDescriptions. The functions share no state, so the order of the two strings must
 * stay the same in both request functions.
 */
#include "ScanProtocol.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace brantel::scan
{
juce::MemoryBlock makeRequest (const juce::String& formatName, const juce::String& fileOrIdentifier)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeString (formatName);
    out.writeString (fileOrIdentifier);
    // The stream may grow the block beyond what it has written; flushing trims it to size before
    // it is returned. "VST3" and "/a.vst3" give 5 + 8 = 13 bytes.
    out.flush();
    return block;
}

std::optional<Request> readRequest (const juce::MemoryBlock& block)
{
    if (block.isEmpty())
        return std::nullopt;

    juce::MemoryInputStream in (block, false);
    Request request;
    request.formatName = in.readString();
    // readString also stops at the end of the data, so a block without a second string still gives
    // a request, with an empty fileOrIdentifier.
    request.fileOrIdentifier = in.readString();
    return request;
}

juce::MemoryBlock makeReply (const juce::OwnedArray<juce::PluginDescription>& found)
{
    juce::XmlElement list ("LIST");

    // The list takes ownership of each released element. An empty array still makes a reply: a
    // LIST without children.
    for (auto* description : found)
        list.addChildElement (description->createXml().release());

    const auto text = list.toString();
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

std::unique_ptr<juce::XmlElement> parseReply (const juce::MemoryBlock& payload)
{
    return juce::parseXML (payload.toString());
}

void appendDescriptions (const juce::XmlElement& reply, juce::OwnedArray<juce::PluginDescription>& result)
{
    for (auto* child : reply.getChildIterator())
    {
        auto description = std::make_unique<juce::PluginDescription>();

        if (description->loadFromXml (*child))
            result.add (std::move (description));
    }
}

juce::File getContainingBinary()
{
   #if JUCE_LINUX || JUCE_BSD
    // A plug-in is a shared object inside the host's process, so the process's own executable
    // says nothing about where the effect is; the loader knows which object holds this function.
    Dl_info info {};

    if (dladdr (reinterpret_cast<const void*> (&getContainingBinary), &info) != 0
        && info.dli_fname != nullptr
        && juce::File::isAbsolutePath (info.dli_fname))
    {
        const juce::File binary (info.dli_fname);

        if (binary.existsAsFile())
            return binary;
    }
   #endif

    // The loader names the main program as it was invoked, which need not be an absolute path.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

juce::File getProbehostExecutable()
{
    // getChildFile keeps an absolute path as it is and resolves a relative one: "build/Probehost"
    // with /work as working directory gives /work/build/Probehost. Whether the file exists is left
    // to the caller.
    if (const auto overridden = juce::SystemStats::getEnvironmentVariable ("CINDERHOLD_PROBEHOST", {}); overridden.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (overridden);

   #if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
        .getChildFile ("Brantel/Cinderhold")
        .getChildFile ("Probehost.app/Contents/MacOS/Probehost");
   #else
    const auto binary = juce::JUCEApplicationBase::isStandaloneApp()
                            ? juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            : getContainingBinary();
    return binary.getSiblingFile ("Probehost");
   #endif
}

} // namespace brantel::scan
