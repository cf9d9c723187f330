#pragma once
// A JPEG turned by quarter turns, for the copy of a document's first page when that page is
// turned: losslessly where the image allows it, else decoded, turned and encoded again.
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

struct TurnedJpeg {
  std::string jpeg;
  bool lossless = true;  // the DCT blocks were moved (or nothing was turned); else re-encoded
};

// The JPEG turned quarter_turns clockwise (any integer; taken modulo 4). A lossless turn
// moves the DCT blocks as they are, which needs whole MCUs along the edges the turn carries
// to the other side (the height for 90 degrees, both for 180, the width for 270); otherwise
// the image is decoded, turned and encoded at `quality` with its chroma subsampling. nullopt,
// with why, when the bytes are no JPEG that can be decoded.
std::optional<TurnedJpeg> TurnJpeg(std::string_view jpeg, int quarter_turns, int quality, std::string* why = nullptr);

}  // namespace quarvel
