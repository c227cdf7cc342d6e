#include "planar/canvas_scroll.h"

#include <cstring>

#include "platform/dos.h"

namespace pavo {

namespace {

constexpr int kBandBytes = 100 * kLineBytes;           // 8000: 100 lines of one plane
constexpr int kBandBufferBytes = 4 * kBandBytes;       // 32000: the four planes
constexpr int kTopBand = 0;                            // lines 0 to 99
constexpr int kBottomBand = kPlaneBytes - kBandBytes;  // lines 300 to 399
constexpr int kMovedBytes = kPlaneBytes - kBandBytes;  // the 300 lines that stay on the page

// Planes in the order the bands hold them.
constexpr uint16_t kBandPlanes[4] = {kBluePlane, kRedPlane, kGreenPlane, kIntensityPlane};

// A band buffer taken from the heap for one scroll. Given back when the
// scroll ends, and also when the process ends in the middle of it.
struct HeapBand {
  Machine& Pc;
  uint8_t* Bytes;
  explicit HeapBand(Machine& m)
      : Pc(m), Bytes(static_cast<uint8_t*>(HeapAllocate(m, kBandBufferBytes))) {}
  ~HeapBand() { HeapRelease(Pc, Bytes, kBandBufferBytes); }
  HeapBand(const HeapBand&) = delete;
  HeapBand& operator=(const HeapBand&) = delete;
};

void SelectPage(Machine& machine, uint8_t page) {
  OutPort(machine, kPortAccessPage, page);
}

// The band at offset of every plane of the selected page into band.
void SaveBand(Machine& machine, int offset, uint8_t* band) {
  for (int i = 0; i < 4; ++i) {
    std::memcpy(band + i * kBandBytes, PlaneMemory(machine, kBandPlanes[i]) + offset, kBandBytes);
  }
}

// In every plane of the selected page: the 300 lines from `from` go to
// `to` (memmove: up or down, no source byte is overwritten before it is
// read), then band fills the 100 lines at band_offset.
void ShiftAndFill(Machine& machine, int from, int to, int band_offset, const uint8_t* band) {
  for (int i = 0; i < 4; ++i) {
    uint8_t* plane = PlaneMemory(machine, kBandPlanes[i]);
    std::memmove(plane + to, plane + from, kMovedBytes);
    std::memcpy(plane + band_offset, band + i * kBandBytes, kBandBytes);
  }
}

}  // namespace

void ScrollCanvas(Machine& machine, ScrollDirection direction) {
  // Page1Band is declared second so that it is given back first.
  HeapBand page0_band(machine);
  HeapBand page1_band(machine);

  // DOWN: each page's top band leaves it, the rest moves up 100 lines and the
  // other page's top band comes in at the bottom (page 0's wraps round to
  // page 1). UP: the mirror image, through the bottom bands.
  const bool down = direction == ScrollDirection::ScrollDown;
  const int leaving = down ? kTopBand : kBottomBand;
  const int arriving = down ? kBottomBand : kTopBand;
  const int from = down ? kBandBytes : 0;
  const int to = down ? 0 : kBandBytes;

  SelectPage(machine, 1);
  SaveBand(machine, leaving, page1_band.Bytes);
  SelectPage(machine, 0);
  SaveBand(machine, leaving, page0_band.Bytes);
  SelectPage(machine, 1);
  ShiftAndFill(machine, from, to, arriving, page0_band.Bytes);
  SelectPage(machine, 0);
  ShiftAndFill(machine, from, to, arriving, page1_band.Bytes);
}

}  // namespace pavo
