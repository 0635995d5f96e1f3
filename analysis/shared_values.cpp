/*
 * Defines the cross-thread values, zero or false until first published.
 */
#include "analysis/shared_values.h"

audio::Handle streamHandle = 0;
std::atomic<int> currentBpm{0};
std::array<std::atomic<float>, kDisplaySpectrumSize> displaySpectrum{};
std::atomic<bool> mainLoopExitRequested{false};
