// A plug-in that takes down whatever process loads it, as a broken plug-in of another maker
// would. Only ever scan it through Probehost.
#include "Vst2TestPlugin.h"

#include <csignal>

CINDERHOLD_VST2_ENTRY
{
    std::raise (SIGSEGV);
    return cinderhold_test::makeVst2Plugin ({ "Cinderhold Test Crash", CCONST ('T', 'c', 'r', 's'), kPlugCategEffect });
}
