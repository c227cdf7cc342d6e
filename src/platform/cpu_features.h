// What the host processor offers the faster forms of the row writer and the
// frame compose, asked once. Off x86-64 both are false.
#pragma once

namespace pavo {

bool CpuHasSsse3();
bool CpuHasAvx2();  // with the operating system keeping the 256-bit registers

}  // namespace pavo
