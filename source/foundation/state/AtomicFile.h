#pragma once

#include <juce_core/juce_core.h>

namespace brantel::foundation
{
/**
    Replaces a file's contents so that a reader, or a crash, sees either the whole old file or
    the whole new one: the bytes go to a hidden file beside the target, reach the disk, take
    the target's name in one rename, and the folder is synced so that the rename itself
    survives a crash. Creates the parent folder when needed. On failure the old file is left as
    it was, and the result says why (the system's words: "No space left on device", ...).
*/
juce::Result replaceFileAtomically (const juce::File& target, const void* data, size_t size);

} // namespace brantel::foundation
