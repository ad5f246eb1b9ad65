// Compiled with -mavx2 -mfma on x86-64 only (see source/CMakeLists.txt); chosen at start on
// processors that have both. Include nothing else here: see SimdKernelLoops.h.
#if defined(__AVX2__) && defined(__FMA__)

#include "SimdKernelLoops.h"

namespace brantel::simd::detail
{
const Kernels avx2FmaKernels = Loops<xsimd::fma3<xsimd::avx2>>::table (InstructionSet::avx2Fma);
} // namespace brantel::simd::detail

#endif
