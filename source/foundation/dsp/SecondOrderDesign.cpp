#include "SecondOrderDesign.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brantel::foundation::equaliser::design
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    /**
        Analogue prototype (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0) with s normalised to the centre
        frequency. Shelves and bell are the usual second-order forms with A = sqrt (gain): the bell's
        gain at the centre is the gain, a shelf's gain at the corner is its square root.
    */
    struct Prototype
    {
        double n2, n1, n0, d2, d1, d0;

        /** |H(j w)|^2 at the normalised angular frequency w. */
        double magnitudeSquared (double w) const noexcept
        {
            const auto w2 = w * w;
            const auto numRe = n0 - n2 * w2;
            const auto denRe = d0 - d2 * w2;
            return (numRe * numRe + n1 * n1 * w2) / (denRe * denRe + d1 * d1 * w2);
        }
    };

    Prototype prototype (FilterType type, double q, double gain) noexcept
    {
        const auto a = std::sqrt (gain);
        const auto sqrtA = std::sqrt (a);
        switch (type)
        {
            case FilterType::lowShelf:
                return { a, a * sqrtA / q, a * a, a, sqrtA / q, 1.0 };
            case FilterType::highShelf:
                return { a * a, a * sqrtA / q, a, 1.0, sqrtA / q, a };
            case FilterType::bell:
            default:
                return { 1.0, a / q, 1.0, 1.0, 1.0 / (a * q), 1.0 };
        }
    }

    struct Raw
    {
        double b0, b1, b2, a0, a1, a2;

        BiquadCoefs normalised() const noexcept
        {
            return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
        }

        Raw reciprocal() const noexcept { return { a0, a1, a2, b0, b1, b2 }; }
    };

    /** Impulse-invariant image exp (s T) of the roots of s^2 + 2 zeta wn s + wn^2, as 1 + c1 z^-1 + c2 z^-2. */
    std::pair<double, double> impulseInvariantRoots (double wn, double zeta) noexcept
    {
        const auto decay = std::exp (-zeta * wn);
        const auto c1 = zeta < 1.0 ? -2.0 * decay * std::cos (wn * std::sqrt (1.0 - zeta * zeta))
                                   : -2.0 * decay * std::cosh (wn * std::sqrt (zeta * zeta - 1.0));
        return { c1, decay * decay };
    }

    /**
        Matched second-order design after M. Vicanek, "Matched Second Order Digital Filters" (2016):
        the poles are those of the impulse-invariant transform, z = exp (s T), so the resonance sits
        where the analogue one does; the numerator is then chosen so that the squared magnitude equals
        the analogue one at DC, at half the sample rate and at the centre frequency.

        With phi1 = sin^2 (w / 2), phi0 = 1 - phi1, phi2 = 4 phi0 phi1 the squared magnitude of a
        quadratic b0 + b1 z^-1 + b2 z^-2 is B0 phi0 + B1 phi1 + B2 phi2 with B0 = (b0 + b1 + b2)^2,
        B1 = (b0 - b1 + b2)^2, B2 = -4 b0 b2, which is linear in B0, B1, B2; the three matching
        conditions give them directly and b0, b1, b2 follow by taking the minimum-phase root.

        Only used for a pole pair below half the sample rate whose squared numerator stays positive:
        the callers guarantee both by designing boosts only (low shelf and bell) and deriving the
        rest through exact identities of the prototypes.
    */
    Raw vicanek (const Prototype& proto, double w0) noexcept
    {
        const auto [a1, a2] = impulseInvariantRoots (std::sqrt (proto.d0 / proto.d2) * w0,
                                                     proto.d1 / (2.0 * std::sqrt (proto.d0 * proto.d2)));

        const auto bigA0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
        const auto bigA1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
        const auto bigA2 = -4.0 * a2;

        const auto bigB0 = proto.magnitudeSquared (0.0) * bigA0;
        const auto bigB1 = proto.magnitudeSquared (pi / w0) * bigA1;

        const auto phi1 = std::pow (std::sin (0.5 * w0), 2.0);
        const auto phi0 = 1.0 - phi1;
        const auto phi2 = 4.0 * phi0 * phi1;
        const auto target = proto.magnitudeSquared (1.0) * (bigA0 * phi0 + bigA1 * phi1 + bigA2 * phi2);
        const auto bigB2 = (target - bigB0 * phi0 - bigB1 * phi1) / phi2;

        const auto root0 = std::sqrt (bigB0);
        const auto root1 = std::sqrt (bigB1);
        const auto w = 0.5 * (root0 + root1);
        const auto b0 = 0.5 * (w + std::sqrt (std::max (0.0, w * w + bigB2)));
        const auto b1 = 0.5 * (root0 - root1);
        const auto b2 = -bigB2 / (4.0 * b0);
        return { b0, b1, b2, 1.0, a1, a2 };
    }

    /** Poles and zeros both impulse-invariant, scaled to the analogue gain at DC. */
    Raw rootsMatched (const Prototype& proto, double w0) noexcept
    {
        const auto [a1, a2] = impulseInvariantRoots (std::sqrt (proto.d0 / proto.d2) * w0,
                                                     proto.d1 / (2.0 * std::sqrt (proto.d0 * proto.d2)));
        const auto [c1, c2] = impulseInvariantRoots (std::sqrt (proto.n0 / proto.n2) * w0,
                                                     proto.n1 / (2.0 * std::sqrt (proto.n0 * proto.n2)));
        const auto k = std::sqrt (proto.magnitudeSquared (0.0)) * (1.0 + a1 + a2) / (1.0 + c1 + c2);
        return { k, k * c1, k * c2, 1.0, a1, a2 };
    }

    /**
        A resonant shelf (Q above 1) has a peak at its poles and a dip at its zeros, an octave or more
        apart; three matching points cannot place the dip, but mapping the zeros like the poles can,
        as long as they lie well below half the sample rate. The weight of that second design rises
        with log Q from 1 to 3 and falls as the zeros' frequency goes from 0.6 to 0.95 x half the rate.
        Blending keeps the coefficients continuous while Q or frequency glide; both designs have their
        roots inside the unit circle and positive leading coefficients, and such a blend of quadratics
        stays inside (the stability triangle is convex), so the reciprocal for cuts stays stable too.
    */
    double resonantShelfWeight (const Prototype& proto, double q, double w0) noexcept
    {
        const auto zeroW = std::sqrt (proto.n0 / proto.n2) * w0;
        const auto byQ = std::clamp (std::log (q) / std::log (3.0), 0.0, 1.0);
        const auto byPosition = std::clamp ((0.95 * pi - zeroW) / (0.35 * pi), 0.0, 1.0);
        return byQ * byPosition;
    }

    Raw blend (const Raw& x, const Raw& y, double weight) noexcept
    {
        const auto mix = [weight] (double a, double b) { return a + (b - a) * weight; };
        return { mix (x.b0, y.b0), mix (x.b1, y.b1), mix (x.b2, y.b2), mix (x.a0, y.a0), mix (x.a1, y.a1), mix (x.a2, y.a2) };
    }
} // namespace

