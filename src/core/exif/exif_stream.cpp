/*
 * Builds the message of a failed read, such as "4 bytes wanted at offset 10 of 12".
 */
#include "exif/exif_stream.hpp"

namespace quarvel {

ExifEndOfDataError::ExifEndOfDataError(std::uint64_t position, std::uint64_t wanted, std::size_t size)
    : ExifError("unexpected end of the Exif data: " + std::to_string(wanted) + " bytes wanted at offset " +
                std::to_string(position) + " of " + std::to_string(size)) {}

}  // namespace quarvel
