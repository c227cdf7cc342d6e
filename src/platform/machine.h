// The emulated PC-9801 under MS-DOS: display memory, palette registers, the
// graphics library's state, the text console and the DOS process. One Machine
// is made by the host edge (or a test) and passed to every procedure that
// touches the hardware or the operating system.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace pavo {

struct Machine;

// The one seam between the machine and the process around it. Abstract so
// that the same program runs in tests, headless under a key script, or in a
// window. Every method has a do-nothing default.
struct HostPort {
  virtual ~HostPort() = default;
  // The program waits for a key and none is queued. The host may type keys
  // (TypeKeyBytes) or press STOP (PressStop); when it returns with neither,
  // the wait acts as STOP (a key script that is used up ends the program).
  virtual void WaitForKey(Machine&) {}
  // The program asks whether a key waits: a host with a live keyboard moves
  // what was typed into the queue.
  virtual void PollKeys(Machine&) {}
  // The console transcript: the bytes the program wrote to its console, as
  // written (UTF-8 text, CR LF line ends), without the console's own control
  // sequences.
  virtual void ConsoleOutput(Machine&, std::string_view) {}
  // The console cleared its text window, or put its cursor on another row
  // other than by writing text: a transcript starts what comes next on a new
  // line.
  virtual void ConsoleCursorPlaced(Machine&) {}
  // Graphics mode was entered or left.
  virtual void GraphicsModeChanged(Machine&) {}
};

// ---- Display memory ------------------------------------------------------

// Segments of the four graphics planes.
inline constexpr uint16_t kBluePlane = 0xA800;
inline constexpr uint16_t kRedPlane = 0xB000;
inline constexpr uint16_t kGreenPlane = 0xB800;
inline constexpr uint16_t kIntensityPlane = 0xE000;

inline constexpr int kLineBytes = 80;
inline constexpr int kScreenLines = 400;
inline constexpr int kPlaneBytes = kLineBytes * kScreenLines;  // 32000

// I/O ports of the graphics pages.
inline constexpr uint16_t kPortDisplayPage = 0xA4;  // page shown
inline constexpr uint16_t kPortAccessPage = 0xA6;   // page the CPU reaches

struct DisplayMemory {
  // Planes[page][index]; index 0 blue (A800h), 1 red (B000h), 2 green
  // (B800h), 3 intensity (E000h). In each byte bit 7 is the leftmost pixel.
  alignas(64) uint8_t Planes[2][4][kPlaneBytes] = {};
  uint8_t AccessPage = 0;   // port A6h
  uint8_t DisplayPage = 0;  // port A4h
};

// ---- Palette registers -----------------------------------------------------

// One hardware palette register: 4-bit red, green and blue. Registers are in
// the hardware's own numbering (bit 0 blue, bit 1 red, bit 2 green, bit 3
// intensity of the planes' bits).
struct PaletteRegister {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
};

// ---- Graphics library ------------------------------------------------------

struct GraphicsState {
  // Facts of the machine, settable by tests.
  bool HighResolution = false;           // InitGraph refuses driver 1 then
  bool DriverRegistrationFails = false;  // RegisterLinkedDriver < 0 then

  bool DriverRegistered = false;
  bool GraphicsOn = false;  // graphics shown on the monitor
  int16_t LastError = 0;
  // What InitGraph recorded and LeaveGraphics restores.
  bool Recorded = false;
  bool RecordedCursorShown = false;
  bool RecordedFunctionKeyLine = false;
};

// ---- Text console ----------------------------------------------------------

inline constexpr int kTextColumns = 80;
inline constexpr int kMaxTextRows = 31;

// One character cell. A double-byte character fills two cells: the left one
// holds the character (WideLeft), the right one is its continuation
// (WideRight). A blank cell has Ch == 0 and lets the graphics show through.
struct TextCell {
  char32_t Ch = 0;
  bool WideLeft = false;
  bool WideRight = false;
};

struct ConsoleState {
  // Facts of the machine.
  bool ReportsBit9Feature = false;

  uint16_t ModeWord = 0x0102;        // ConsoleModeWord: 25 lines, function-key line shown
  uint16_t SavedModeWord = 0x0102;   // SavedConsoleMode
  uint16_t CursorFormWord = 0x0141;  // CursorFormWord: shown, blinking, an underline
  int TextLines = 25;                // 20, 25 or 31 physical rows
  bool FunctionKeyLine = true;       // shown on the last physical row
  bool Bit9State = false;            // the state set by ESC [?5h / [?5l

  // Window, 1-based and inclusive, in screen rows; cursor in screen
  // coordinates (1-based).
  int WindowLeft = 1, WindowTop = 1, WindowRight = 80, WindowBottom = 24;
  int CursorColumn = 1, CursorRow = 1;
  // The last character filled the window's last column: the cursor stays on
  // it and the next character starts a new row.
  bool WrapPending = false;

  TextCell Cells[kMaxTextRows][kTextColumns] = {};

  std::string PendingBytes;  // an incomplete escape sequence or multi-byte character

  // Keys typed and not yet read. A special key is the byte 0 followed by its
  // code. Hosts and tests type through the console (TypeKeyBytes).
  std::deque<uint8_t> KeyQueue;
  // The STOP key, pressed through the console (PressStop), by a signal
  // handler too: hence a sig_atomic_t.
  volatile std::sig_atomic_t StopPressed = 0;
};

// ---- DOS ---------------------------------------------------------------------

struct DosState {
  std::vector<std::string> Arguments;  // command-line arguments, number 1 first
  // Bytes the heap can still supply; a block beyond it is a heap overflow.
  std::size_t HeapFreeBytes = 400 * 1024;
  // Reads from a file handle (function 3Fh) made on this machine and the bytes
  // they asked for, counted by the reader that makes them (the CEL reader).
  uint32_t HandleReads = 0;
  uint32_t HandleReadBytes = 0;
};

struct Machine {
  DisplayMemory Display;
  PaletteRegister Palette[16];
  GraphicsState Graphics;
  ConsoleState Console;
  DosState Dos;
  HostPort* Host = nullptr;  // nullptr: a host with the do-nothing defaults
};

// The host to talk to: machine.Host or a do-nothing one.
HostPort& Host(Machine& machine);

// Puts the machine in its power-on state under MS-DOS (the palette registers
// hold the default 16 colours, graphics off, 25-line console with the
// function-key line, cursor shown). Keeps host, arguments and machine facts.
void ResetMachine(Machine& machine);

// ---- Process exit ----------------------------------------------------------

// Thrown by ExitProcess and caught by the host edge (RunProgram, or a test):
// the one way a program ends, as DOS's function 4Ch ends it from any depth.
// Unwinding the viewer's frames closes the files they hold (DosFile). Not a
// std::exception: it is no failure, and a catch of those must not take it.
struct ProcessExit {
  int Code = 0;
};

// Ends the DOS process with the exit code, after the console's own exit step.
[[noreturn]] void ExitProcess(Machine& machine, int code);

// ---- Display memory access -------------------------------------------------

// The bytes of one plane (by segment) of the page selected for CPU access,
// as the program's direct writes reach them.
uint8_t* PlaneMemory(Machine& machine, uint16_t segment);
// Write an I/O port: A6h selects the page for CPU access, A4h the page shown.
void OutPort(Machine& machine, uint16_t port, uint8_t value);

}  // namespace pavo
