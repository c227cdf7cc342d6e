// The benchmarks' yardstick: next to its time, each figure is given as a
// ratio (x_memcpy, x_memset) to memcpy or memset of the same bytes in the
// same process. The two are timed in alternating batches and the best batch
// of each is taken, so that the noise of a shared machine falls mostly on
// neither.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace pavo::bench {

using Clock = std::chrono::steady_clock;

inline std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(rng());
  return bytes;
}

// Calls per batch so that a batch of body lasts about a millisecond.
inline size_t CallsPerBatch(const std::function<void()>& body) {
  size_t calls = 1;
  for (;;) {
    const auto start = Clock::now();
    for (size_t i = 0; i < calls; ++i) body();
    if (Clock::now() - start > std::chrono::milliseconds(1)) return calls;
    calls *= 2;
  }
}

inline double SecondsPerCall(const std::function<void()>& body, size_t calls) {
  const auto start = Clock::now();
  for (size_t i = 0; i < calls; ++i) body();
  const std::chrono::duration<double> spent = Clock::now() - start;
  return spent.count() / static_cast<double>(calls);
}

// Best time per call of op over best time per call of reference.
inline double Ratio(const std::function<void()>& op, const std::function<void()>& reference,
                    int rounds = 50) {
  const size_t op_calls = CallsPerBatch(op), reference_calls = CallsPerBatch(reference);
  double best_op = 1e30, best_reference = 1e30;
  for (int round = 0; round < rounds; ++round) {
    best_op = std::min(best_op, SecondsPerCall(op, op_calls));
    best_reference = std::min(best_reference, SecondsPerCall(reference, reference_calls));
  }
  return best_op / best_reference;
}

// memcpy and memset of bytes between buffers of their own.
struct Blocks {
  std::vector<uint8_t> from, to;
  explicit Blocks(size_t bytes) : from(RandomBytes(bytes, 1)), to(bytes) {}
  void Copy() {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  void Clear() {
    std::memset(to.data(), 0, to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
};

inline void Run(benchmark::State& state, const std::function<void()>& op, size_t bytes) {
  for (auto _ : state) op();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

inline double MemcpyRatio(const std::function<void()>& op, size_t bytes, int rounds = 50) {
  Blocks blocks(bytes);
  return Ratio(
      op, [&] { blocks.Copy(); }, rounds);
}

}  // namespace pavo::bench
