// The pavo process: the host edge around the emulated machine.
#include "host/process_start.h"
#include "host/run.h"

int main(int argc, char** argv) {
  pavo::PrepareProcess();
  return pavo::RunProcess(argc, argv);
}
