// A plug-in that hangs while it is being loaded. Two minutes stands in for forever: long enough
// that only a cancelled scan or the scan's time-out gets past it, short enough that a stray
// process cannot linger.
#include "Vst2TestPlugin.h"

#include <chrono>
#include <thread>

CINDERHOLD_VST2_ENTRY
{
    std::this_thread::sleep_for (std::chrono::minutes (2));
    return cinderhold_test::makeVst2Plugin ({ "Cinderhold Test Hang", CCONST ('T', 'h', 'n', 'g'), kPlugCategEffect });
}
