#pragma once

// Where the signal path picks its instruction set. The build targets plain x86-64 (SSE2);
// wider forms are chosen when the program runs, so one binary runs on any x86-64 processor
// and uses AVX or AVX2 where it finds them. No form uses FMA (the build never contracts
// products into sums), so every lane rounds as in the SSE2 form and all give the same samples.

// Four floats to a register, written with intrinsics.
#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define JOXTRAM_SSE2 1
#else
 #define JOXTRAM_SSE2 0
#endif

// Loops written by hand for AVX: each function carries JOXTRAM_AVX_TARGET, and its caller
// checks the processor before taking it.
#if JOXTRAM_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define JOXTRAM_AVX 1
 #define JOXTRAM_AVX_TARGET __attribute__ ((target ("avx")))
 #define JOXTRAM_AVX_TARGET_INLINE __attribute__ ((target ("avx"), always_inline))
#else
 #define JOXTRAM_AVX 0
#endif

// The hand-written AVX loops that keep many registers live at once (ROOM's combs and the
// amplifier's filter wavefront), and the eight-by-eight transpose they share
// (SimdTranspose.h), are built for x86-64 alone.
#if JOXTRAM_AVX && defined(__x86_64__)
 #define JOXTRAM_AVX_X64 1
#else
 #define JOXTRAM_AVX_X64 0
#endif

// Long series of filters run eight lanes to a register on processors with AVX2, chosen at
// run time; GCC builds only.
#if JOXTRAM_AVX_X64 && ! defined(__clang__)
 #define JOXTRAM_AMP_AVX2_WAVEFRONT 1
 #define JOXTRAM_AVX2_TARGET __attribute__ ((target ("avx2")))
 #define JOXTRAM_AVX2_TARGET_INLINE __attribute__ ((target ("avx2"), always_inline))
#else
 #define JOXTRAM_AMP_AVX2_WAVEFRONT 0
#endif

// Stage functions whose loops the compiler vectorises get builds for processors with AVX
// and AVX2, chosen when the program loads: eight samples a step instead of four, and with
// AVX2 the bit-level forms of tanh and pow vectorise at that width too. The sanitizer
// builds define JOXTRAM_NO_TARGET_CLONES: the loader runs the clones' resolver before the
// sanitizer runtimes are up, so those builds take the plain build of every stage.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) && ! defined(JOXTRAM_NO_TARGET_CLONES)
 #define JOXTRAM_AVX_CLONES __attribute__ ((target_clones ("avx2", "avx", "default")))
#else
 #define JOXTRAM_AVX_CLONES
#endif

// Forces a body into each build of the stage calling it: per-sample steps and bodies
// written for one or two chains, which a large stage might otherwise leave as calls.
// Every lambda that a loop over samples calls carries JOXTRAM_LAMBDA_INLINE. Left to the
// inliner's budget, which the size of the whole file sets, such a lambda can drop out of
// line when unrelated code beside it grows: it is then a call per sample, built for plain
// SSE2 even in the AVX2 build of the stage around it (the 7170's third stage once cost the
// chain 12 % more that way). The suite's SignalPathInlining check fails on any lambda body
// of the signal path that the built objects still hold out of line.
#if defined(__GNUC__)
 #define JOXTRAM_STAGE_BODY __attribute__ ((always_inline)) inline
 #define JOXTRAM_LAMBDA_INLINE __attribute__ ((always_inline))
#else
 #define JOXTRAM_LAMBDA_INLINE
 #define JOXTRAM_STAGE_BODY inline
#endif
