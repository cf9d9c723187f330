#pragma once
// The device a desktop run stands in for: "--device WIDTHxHEIGHT@DPI".
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::device {

struct DeviceSpec {
  int width = 0;  // screen resolution, pixels
  int height = 0;
  int dpi = 0;  // screen density
  bool operator==(const DeviceSpec&) const = default;
};

// Parses "1080x1920@480". Sides from 100 to 10000 pixels, density from 50 to 1000 dpi; on a
// bad text *error says why and nullopt comes back.
std::optional<DeviceSpec> ParseDeviceSpec(std::string_view text, std::string* error = nullptr);

}  // namespace quarvel::device
