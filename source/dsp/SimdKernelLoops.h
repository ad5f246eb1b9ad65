/*
 * Filters, shapes and blends runs of samples a register at a time, for lengths that need not be a
 * multiple of the register. Half-band sums go four registers per pass, then one, then sample by
 * sample; the saturator curves share one loop that takes the curve and the source of its gains as
 * callables. Nothing here keeps state between calls: callers own the buffers, and table() gathers
 * the entry points they reach through pointers.
 */
#pragma once

// The loops behind simd::Kernels, written once for any xsimd architecture. Included only by the
// translation units that instantiate them, each compiled for its own instruction set; nothing
// else may be included there, so that no inline function shared with other units is compiled
// for instructions a baseline processor lacks.

#include "SaturatorKind.h"
#include "SimdKernels.h"
#include "Waveshapers.h"

#include <xsimd/xsimd.hpp>

#include <cstddef>

namespace brantel::simd
{
namespace
{
    // Arch sets the register width, four floats for SSE2 and eight for AVX2. The unnamed namespace
    // gives each including unit its own copy of these functions, so the linker cannot swap one
    // unit's code for another's.
    template <class Arch>
    struct Loops
    {
        using Vec = xsimd::batch<float, Arch>;
        static constexpr size_t width = Vec::size;
        static_assert (width <= 8, "pair taps are stored eight times over");

        /** The even outputs of consecutive groups of `width`: several registers per pass, so
            their additions overlap in the pipeline, while each output sums its pairs outermost
            first, as the scalar loop does. */
        template <int Groups>
        static void pairSums (const float* line, int mirror, const float* taps, int numPairs, Vec (&acc)[Groups]) noexcept
        {
            for (auto& a : acc)
                a = Vec (0.0f);

            for (int p = 0; p < numPairs; ++p)
            {
                // The eight equal copies of tap p fill a register of either width with one plain
                // load, which is why the index steps by 8 whatever the width.
                const auto tap = Vec::load_unaligned (taps + 8 * p);
                // Lane j of group g is output n = width * g + j. As p grows, one read moves up
                // from n and the other down from n + mirror: with mirror 7 and p = 2, output 0
                // adds line[2] and line[5] before the shared tap multiplies them.
                for (int g = 0; g < Groups; ++g)
                    acc[g] = xsimd::fma (Vec::load_unaligned (line + width * g + p) + Vec::load_unaligned (line + mirror + width * g - p), tap, acc[g]);
            }
        }

        static float pairSum (const float* line, int mirror, const float* taps, int numPairs) noexcept
        {
            auto out = 0.0f;
            for (int p = 0; p < numPairs; ++p)
                out += (line[p] + line[mirror - p]) * taps[8 * p];
            return out;
        }

        /** even[0], odd[0], even[1], odd[1], ... over two registers. */
        static void storeInterleaved (Vec even, Vec odd, float* out) noexcept
        {
#if XSIMD_WITH_AVX
            if constexpr (width == 8)
            {
                // AVX unpacks within each 128-bit half; the halves are put in order afterwards.
                const auto lo = _mm256_unpacklo_ps (even, odd);
                const auto hi = _mm256_unpackhi_ps (even, odd);
                // With evens e0 to e7 and odds o0 to o7, lo holds e0 o0 e1 o1 e4 o4 e5 o5 and hi
                // holds e2 o2 e3 o3 e6 o6 e7 o7. Selector 0x20 joins their low halves into e0 to
                // o3, and 0x31 their high halves into e4 to o7.
                _mm256_storeu_ps (out, _mm256_permute2f128_ps (lo, hi, 0x20));
                _mm256_storeu_ps (out + 8, _mm256_permute2f128_ps (lo, hi, 0x31));
                return;
            }
#endif
            xsimd::zip_lo (even, odd).store_unaligned (out);
            xsimd::zip_hi (even, odd).store_unaligned (out + width);
        }

        // Writes 2 * numSamples values to out, which must not overlap x, as it would overwrite
        // input still to be read. x must be readable up to index numSamples - 1 plus the larger of
        // mirror and oddOffset. The odd outputs need no sum, since the centre tap is the only one
        // that falls on them. With width 4, 23 samples take one pass of 16, one of 4 and three
        // single steps.
        static void upsample (const float* x, int mirror, const float* taps, int numPairs, int oddOffset, float centreTap, float* out, size_t numSamples) noexcept
        {
            const Vec centre (centreTap);
            const auto odds = static_cast<size_t> (oddOffset);
            size_t i = 0;
            for (; i + 4 * width <= numSamples; i += 4 * width)
            {
                Vec acc[4];
                pairSums (x + i, mirror, taps, numPairs, acc);
                for (size_t g = 0; g < 4; ++g)
                    storeInterleaved (acc[g], Vec::load_unaligned (x + i + width * g + odds) * centre, out + 2 * (i + width * g));
            }
            for (; i + width <= numSamples; i += width)
            {
                Vec acc[1];
                pairSums (x + i, mirror, taps, numPairs, acc);
                storeInterleaved (acc[0], Vec::load_unaligned (x + i + odds) * centre, out + 2 * i);
            }
            for (; i < numSamples; ++i)
            {
                out[2 * i] = pairSum (x + i, mirror, taps, numPairs);
                out[2 * i + 1] = x[i + odds] * centreTap;
            }
        }

