/*
 * Shows that the access port switches which copy of a plane PlaneMemory returns, and that
 * ExitProcess leaves by an exception carrying the code.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>

namespace pavo {
namespace {

TEST(DisplayMemory, PortA6hSelectsThePageTheCpuReaches) {
  static Machine m;
  ResetMachine(m);
  PlaneMemory(m, kRedPlane)[5] = 0x11;
  OutPort(m, kPortAccessPage, 1);
  EXPECT_EQ(PlaneMemory(m, kRedPlane)[5], 0);
  PlaneMemory(m, kRedPlane)[5] = 0x22;
  OutPort(m, kPortAccessPage, 0);
  EXPECT_EQ(PlaneMemory(m, kRedPlane)[5], 0x11);
  // Index 1 is the red plane; read directly, both pages still hold their own byte.
  EXPECT_EQ(m.Display.Planes[1][1][5], 0x22);
  EXPECT_EQ(m.Display.Planes[0][1][5], 0x11);
  EXPECT_EQ(PlaneMemory(m, 0x1234), nullptr);
}

TEST(ProcessExit, UnwindsWithTheCode) {
  static Machine m;
  try {
    ExitProcess(m, 203);
    FAIL();
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.Code, 203);
  }
}

}  // namespace
}  // namespace pavo
