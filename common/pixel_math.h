// Pixel arithmetic shared by the two modules that blend bytes (render/ and
// imgkit/): the unit of a byte and the one way vector code is chosen.
//
// A byte b stands for b * kInv255; every byte-to-unit conversion multiplies
// by that one single-precision value, so results match bit for bit across
// builds and across the modules.
//
// Vector code: a loop that gains from 256-bit vectors is compiled a second
// time for them (a function marked GLYPHWICK_AVX2, with hand-written
// intrinsics or with the same C++ body inlined into it), and cpu_has_avx2()
// picks that copy at run time. Both copies do the same single-precision
// operations in the same order (that instruction set has no fused
// multiply-add, and the build forbids contraction), so the bytes do not
// depend on which one runs. Where the toolchain cannot compile per-function
// targets, GLYPHWICK_HAS_AVX2 is left undefined and only the plain copy
// exists.
#pragma once

/// 1/255 in single precision (bit pattern 0x3b808081).
constexpr float kInv255 = 1.0f / 255.0f;

// GCC and clang (which defines __GNUC__ too) both compile per-function
// targets, so the fuzz build (clang) runs the copy that the release build
// (GCC) runs.
#if defined(__GNUC__) && defined(__x86_64__)
#define GLYPHWICK_HAS_AVX2 1
#define GLYPHWICK_AVX2 __attribute__((target("avx2")))

/// True when the processor runs 256-bit integer and float vectors; asked once.
inline bool cpu_has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif
