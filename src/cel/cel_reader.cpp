#include "cel/cel_reader.h"

#include <cstring>
#include <string>

#include "cel/placement.h"
#include "planar/planar_row.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/graphics.h"

namespace pavo {

namespace {

constexpr uint16_t kChunkBytes = 1024;
// The row writer reads whole 16-pixel groups, up to 7 bytes past a row's end.
constexpr uint16_t kChunkSlack = 8;
constexpr uint16_t kMaxWidth = 640;
constexpr uint16_t kMaxHeight = 800;  // the two pages' canvas

// The size report; with free placement the prompt and a line end follow.
void ReportSize(Machine& machine, uint16_t width, uint16_t height, PositionMode mode) {
  ConsoleWrite(machine, SizeReport(width, height));
  if (mode == PositionMode::FreePlacement) {
    ConsoleWrite(machine, "　　[SPACE]:確定／[ESC]:中断");
    ConsoleWriteLine(machine);
  }
}

// Where the picture goes: the corner rule, or the user's pick with the
// bottom-left corner when the pick is cancelled; then the clamps.
void Place(Machine& machine, CelInfo& cel, PositionMode mode) {
  if (mode != PositionMode::FreePlacement) {
    cel.Current = CornerPlace(cel, mode);
  } else if (PickOrigin(machine, cel) == 0) {
    ApplyClamps(cel, cel.Current);
  } else {
    cel.Current = CornerPlace(cel, PositionMode::BottomLeft);
  }
}

// One read from the handle into the chunk buffer. What the read does not
// fill (a short file, a failed read) is cleared, so those rows show colour 0
// rather than an earlier chunk's rows.
void ReadChunk(Machine& machine, DosFile& file, uint8_t* buffer, uint16_t count) {
  const uint16_t got = ReadFromHandle(file, buffer, count);
  ++machine.Dos.HandleReads;
  machine.Dos.HandleReadBytes += count;
  const uint16_t filled = got < count ? got : count;
  std::memset(buffer + filled, 0, kChunkBytes + kChunkSlack - filled);
}

// The state of the row stream across chunks.
struct RowStream {
  uint16_t Width;
  uint16_t RowBytes;
  uint16_t X;
  int DisplayLine;
  bool TwoPage;
};

// Hands the chunk's rows to the row writer in place. False when the screen is
// full: the row on line 399 was written and there is no second page to go on.
bool DrawRows(Machine& machine, RowStream& stream, const uint8_t* buffer, uint16_t rows) {
  for (uint16_t i = 0; i < rows; ++i) {
    WritePlanarRow(machine, stream.Width, static_cast<uint16_t>(stream.DisplayLine), stream.X,
                   buffer + i * stream.RowBytes);
    ++stream.DisplayLine;
    if (stream.DisplayLine == kScreenLines) {
      if (!stream.TwoPage) return false;
      stream.DisplayLine = 0;
      SelectActivePage(machine, 1);
    }
  }
  return true;
}

// A failed close replaces the pending code.
ReadResult Close(DosFile& file, uint8_t pending) {
  const uint8_t error = CloseFile(file);
  return static_cast<ReadResult>(error != 0 ? error : pending);
}

}  // namespace

std::string SizeReport(uint16_t width, uint16_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixcel";
}

ReadResult ReadCel(Machine& machine, CelInfo& cel, const ViewerOptions& options,
                   const std::string& path, PositionMode mode) {
  DosFile file;
  const uint8_t open_error = OpenForReading(path, file);
  if (open_error != 0) return static_cast<ReadResult>(open_error);

  uint8_t pending = 0;
  uint8_t header[4] = {};
  for (uint8_t& byte : header) {
    const uint8_t error = ReadOneByte(file, byte);
    if (error != 0) pending = error;
  }
  // A header that is not there whole tells nothing: no report, no drawing.
  if (pending != 0) return Close(file, pending);

  cel.Width = static_cast<uint16_t>(header[0] | header[1] << 8);
  cel.Height = static_cast<uint16_t>(header[2] | header[3] << 8);
  cel.ColumnBytes = ColumnBytesFor(cel.Width);
  ReportSize(machine, cel.Width, cel.Height, mode);

  const bool too_wide = cel.Width > kMaxWidth;
  // A picture of no columns has nothing to place or draw.
  if (too_wide || cel.Width == 0) {
    const ReadResult result = Close(file, pending);
    return too_wide ? ReadResult::TooWide : result;
  }

  Place(machine, cel, mode);
  if (cel.Height > kMaxHeight) cel.Height = kMaxHeight;

  const uint16_t row_bytes = static_cast<uint16_t>((cel.Width + 1) / 2);
  const uint16_t rows_per_chunk = static_cast<uint16_t>(kChunkBytes / row_bytes);
  const uint16_t full_chunks = static_cast<uint16_t>(cel.Height / rows_per_chunk);
  const uint16_t last_rows = static_cast<uint16_t>(cel.Height % rows_per_chunk);
  RowStream stream{cel.Width, row_bytes, cel.Current.X, cel.Current.Y, options.TwoPage};

  uint8_t chunk[kChunkBytes + kChunkSlack];
  bool room = true;
  for (uint16_t n = 0; n < full_chunks && room && file.ReadError == 0; ++n) {
    ReadChunk(machine, file, chunk, static_cast<uint16_t>(row_bytes * rows_per_chunk));
    room = DrawRows(machine, stream, chunk, rows_per_chunk);
  }
  if (room && last_rows != 0 && file.ReadError == 0) {
    ReadChunk(machine, file, chunk, static_cast<uint16_t>(row_bytes * last_rows));
    DrawRows(machine, stream, chunk, last_rows);
  }
  SelectActivePage(machine, 0);
  // A read that failed (not a file that ended early) fails the reader.
  return Close(file, file.ReadError != 0 ? file.ReadError : pending);
}

}  // namespace pavo
