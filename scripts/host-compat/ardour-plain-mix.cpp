// Preloaded into Ardour by the host check (scripts/check-host-compat.sh) and by
// scripts/count-ardour-crashes.sh --plain-mix: stands a plain loop in for Ardour 7.3's AVX-512F
// routine that adds one buffer into another. Ardour 7.3's routine (fixed in
// Ardour 8.10) steps through its alignment preamble 8 or 4 samples at a time without looking at
// how many are left, so with buffers 16- or 32-byte but not 64-byte aligned and a count that is
// not a multiple of 8 it writes up to 7 floats past the end of its destination. Ardour picks
// the routine at start-up through a function pointer that libardour fills from its dynamic
// symbol table, so a preloaded definition of the same name takes its place. The sum is the same.
// Built as tests/ardour-plain-mix.so in the build folder.

#include <cstdint>

void x86_avx512f_mix_buffers_no_gain (float* dst, const float* src, uint32_t nframes)
{
    for (uint32_t i = 0; i < nframes; ++i)
        dst[i] += src[i];
}
