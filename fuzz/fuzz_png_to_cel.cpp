/*
 * Hands each libFuzzer input to the PNG to CEL harness.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  pavo::fuzz::RunPngToCelInput(data, size);
  return 0;
}
