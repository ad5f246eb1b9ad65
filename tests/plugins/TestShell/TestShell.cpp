// One file that holds two plug-ins: a VST2 shell. The host asks the shell for its contents,
// then loads the same file again once per plug-in, naming the one it wants through
// audioMasterCurrentId. The second identifier is negative as a signed 32-bit number, which the
// scan protocol must carry unchanged.
#include "Vst2TestPlugin.h"

namespace
{
constexpr int shellId = CCONST ('T', 's', 'h', 'l');

const cinderhold_test::Vst2Identity contents[] = {
    { "Cinderhold Test Shell Alpha", CCONST ('T', 's', 'h', 'A'), kPlugCategEffect },
    { "Cinderhold Test Shell Beta", static_cast<int> (0xCAFEF00Du), kPlugCategEffect },
};
} // namespace

CINDERHOLD_VST2_ENTRY
{
    const auto wanted = static_cast<int> (host (nullptr, audioMasterCurrentId, 0, 0, nullptr, 0.0f));

    for (const auto& plugin : contents)
        if (plugin.uniqueId == wanted)
            return cinderhold_test::makeVst2Plugin (plugin);

    return cinderhold_test::makeVst2Plugin ({ "Cinderhold Test Shell", shellId, kPlugCategShell },
                                            contents,
                                            static_cast<int> (sizeof (contents) / sizeof (contents[0])));
}
