#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

/**
    What crosses the pipe between the effect and its scanner program, Probehost.

    The effect sends one request per plug-in file or identifier: the format's name and the file
    or identifier, each as UTF-8 with a terminating zero byte. Probehost answers each request it
    can serve with exactly one reply: the UTF-8 text of an XML "LIST" element with one "PLUGIN"
    child (the framework's PluginDescription XML) per plug-in found. Replies carry no request
    identifier; the coordinator has only one request in flight, so a reply belongs to the request
    that is waiting.
*/
namespace brantel::scan
{
/** Pairs the effect with the scanner program it starts; part of the scanner's command line. */
inline constexpr const char* processUniqueId = "cinderholdprobehost";

/** Each side pings once a second and gives up after this long without hearing anything. */
inline constexpr int keepAliveTimeoutMs = 8000;

struct Request
{
    juce::String formatName;
    juce::String fileOrIdentifier;
};

juce::MemoryBlock makeRequest (const juce::String& formatName, const juce::String& fileOrIdentifier);

/** Reads the two strings of a request; bytes after the second zero byte are not looked at.
    An empty block is not a request. */
std::optional<Request> readRequest (const juce::MemoryBlock& block);

/** The reply for the descriptions found in one file, in the order the format reported them:
    a "LIST" element in the framework's default XML text format, without a terminating zero. */
juce::MemoryBlock makeReply (const juce::OwnedArray<juce::PluginDescription>& found);

/** The reply's XML, or null when the payload is not well-formed XML (which counts as a reply
    that found nothing). */
std::unique_ptr<juce::XmlElement> parseReply (const juce::MemoryBlock& payload);

/** Adds every child of the reply that is a plug-in description; other elements are dropped and
    the root's own tag is not checked. */
void appendDescriptions (const juce::XmlElement& reply, juce::OwnedArray<juce::PluginDescription>& result);

/**
    Where the effect starts Probehost from.

    On macOS it is installed in the global applications folder. On Linux it lives beside the
    binary that holds the effect (the standalone program, the VST3 bundle's architecture folder,
    the LV2 bundle), so a build tree and an installed copy both find their own scanner. The
    environment variable CINDERHOLD_PROBEHOST, when set, names the executable instead.
*/
juce::File getProbehostExecutable();

/** The binary that holds this code: the plug-in's shared object, or the program itself. */
juce::File getContainingBinary();

} // namespace brantel::scan
