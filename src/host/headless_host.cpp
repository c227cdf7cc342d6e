/*
 * Hands the host calls to one object holding both keys and transcript, so a key wait can first
 * write out pending text.
 */
#include "host/headless_host.h"

namespace pavo {

HeadlessHost::HeadlessHost(TranscriptOutput& transcript, const KeySetup& keys)
    : keys_(transcript, keys) {}

void HeadlessHost::WaitForKey(Machine& machine) {
  keys_.Wait(machine);
}

void HeadlessHost::PollKeys(Machine& machine) {
  keys_.Poll(machine);
}

void HeadlessHost::ConsoleOutput(Machine&, std::string_view bytes) {
  keys_.Output(bytes);
}

void HeadlessHost::GraphicsModeChanged(Machine&) {
  // Pending text goes out without waiting for the next key wait; a trailing CR stays held even
  // here.
  keys_.Transcript().Flush();
}

void HeadlessHost::ConsoleCursorPlaced(Machine&) {
  keys_.CursorPlaced();
}

}  // namespace pavo
