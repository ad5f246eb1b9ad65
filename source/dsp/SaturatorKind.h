#pragma once

#include <array>
#include <cstddef>

namespace brantel
{
/**
    The saturator a user picks. The values are the positions in the saturation-type choice
    ("None", "Warmth", "Crunch", "Grit"), which hosts and saved states keep, so they never move.
*/
enum class SaturatorKind
{
    none = 0,
    warmth,
    crunch,
    grit
};

/** The three curves, in choice order: what arrays indexed by `curveIndex` hold. */
inline constexpr std::array<SaturatorKind, 3> saturatorCurves { SaturatorKind::warmth, SaturatorKind::crunch, SaturatorKind::grit };

/** The kind at a position of the saturation-type choice; anything out of range is none. */
constexpr SaturatorKind saturatorKindFromChoice (int choiceIndex) noexcept
{
    return choiceIndex >= 1 && choiceIndex <= 3 ? static_cast<SaturatorKind> (choiceIndex) : SaturatorKind::none;
}

constexpr int toChoiceIndex (SaturatorKind kind) noexcept { return static_cast<int> (kind); }

/** Position among the three curves; only for a kind other than none. */
constexpr size_t curveIndex (SaturatorKind kind) noexcept { return static_cast<size_t> (static_cast<int> (kind) - 1); }

/** The range of a curve's drive in decibels: its amount parameter's range, and the trim's. */
struct DriveRange
{
    float minDB, maxDB;
};

constexpr DriveRange driveRangeOf (SaturatorKind kind) noexcept
{
    return kind == SaturatorKind::grit ? DriveRange { -6.0f, 15.0f } : DriveRange { -6.0f, 30.0f };
}

} // namespace brantel
