/*
 * Defines the detector's tuning globals, with sampleCount derived from fftSizeExponent.
 */
#include "beat/tuning.h"

namespace beat {

float beatSensitivity = 4.5f;
int fftSizeExponent = 11;
int sampleCount = 1 << fftSizeExponent;
int bandCount = 32;
int historyLength = 21;
int beatWindowMs = 2000;

}  // namespace beat
