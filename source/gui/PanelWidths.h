#pragma once

namespace brantel::panelWidths
{
/** The bottom panels' widths: the editor lays them out at these, and each centres its heading by them. */
inline constexpr int focus = 372;
inline constexpr int harmonics = 402;
inline constexpr int mix = 198;
} // namespace brantel::panelWidths
