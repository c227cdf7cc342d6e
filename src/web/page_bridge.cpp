#include "web/page_bridge.h"

#include <emscripten.h>

// Module is the module object the page made with createPavo(); the page
// defines these three members before it runs the program.
EM_JS(void, PavoPageAppendTranscript, (const char* bytes, std::size_t length),
      { Module.pavoTranscript(HEAPU8.subarray(bytes, bytes + length)); });
EM_JS(void, PavoPageScreenChanged, (), { Module.pavoScreenChanged(); });
EM_ASYNC_JS(void, PavoPageWaitForInput, (), { await Module.pavoNextInput(); });

namespace pavo {

void PageAppendTranscript(const char* bytes, std::size_t length) {
  PavoPageAppendTranscript(bytes, length);
}

void PageScreenChanged() {
  PavoPageScreenChanged();
}

void PageWaitForInput() {
  PavoPageWaitForInput();
}

}  // namespace pavo
