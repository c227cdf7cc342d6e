/*
 * Feeds console bytes through one encoder to the page's transcript, and makes a key wait out of
 * repeated hand-offs to the page.
 */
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
  // Announced first, so the page can draw the latest screen while the program waits.
  PageScreenChanged();
  while (!InputPending(machine)) PageWaitForInput();
}

void WebHost::ConsoleOutput(Machine&, std::string_view bytes) {
  Append(encoder_.Encode(bytes));
}

void WebHost::ConsoleCursorPlaced(Machine&) {
  Append(encoder_.BreakLine());
}

void WebHost::GraphicsModeChanged(Machine&) {
  PageScreenChanged();
}

void WebHost::Finish() {
  Append(encoder_.Finish());
}

}  // namespace pavo
