#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace brantel::hosting
{
/**
    A folder of the system's temporary folder for one Probehost process, locked while that
    process lives.

    JUCE's LV2 hosting writes the LV2 core bundles' Turtle files (about 600 kB) into a temporary
    folder of its own, and removes it only when the format is destroyed, which never happens in
    a plug-in process that crashed or was killed. Made in this folder instead, they go with it,
    whoever removes it: the process itself as it quits, the effect once it has seen its hosting
    child end, or the next Probehost as it starts.
*/
class ProbehostTemporaryFolder
{
public:
    /** Removes what ended processes left, then makes and locks this process's own folder; a
        null file where the system's temporary folder takes none. */
    ProbehostTemporaryFolder();
    ~ProbehostTemporaryFolder();

    const juce::File& getFile() const noexcept { return folder; }

    /** Removes, with everything in them, the folders of ours whose processes have ended. */
    static void removeThoseLeftBehind();

private:
    juce::File folder;
    int lock = -1;

    JUCE_DECLARE_NON_COPYABLE (ProbehostTemporaryFolder)
};

/**
    While it lives, this process's temporary folder (TMPDIR) is the given one, if there is one.
    The environment is the whole process's: only for the moment of making something that picks
    its temporary folder once, while no other thread is about.
*/
class ScopedTemporaryFolder
{
public:
    explicit ScopedTemporaryFolder (const juce::File& folder);
    ~ScopedTemporaryFolder();

private:
    bool changed = false;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedTemporaryFolder)
};

} // namespace brantel::hosting
