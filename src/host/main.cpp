// The pavo process: the host edge around the emulated machine.
#include "host/run.h"

int main(int argc, char** argv) {
  return pavo::RunProcess(argc, argv);
}
