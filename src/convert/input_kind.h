// What an input holds, told by its first bytes and its length, never by its
// name: a PNG or JPEG image, a CEL picture whose header the file can hold,
// or something else, named where it is a known kind of image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pavo {

enum class InputKind { Unknown, Cel, Png, Jpeg };

// The bytes looked at: enough for every signature told apart.
inline constexpr std::size_t kSniffBytes = 16;

// head: the file's first bytes (up to kSniffBytes); size: its length. False
// with why in refusal for an input that is not converted (kind Unknown).
bool SniffInput(const uint8_t* head, std::size_t count, uint64_t size, InputKind& kind,
                std::string& refusal);

}  // namespace pavo
