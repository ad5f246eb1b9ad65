#pragma once

namespace brantel::foundation::equaliser
{
/** The band's shapes, in the order of the band-type choice ("Low-Shelf", "Bell", "High-Shelf"). */
enum class FilterType
{
    lowShelf = 0,
    bell = 1,
    highShelf = 2,
};

inline constexpr int numFilterTypes = 3;

/** The shape at a position of the band-type choice; a position it does not have is a low shelf. */
constexpr FilterType filterTypeFromChoice (int choiceIndex) noexcept
{
    return choiceIndex >= 0 && choiceIndex < numFilterTypes ? static_cast<FilterType> (choiceIndex) : FilterType::lowShelf;
}

/** One band's settings, as the audio applies them and a plot draws them. */
struct BandSettings
{
    float freqHz = 1000.0f;
    float q = 0.7071068f;
    float gainDB = 0.0f;
    FilterType type = FilterType::bell;

    bool operator== (const BandSettings& other) const noexcept
    {
        return freqHz == other.freqHz && q == other.q && gainDB == other.gainDB && type == other.type;
    }
    bool operator!= (const BandSettings& other) const noexcept { return ! (*this == other); }
};

/** A normalised biquad (a0 = 1), run as y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2]. */
struct BiquadCoefs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

namespace design
{
    inline constexpr double minQ = 0.1;
    inline constexpr double maxQ = 30.0;
    // Keeps the reciprocal designs of cuts finite; -100 dB is where a gain parameter reads as silence.
    inline constexpr double minGain = 1.0e-5;
    inline constexpr double maxGain = 1.0e5;
    /** From this centre frequency up the matched design replaces the bilinear one. */
    inline constexpr double matchedFromHz = 1000.0;

    /** Bilinear transform, pre-warped so that the response at the centre frequency is exact. */
    BiquadCoefs bilinear (FilterType type, double freqHz, double q, double gain, double sampleRate) noexcept;

    /** Magnitude-matched design without cramping near half the sample rate (method in the .cpp). */
    BiquadCoefs matched (FilterType type, double freqHz, double q, double gain, double sampleRate) noexcept;

    /** The band's design: Q and gain limited, bilinear below 1 kHz, matched from there up. */
    BiquadCoefs calculate (FilterType type, double freqHz, double q, double gain, double sampleRate) noexcept;
} // namespace design

} // namespace brantel::foundation::equaliser
