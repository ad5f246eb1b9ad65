// Written by tools/resgen (cinderhold-resgen); edit the generator, not this file.
#pragma once

#include <cstddef>

/** The editor's vector artwork, in the framework's binary path format (Path::loadPathFromData). */
namespace brantel::paths
{
extern const unsigned char lowShelfPathData[];
extern const std::size_t lowShelfPathDataSize;
extern const unsigned char highShelfPathData[];
extern const std::size_t highShelfPathDataSize;
extern const unsigned char bellPathData[];
extern const std::size_t bellPathDataSize;
extern const unsigned char focusPathData[];
extern const std::size_t focusPathDataSize;
extern const unsigned char harmonicsPathData[];
extern const std::size_t harmonicsPathDataSize;
extern const unsigned char mixPathData[];
extern const std::size_t mixPathDataSize;
extern const unsigned char titleOuterData[];
extern const std::size_t titleOuterDataSize;
extern const unsigned char titleInnerData[];
extern const std::size_t titleInnerDataSize;
} // namespace brantel::paths
