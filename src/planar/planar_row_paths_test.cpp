#include "planar/planar_row_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "planar/planar_row.h"
#include "support/test_machine.h"

namespace pavo {
namespace {

using testing::NewMachine;
using RowWriter = void (*)(Machine&, uint16_t, uint16_t, uint16_t, const uint8_t*);

struct Form {
  const char* Name;
  RowWriter Write;
  bool (*Available)();
};

bool Always() {
  return true;
}

const Form kForms[] = {
    {"Dispatched", WritePlanarRow, Always},
    {"Baseline", WritePlanarRowBaseline, Always},
#if defined(PAVO_PLANAR_X86)
    {"Ssse3", WritePlanarRowSsse3, CpuHasSsse3},
    {"Avx2", WritePlanarRowAvx2, CpuHasAvx2},
#endif
};

class RowWriterForms : public ::testing::TestWithParam<Form> {};

// On every width and at several start columns (X not always a multiple of
// 8), with random pixels, pad pixels and noise around the row: the form
// leaves both pages exactly as the reference does. The source is exactly
// 8 x RowWords bytes of its own heap block, at an odd address every other
// time, so that the sanitizer sees any read past it.
TEST_P(RowWriterForms, EqualsTheReferenceByteForByte) {
  const Form form = GetParam();
  if (!form.Available()) GTEST_SKIP() << "the processor lacks " << form.Name;
  auto reference = NewMachine();
  auto fast = NewMachine();
  std::mt19937 rng(640);
  {
    uint32_t* words = reinterpret_cast<uint32_t*>(reference->Display.Planes);
    for (size_t i = 0; i < sizeof reference->Display.Planes / 4; ++i) words[i] = rng();
    fast->Display = reference->Display;
  }
  int call = 0;
  for (uint16_t width = 1; width <= 640; ++width) {
    const unsigned bytes = 2u * RowWords(width);
    const unsigned last_column = kLineBytes - bytes;
    for (unsigned column : {0u, 1u, last_column / 2, last_column}) {
      if (column > last_column) continue;
      const unsigned misalign = call % 2;
      std::vector<uint8_t> block(8u * RowWords(width) + misalign);
      for (auto& byte : block) byte = static_cast<uint8_t>(rng());
      const uint8_t* source = block.data() + misalign;
      const auto x = static_cast<uint16_t>(column * 8 + call % 8);
      const auto line = static_cast<uint16_t>(call * 7 % kScreenLines);
      const auto page = static_cast<uint8_t>(call / 3 % 2);
      ++call;
      OutPort(*reference, kPortAccessPage, page);
      OutPort(*fast, kPortAccessPage, page);
      WritePlanarRowReference(*reference, width, line, x, source);
      form.Write(*fast, width, line, x, source);
      ASSERT_EQ(0, std::memcmp(reference->Display.Planes, fast->Display.Planes,
                               sizeof fast->Display.Planes))
          << form.Name << ": width " << width << " at x " << x << " line " << line << " page "
          << int(page);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RowWriter, RowWriterForms, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& form_info) {
                           return std::string(form_info.param.Name);
                         });

}  // namespace
}  // namespace pavo
