// A plug-in that takes down whatever process loads it, as a broken plug-in of another maker
// would: as a VST2 file and, with the same module in a bundle, as a VST3. Only ever scan it
// through Probehost.
#include "Vst2TestPlugin.h"

#include <csignal>

CINDERHOLD_VST2_ENTRY
{
    std::raise (SIGSEGV);
    return cinderhold_test::makeVst2Plugin ({ "Cinderhold Test Crash", CCONST ('T', 'c', 'r', 's'), kPlugCategEffect });
}

// A VST3 host asks the module for its factory first.
extern "C" __attribute__ ((visibility ("default"))) void* GetPluginFactory()
{
    std::raise (SIGSEGV);
    return nullptr;
}
