// Base64 (RFC 4648, with padding), for the image data of the terminals'
// image protocols.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pavo {

// Appends the base64 form of the bytes to out.
void AppendBase64(const uint8_t* bytes, size_t count, std::string& out);

// The bytes of base64 text; false when it holds anything else or is cut
// short. Padding ends the text.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>& bytes);

}  // namespace pavo