BiquadCoefs bilinear (FilterType type, double freqHz, double q, double gain, double sampleRate) noexcept
{
    const auto p = prototype (type, q, gain);
    // s = (1 / k) (1 - z^-1) / (1 + z^-1) with k = tan (w0 / 2) maps the centre frequency exactly.
    const auto k = std::tan (pi * freqHz / sampleRate);
    const auto k2 = k * k;
    const Raw raw { p.n2 + p.n1 * k + p.n0 * k2, 2.0 * (p.n0 * k2 - p.n2), p.n2 - p.n1 * k + p.n0 * k2,
                    p.d2 + p.d1 * k + p.d0 * k2, 2.0 * (p.d0 * k2 - p.d2), p.d2 - p.d1 * k + p.d0 * k2 };
    return raw.normalised();
}

BiquadCoefs matched (FilterType type, double freqHz, double q, double gain, double sampleRate) noexcept
{
    const auto w0 = 2.0 * pi * freqHz / sampleRate;
    const auto boost = gain >= 1.0;
    const auto g = boost ? gain : 1.0 / gain;

    // A cut is the exact reciprocal of the boost by the inverse gain (for shelves and bell alike), and
    // a high shelf is gain / low shelf. So the pole pair handed to the matched design is always the
    // lower and sharper one, and the inverse band of the EQ pair is the exact inverse digitally too.
    Raw raw {};
    if (type == FilterType::bell)
    {
        raw = vicanek (prototype (FilterType::bell, q, g), w0);
    }
    else
    {
        const auto shelf = prototype (FilterType::lowShelf, q, g);
        raw = vicanek (shelf, w0);
        if (const auto weight = resonantShelfWeight (shelf, q, w0); weight > 0.0)
            raw = blend (raw, rootsMatched (shelf, w0), weight);
        if (type == FilterType::highShelf)
            raw = Raw { g * raw.a0, g * raw.a1, g * raw.a2, raw.b0, raw.b1, raw.b2 };
    }

    return (boost ? raw : raw.reciprocal()).normalised();
}

BiquadCoefs calculate (FilterType type, double freqHz, double q, double gain, double sampleRate) noexcept
{
    q = std::clamp (q, minQ, maxQ);
    gain = std::clamp (gain, minGain, maxGain);
    // Past about 0.49 fs the centre frequency has no digital meaning; keep the designs finite.
    freqHz = std::clamp (freqHz, 1.0, 0.49 * sampleRate);

    if (freqHz < matchedFromHz)
        return bilinear (type, freqHz, q, gain, sampleRate);
    return matched (type, freqHz, q, gain, sampleRate);
}

} // namespace brantel::foundation::equaliser::design
