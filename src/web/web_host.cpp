#include "web/web_host.h"

#include <string>

#include "platform/console.h"
#include "web/page_bridge.h"

namespace pavo {

namespace {

void Append(const std::string& text) {
  if (!text.empty()) PageAppendTranscript(text.data(), text.size());
}

}  // namespace

void WebHost::WaitForKey(Machine& machine) {
  PageScreenChanged();
  while (!InputPending(machine)) PageWaitForInput();
}

void WebHost::ConsoleOutput(Machine&, std::string_view bytes) {
  std::string text;
  encoder_.Encode(bytes, text);
  Append(text);
}

void WebHost::GraphicsModeChanged(Machine&) {
  PageScreenChanged();
}

void WebHost::Finish() {
  Append(encoder_.Finish());
}

}  // namespace pavo
