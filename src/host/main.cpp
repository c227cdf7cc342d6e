// The pavo process: the host edge around the emulated machine.
#include <new>

#include "common/exit_codes.h"
#include "host/host_message.h"
#include "host/process_start.h"
#include "host/run.h"

int main(int argc, char** argv) {
  pavo::PrepareProcess();
  try {
    return pavo::RunProcess(argc, argv);
  } catch (const std::bad_alloc&) {
    // Memory ran out outside a run of the program (a front end's start or
    // end): everything on the way out has been given back.
    pavo::HostMessage(pavo::kOutOfMemory);
    return pavo::kExitHeapOverflow;
  }
}
