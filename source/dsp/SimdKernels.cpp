/*
 * Keeps one process-wide pointer to the kernel table in use and picks its first value from the
 * environment and the processor. Swapping the pointer affects later activeKernels() calls only:
 * the tables are constants that last as long as the process, so a block that already holds one can
 * go on using it.
 */
#include "SimdKernels.h"

#include "SimdKernelLoops.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace brantel::simd
{
namespace detail
{
    const Kernels sse2Kernels = Loops<xsimd::sse2>::table (InstructionSet::sse2);
} // namespace detail

namespace
{
    bool processorRuns (InstructionSet set) noexcept
    {
        switch (set)
        {
            case InstructionSet::sse2: return true;
            case InstructionSet::avx2Fma:
#if CINDERHOLD_AVX2_KERNELS
                // xsimd reads the processor's feature bits only; GCC's check also asks whether the
                // system saves the 256-bit registers, without which AVX instructions fault.
                return xsimd::available_architectures().fma3_avx2 != 0 && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
                return false;
#endif
        }
        return false;
    }

    const Kernels& tableOf (InstructionSet set) noexcept
    {
#if CINDERHOLD_AVX2_KERNELS
        if (set == InstructionSet::avx2Fma)
            return detail::avx2FmaKernels;
#endif
        return detail::sse2Kernels;
    }

    std::atomic<const Kernels*>& active() noexcept
    {
        // Built on the first call, so the choice is made once and is ready even for a caller that
        // runs during static initialisation.
        static std::atomic<const Kernels*> table { &tableOf (chosenAtStart()) };
        return table;
    }
} // namespace

InstructionSet chosenAtStart() noexcept
{
    // The match is exact: any other value, "SSE2" included, leaves the choice to the processor.
    if (const auto* forced = std::getenv (forceSse2Variable); forced != nullptr && std::strcmp (forced, "sse2") == 0)
        return InstructionSet::sse2;
    return processorRuns (InstructionSet::avx2Fma) ? InstructionSet::avx2Fma : InstructionSet::sse2;
}

const Kernels& activeKernels() noexcept
{
    return *active().load (std::memory_order_acquire);
}

bool isAvailable (InstructionSet set) noexcept
{
    return processorRuns (set);
}

bool useInstructionSet (InstructionSet set) noexcept
{
    // Checked before the store, so a refused set leaves the current table in place.
    if (! isAvailable (set))
        return false;
    active().store (&tableOf (set), std::memory_order_release);
    return true;
}

} // namespace brantel::simd
