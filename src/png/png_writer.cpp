/*
 * Streams the encoded frame into an OutputFile and places it only once the whole encoding has
 * succeeded; a failed one is discarded.
 */
#include "png/png_writer.h"

#include <cstdint>
#include <cstring>

#include "png/png_frame.h"

namespace pavo {

PlaceResult WritePng(const Frame& frame, const std::string& path, const OutputRules& rules,
                     Placed& placed, std::string& error) {
  placed = {};
  OutputFile out;
  if (!out.Create(path, error)) return PlaceResult::Failed;
  std::string png_error;
  const auto bytes = [&out](const uint8_t* data, std::size_t count) {
    return out.Write(data, count);
  };
  if (!WritePngBytes(frame, bytes, png_error)) {
    // The system's cause comes first; the encoder's message serves when no write error was
    // recorded.
    error = out.WriteErrno() != 0 ? std::strerror(out.WriteErrno()) : png_error;
    out.Discard();
    return PlaceResult::Failed;
  }
  return out.Place(rules, placed, error);
}

}  // namespace pavo
