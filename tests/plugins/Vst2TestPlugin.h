#pragma once

// The smallest VST2 plug-in a host will load, written against Debian's FST headers: a stereo
// pass-through that answers the identity queries and frees itself on effClose. The scanning
// tests need plug-ins that misbehave in ways JUCE's own wrapper cannot, and a shell that holds
// several plug-ins in one file, which only VST2 offers.

#include <pluginterfaces/fst/fst.h>

#include <cstring>

namespace cinderhold_test
{
struct Vst2Identity
{
    const char* name;
    int uniqueId;
    int category;
};

struct Vst2Plugin
{
    AEffect effect {};
    Vst2Identity identity {};
    int nextShellIndex = 0;
    const Vst2Identity* shellContents = nullptr;
    int numShellContents = 0;
};

inline void copyText (void* destination, const char* text)
{
    // Hosts pass buffers of at least 64 bytes for names and vendor strings.
    std::strncpy (static_cast<char*> (destination), text, 63);
    static_cast<char*> (destination)[63] = 0;
}

inline Vst2Plugin& pluginOf (AEffect* effect)
{
    return *static_cast<Vst2Plugin*> (effect->object);
}

inline t_fstPtrInt dispatch (AEffect* effect, int opcode, int, t_fstPtrInt, void* const ptr, float)
{
    auto& plugin = pluginOf (effect);

    switch (opcode)
    {
        case effClose:
            delete &plugin;
            return 0;
        case effGetEffectName:
        case effGetProductString:
            copyText (ptr, plugin.identity.name);
            return 1;
        case effGetVendorString:
            copyText (ptr, "Cinderhold Test Makers");
            return 1;
        case effGetPlugCategory:
            return plugin.identity.category;
        case effGetVstVersion:
            return kVstVersion;
        case effShellGetNextPlugin:
        {
            if (plugin.nextShellIndex >= plugin.numShellContents)
                return 0;

            const auto& next = plugin.shellContents[plugin.nextShellIndex++];
            copyText (ptr, next.name);
            return next.uniqueId;
        }
        default:
            return 0;
    }
}

inline void processReplacing (AEffect*, float** inputs, float** outputs, int numFrames)
{
    for (int channel = 0; channel < 2; ++channel)
        if (inputs[channel] != outputs[channel])
            std::memcpy (outputs[channel], inputs[channel], sizeof (float) * static_cast<size_t> (numFrames));
}

inline void setParameter (AEffect*, int, float) {}
inline float getParameter (AEffect*, int) { return 0.0f; }

/** A new plug-in object; the host frees it through effClose. */
inline AEffect* makeVst2Plugin (const Vst2Identity& identity,
                                const Vst2Identity* shellContents = nullptr,
                                int numShellContents = 0)
{
    auto* plugin = new Vst2Plugin();
    plugin->identity = identity;
    plugin->shellContents = shellContents;
    plugin->numShellContents = numShellContents;

    auto& e = plugin->effect;
    e.magic = kEffectMagic;
    e.dispatcher = dispatch;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numPrograms = 1;
    e.numParams = 0;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = effFlagsCanReplacing;
    e.object = plugin;
    e.uniqueID = identity.uniqueId;
    e.version = 1;
    e.processReplacing = processReplacing;
    return &e;
}

} // namespace cinderhold_test

#define CINDERHOLD_VST2_ENTRY extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback host)