        // Makes one output from each index of two half-rate streams: x feeds the paired taps and o
        // the centre tap alone. o is read at i with no offset, so the caller must already have
        // lined it up with x.
        static void downsample (const float* x, const float* o, int mirror, const float* taps, int numPairs, float centreTap, float* out, size_t numSamples) noexcept
        {
            const Vec centre (centreTap);
            size_t i = 0;
            for (; i + 4 * width <= numSamples; i += 4 * width)
            {
                Vec acc[4];
                pairSums (x + i, mirror, taps, numPairs, acc);
                for (size_t g = 0; g < 4; ++g)
                    xsimd::fma (Vec::load_unaligned (o + i + width * g), centre, acc[g]).store_unaligned (out + i + width * g);
            }
            for (; i + width <= numSamples; i += width)
            {
                Vec acc[1];
                pairSums (x + i, mirror, taps, numPairs, acc);
                xsimd::fma (Vec::load_unaligned (o + i), centre, acc[0]).store_unaligned (out + i);
            }
            for (; i < numSamples; ++i)
                out[i] = pairSum (x + i, mirror, taps, numPairs) + o[i] * centreTap;
        }

        /** Applies curve (x, gain) register by register; a short tail rides in a zero-padded
            register, which every curve maps to zero. */
        template <typename Curve, typename GainAt>
        static void shape (float* x, size_t numSamples, GainAt&& gainAt, Curve&& curve) noexcept
        {
            size_t i = 0;
            for (; i + width <= numSamples; i += width)
                curve (Vec::load_unaligned (x + i), gainAt (i)).store_unaligned (x + i);

            if (i < numSamples)
            {
                // The 32-byte alignment suits the aligned load and store at both widths. Only the
                // real samples are copied back, so memory past numSamples is neither read nor
                // written: 10 samples at width 4 make two full registers and a tail of 2.
                alignas (32) float tail[width] {};
                for (size_t j = 0; j < numSamples - i; ++j)
                    tail[j] = x[i + j];
                curve (Vec::load_aligned (tail), gainAt (i)).store_aligned (tail);
                for (size_t j = 0; j < numSamples - i; ++j)
                    x[i + j] = tail[j];
            }
        }

        // Choosing the curve out here gives each one its own loop, with no branch per register. A
        // kind of none leaves the samples as they are.
        template <typename GainAt>
        static void shapeWith (SaturatorKind kind, float* x, size_t numSamples, GainAt&& gainAt) noexcept
        {
            switch (kind)
            {
                case SaturatorKind::warmth:
                    shape (x, numSamples, gainAt, [] (Vec in, Vec g) { return xsimd::tanh (in * g); });
                    break;
                case SaturatorKind::crunch:
                    // The drive comes before the clip: 0.5 at a gain of 4 becomes 2 and is held at
                    // 1, while -0.1 becomes -0.4 and passes.
                    shape (x, numSamples, gainAt, [] (Vec in, Vec g) { return xsimd::min (xsimd::max (in * g, Vec (-1.0f)), Vec (1.0f)); });
                    break;
                case SaturatorKind::grit:
                    shape (x, numSamples, gainAt, [] (Vec in, Vec g) { return Waveshapers::SoftOneFold (in, g); });
                    break;
                case SaturatorKind::none:
                    break;
            }
        }

        static void shapeConstant (SaturatorKind kind, float gain, float* x, size_t numSamples) noexcept
        {
            const Vec g (gain);
            shapeWith (kind, x, numSamples, [g] (size_t) { return g; });
        }

        static void shapeRamped (SaturatorKind kind, const float* gains, float* x, size_t numSamples) noexcept
        {
            shapeWith (kind, x, numSamples, [gains, numSamples] (size_t i)
                       {
                           // The index counts samples, not registers, so gains line up with the
                           // samples shape() loads. In the tail a full load would read past the
                           // numSamples gains the caller must supply; the zeros used instead only
                           // meet padding samples.
                           if (i + width <= numSamples)
                               return Vec::load_unaligned (gains + i);
                           alignas (32) float tail[width] {};
                           for (size_t j = 0; j < numSamples - i; ++j)
                               tail[j] = gains[i + j];
                           return Vec::load_aligned (tail);
                       });
        }

        // No fused multiply-add here: the blend must round as two products and a sum.
        static void mixConstant (float* wet, float wetGain, const float* dry, float dryGain, size_t numSamples) noexcept
        {
            const Vec wg (wetGain), dg (dryGain);
            size_t i = 0;
            for (; i + width <= numSamples; i += width)
                (Vec::load_unaligned (wet + i) * wg + Vec::load_unaligned (dry + i) * dg).store_unaligned (wet + i);
            for (; i < numSamples; ++i)
                wet[i] = wet[i] * wetGain + dry[i] * dryGain;
        }

        // Each sample has its own pair of gains, read at the same index as wet and dry. Both
        // products are formed before the store, so wet can be source and destination at once.
        static void mixRamped (float* wet, const float* wetGains, const float* dry, const float* dryGains, size_t numSamples) noexcept
        {
            size_t i = 0;
            for (; i + width <= numSamples; i += width)
                (Vec::load_unaligned (wet + i) * Vec::load_unaligned (wetGains + i) + Vec::load_unaligned (dry + i) * Vec::load_unaligned (dryGains + i))
                    .store_unaligned (wet + i);
            for (; i < numSamples; ++i)
                wet[i] = wet[i] * wetGains[i] + dry[i] * dryGains[i];
        }

        // The order must follow the members of Kernels, as they are filled by position. Being
        // constexpr, it lets the tables be set up without running any code at load, so they are
        // ready for static initialisers in other units.
        static constexpr Kernels table (InstructionSet set) noexcept
        {
            return { set, &upsample, &downsample, &shapeConstant, &shapeRamped, &mixConstant, &mixRamped };
        }
    };
} // namespace
} // namespace brantel::simd
