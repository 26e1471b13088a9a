// Generated forced-expiration tests for the simulator: varied patients, a curve shaped like a real
// blow (a quick rise to the peak flow, then a fast and a slow emptying), and results measured on
// that curve, so that the values and the samples agree.
#pragma once

#include "DevicePackets.h"

#include <cstdint>
#include <vector>

namespace devsim {

// `samplesPerTest` 0 lets each test's volume decide (one step of 15.6 ml); otherwise every test
// has exactly that many samples (2..65535) and its step volume follows from its FVC.
std::vector<StoredTest> GenerateTests(int count, std::uint32_t seed, int samplesPerTest = 0);

} // namespace devsim
