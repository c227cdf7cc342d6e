// Test support: a machine on the heap with a host that records the console
// transcript and types scripted keys; scratch directories for fixtures.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/machine.h"
#include "support/record_printers.h"
#include "support/scratch_dir.h"

namespace pavo::testing {

// Records what the program writes and types one group of keys at each wait
// that finds the queue empty; when the groups are used up the wait acts as STOP.
struct RecordingHost : HostPort {
  std::string Transcript;
  std::deque<std::vector<uint8_t>> KeyGroups;
  int GraphicsModeChanges = 0;
  int CursorPlacements = 0;  // ConsoleCursorPlaced calls

  void WaitForKey(Machine& machine) override {
    if (KeyGroups.empty()) return;
    TypeKeyBytes(machine, KeyGroups.front());
    KeyGroups.pop_front();
  }
  void ConsoleOutput(Machine&, std::string_view bytes) override { Transcript.append(bytes); }
  void GraphicsModeChanged(Machine&) override { ++GraphicsModeChanges; }
  void ConsoleCursorPlaced(Machine&) override { ++CursorPlacements; }
};

// A machine in its power-on state, wired to host (which must outlive it).
inline std::unique_ptr<Machine> NewMachine(RecordingHost* host = nullptr) {
  auto machine = std::make_unique<Machine>();
  ResetMachine(*machine);
  machine->Host = host;
  return machine;
}

// The keys typed so far, read off the queue as the program reads them. STOP
// must not be pressed: the console would act on it first.
inline std::vector<uint8_t> ReadTypedKeys(Machine& machine) {
  std::vector<uint8_t> keys;
  while (!machine.Console.KeyQueue.empty()) keys.push_back(ReadKeyByte(machine));
  return keys;
}

// Runs body until the process ends; returns the exit code, or -1 when body
// returned without ending the process.
inline int RunUntilExit(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProcessExit& exit) {
    return exit.Code;
  }
  return -1;
}

}  // namespace pavo::testing
