#pragma once
// Scales a picture of 8-bit channels in 8.8 fixed point: per axis linear interpolation between
// neighbouring samples when it grows, a box average with partial coverage at both ends when it shrinks.
// Integer arithmetic only; never throws.

#include <cstdint>

enum ResampleResult : int32_t {
  kResampleDone = 0,
  kResampleTooSmall = int32_t(0xA0013202),    // fewer than 2 samples across or down (or a fault
                                              // in the four-channel interpolating row pass)
  kResampleAverageFault = int32_t(0xA0013405),  // a fault in the four-channel averaging row pass
  kResampleFailed = int32_t(0xA0013204),      // any other failure
};

// Destination and source are tightly packed rows of width x channels bytes; channels is 1 to 4 (the
// pool passes 3 or 4). The destination must hold destination width x height x channels bytes. The
// last source row is only read as the interpolation partner of the row above it.
int32_t ResampleImage(uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                      const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t channels);
