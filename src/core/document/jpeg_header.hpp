#pragma once
// What a PDF needs to know about a JPEG before embedding its bytes unchanged: the frame's
// size, sample precision and number of colour components, read from the first SOF marker.
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace quarvel {

struct JpegFrame {
  int width = 0, height = 0;
  int components = 0;  // 1 grey, 3 colour
  int precision = 0;   // bits per sample
  bool progressive = false;
};

// The frame header, or nullopt with *error set when the bytes are not a JPEG or hold a
// frame a PDF reader cannot show from DCTDecode: lossless or arithmetic coding, a precision
// other than 8 bits, other than 1 or 3 components, or a height left to a DNL marker.
// Reads markers only up to the frame header; every length is checked against the bytes.
std::optional<JpegFrame> ReadJpegFrame(std::span<const std::byte> bytes, std::string* error = nullptr);

}  // namespace quarvel
