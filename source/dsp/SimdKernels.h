#pragma once

#include "SaturatorKind.h"

#include <cstddef>

namespace brantel::simd
{
/**
    The instruction sets the inner loops are built for. Debian builds for baseline x86-64, so
    the wider kernels live in a translation unit of their own, compiled for AVX2 with FMA, and
    are chosen at start only where the processor has them.
*/
enum class InstructionSet
{
    sse2,
    avx2Fma
};

/**
    The loops that dominate the chain's cost, one table per instruction set. Every pointer is
    for the audio thread: no allocation, no lock.
*/
struct Kernels
{
    InstructionSet set;

    /**
        Half-band filtering of one channel, the non-zero taps only. Output n is
        sum over p of pairTaps[8 p] * (line[n + p] + line[n + mirror - p]), plus, going up, the
        centre tap times line[n + oddOffset] as the odd output between, and, going down, the
        centre tap times odds[n]. pairTaps holds each tap eight times over.
    */
    void (*upsample) (const float* line, int mirror, const float* pairTaps, int numPairs, int oddOffset, float centreTap, float* out, size_t numSamples) noexcept;
    void (*downsample) (const float* line, const float* odds, int mirror, const float* pairTaps, int numPairs, float centreTap, float* out, size_t numSamples) noexcept;

    /** One channel through a saturator curve with one drive gain, or one gain per sample. */
    void (*shapeConstant) (SaturatorKind kind, float gain, float* samples, size_t numSamples) noexcept;
    void (*shapeRamped) (SaturatorKind kind, const float* gains, float* samples, size_t numSamples) noexcept;

    /** wet = wet * wetGain + dry * dryGain, each product rounded on its own as a separate multiply would. */
    void (*mixConstant) (float* wet, float wetGain, const float* dry, float dryGain, size_t numSamples) noexcept;
    void (*mixRamped) (float* wet, const float* wetGains, const float* dry, const float* dryGains, size_t numSamples) noexcept;
};

/** Name for the environment variable that makes a process keep to the SSE2 kernels. */
inline constexpr const char* forceSse2Variable = "CINDERHOLD_SIMD";

/**
    The table chosen when the process started: the widest set the processor runs, unless
    CINDERHOLD_SIMD=sse2 asks for the baseline (so a whole test run can take that path).
    Blocks fetch it in prepare(), off the audio thread.
*/
const Kernels& activeKernels() noexcept;

/** Whether this build has the set's kernels and this processor can run them. */
bool isAvailable (InstructionSet set) noexcept;

/**
    Makes the set the one that blocks prepared from now on use, if available; returns whether
    it is. For tests that run the same blocks on both paths; not while audio runs.
*/
bool useInstructionSet (InstructionSet set) noexcept;

/** The set a process would start with, from the environment and the processor alone. */
InstructionSet chosenAtStart() noexcept;

namespace detail
{
    extern const Kernels sse2Kernels;
#if CINDERHOLD_AVX2_KERNELS
    extern const Kernels avx2FmaKernels;
#endif
} // namespace detail

} // namespace brantel::simd
