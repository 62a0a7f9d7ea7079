// The ARM build exists to run the engine's NEON code: it fails to compile if the vector type
// fell back to another implementation on this target.
#include "dsp/FloatQuad.h"

static_assert (DRIFT_OWL_SIMD_NEON && DRIFT_OWL_SIMD_VECTOR,
               "an AArch64 build of the engine must use the NEON implementation of FloatQuad");
