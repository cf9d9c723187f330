/*
 * Builds the five tag tables at compile time and hands them out by key. Row() turns one line of
 * text into a TagRow, and HexId() derives the number from the id text, so the two forms cannot
 * disagree. Each array of rows is wrapped in a TagSet that points at it without copying, and
 * getSet() picks a TagSet by its key. All of it is constant data with static lifetime, so the
 * tables need no set-up call and can be read from several threads at once.
 */
#include "exif/tags.hpp"

#include <array>

namespace quarvel {
namespace {

// Row() calls this while the constexpr tables are built, so it runs in the compiler. An id text
// shorter than two characters makes substr throw, which in a constant expression stops the build
// instead of failing at run time.
constexpr std::uint16_t HexId(std::string_view id) {
  // "0x" followed by hex digits.
  std::uint16_t v = 0;
  // The first two characters are skipped by position and not compared with "0x". An id that is
  // just "0x" leaves no digits and yields 0, the same number as "0x0000".
  for (char c : id.substr(2)) {
    // Gives '7' the value 7, 'c' the value 12 and 'C' also 12. The last branch takes everything
    // the first two tests did not, so the text must hold hex digits only; other characters are not
    // rejected here.
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10;
    // Each step moves the digits so far up by one hex place and adds the new one: "0x0112" goes 0,
    // 1, 17, 274. The sum is computed as int, and the cast brings it back to 16 bits. Four digits
    // fit exactly; a fifth would push the first one out.
    v = static_cast<std::uint16_t>(v * 16 + d);
  }
  return v;
}

// letters: chunky, planar, ycc, compressed, e.g. "MMMJ".
constexpr TagRow Row(std::string_view id, std::string_view field_name, std::string_view tag_name,
                     std::string_view letters) {
  // The views point into the string literals passed in, which live as long as the program, so a
  // row can be copied freely. Each letter becomes a view of length one: "NNMJ" gives N for chunky,
  // N for planar, M for ycc and J for compressed. Exactly four letters are expected: with three,
  // `compressed` would be empty without any error, and with fewer than three the last substr would
  // throw and stop the build.
  return TagRow{id,
                HexId(id),
                field_name,
                tag_name,
                letters.substr(0, 1),
                letters.substr(1, 1),
                letters.substr(2, 1),
                letters.substr(3, 1)};
}

// The array size is deduced from the rows, so adding one needs no change here, only in the
// static_assert below. Rows are in ascending id order for the reader's sake; TagSet::rowsFor()
// scans from the front and does not rely on it. It does stop after the first run of equal ids, so
// rows sharing an id would have to be neighbours to be found together.
constexpr std::array kPrimaryRows{
    Row("0x0100", "ImageWidth", "Image width", "MMMJ"),
    Row("0x0101", "ImageLength", "Image height", "MMMJ"),
    Row("0x0102", "BitsPerSample", "Number of bits per component", "MMMJ"),
    Row("0x0103", "Compression", "Compression scheme", "MMMJ"),
    Row("0x0106", "PhotometricInterpretation", "Pixel composition", "MMMN"),
    Row("0x010e", "ImageDescription", "Description of image", "RRRR"),
    Row("0x010f", "Make", "Manufacturer of image input equipment", "RRRR"),
    Row("0x0110", "Model", "Model of image input equipment", "RRRR"),
    Row("0x0111", "StripOffsets", "Image data location", "MMMN"),
    Row("0x0112", "Orientation", "Orientation of image", "RRRR"),
    Row("0x0115", "SamplesPerPixel", "Number of components", "MMMJ"),
    Row("0x0116", "RowsPerStrip", "Number of rows per strip", "MMMN"),
    Row("0x0117", "StripByteCounts", "Bytes per compressed strip", "MMMN"),
    Row("0x011a", "XResolution", "Image resolution in width direction", "MMMM"),
    Row("0x011b", "YResolution", "Image resolution in height direction", "MMMM"),
    Row("0x011c", "PlanarConfiguration", "Image data arrangement", "OMOJ"),
    Row("0x0128", "ResolutionUnit", "Unit of X and Y resolution", "MMMM"),
    Row("0x012d", "TransferFunction", "Transfer function", "RRRR"),
    Row("0x0131", "Software", "Software used", "OOOO"),
    Row("0x0132", "DateTime", "File change date and time", "RRRR"),
    Row("0x013b", "Artist", "Person who created the image", "OOOO"),
    Row("0x013e", "WhitePoint", "White point chromaticity", "OOOO"),
    Row("0x013f", "PrimaryChromaticities", "Chromaticities of primaries", "OOOO"),
    Row("0x0201", "JPEGInterchangeFormat", "Offset to JPEG SOI", "NNNN"),
    Row("0x0202", "JPEGInterchangeFormatLength", "Bytes of JPEG data", "NNNN"),
    Row("0x0211", "YCbCrCoefficients", "Color space transformation matrix coefficients", "NNOO"),
    Row("0x0212", "YCbCrSubSampling", "Subsampling ratio of Y to C", "NNMJ"),
    Row("0x0213", "YCbCrPositioning", "Y and C positioning", "NNMM"),
    Row("0x0214", "ReferenceBlackWhite", "Pair of black and white reference values", "OOOO"),
    Row("0x8298", "Copyright", "Copyright holder", "OOOO"),
    Row("0x8769", "ExifIFDPointer", "Exif IFD Pointer", "MMMM"),
    Row("0x8825", "GPSInfoIFDPointer", "GPS Info IFD Pointer", "OOOO"),
};

// Same tags as the 0th IFD; only the requirement letters differ.
constexpr std::array kThumbnailRows{
    Row("0x0100", "ImageWidth", "Image width", "MMMJ"),
    Row("0x0101", "ImageLength", "Image height", "MMMJ"),
    Row("0x0102", "BitsPerSample", "Number of bits per component", "MMMJ"),
    Row("0x0103", "Compression", "Compression scheme", "MMMM"),
    Row("0x0106", "PhotometricInterpretation", "Pixel composition", "MMMJ"),
    Row("0x010e", "ImageDescription", "Description of image", "OOOO"),
    Row("0x010f", "Make", "Manufacturer of image input equipment", "OOOO"),
    Row("0x0110", "Model", "Model of image input equipment", "OOOO"),
    Row("0x0111", "StripOffsets", "Image data location", "MMMN"),
    Row("0x0112", "Orientation", "Orientation of image", "OOOO"),
    Row("0x0115", "SamplesPerPixel", "Number of components", "MMMJ"),
    Row("0x0116", "RowsPerStrip", "Number of rows per strip", "MMMN"),
    Row("0x0117", "StripByteCounts", "Bytes per compressed strip", "MMMN"),
    Row("0x011a", "XResolution", "Image resolution in width direction", "MMMM"),
    Row("0x011b", "YResolution", "Image resolution in height direction", "MMMM"),
    Row("0x011c", "PlanarConfiguration", "Image data arrangement", "OMOJ"),
    Row("0x0128", "ResolutionUnit", "Unit of X and Y resolution", "MMMM"),
    Row("0x012d", "TransferFunction", "Transfer function", "OOOO"),
    Row("0x0131", "Software", "Software used", "OOOO"),
    Row("0x0132", "DateTime", "File change date and time", "OOOO"),
    Row("0x013b", "Artist", "Person who created the image", "OOOO"),
    Row("0x013e", "WhitePoint", "White point chromaticity", "OOOO"),
    Row("0x013f", "PrimaryChromaticities", "Chromaticities of primaries", "OOOO"),
    Row("0x0201", "JPEGInterchangeFormat", "Offset to JPEG SOI", "NNNM"),
    Row("0x0202", "JPEGInterchangeFormatLength", "Bytes of JPEG data", "NNNM"),
    Row("0x0211", "YCbCrCoefficients", "Color space transformation matrix coefficients", "NNOO"),
    Row("0x0212", "YCbCrSubSampling", "Subsampling ratio of Y to C", "NNMJ"),
    Row("0x0213", "YCbCrPositioning", "Y and C positioning", "NNOO"),
    Row("0x0214", "ReferenceBlackWhite", "Pair of black and white reference values", "OOOO"),
    Row("0x8298", "Copyright", "Copyright holder", "OOOO"),
    Row("0x8769", "ExifIFDPointer", "Exif IFD Pointer", "OOOO"),
    Row("0x8825", "GPSInfoIFDPointer", "GPS Info IFD Pointer", "OOOO"),
};

// The third column is what IFDEntry::tagName() returns for a known tag, so changing a spelling
// there changes the name callers see. The fourth column is descriptive text. None of these ids
// occurs in the 0th IFD table, so looking up an Exif tag such as 0x829a there finds nothing.
constexpr std::array kExifRows{
    Row("0x829a", "ExposureTime", "Exposure time", "RRRR"),
    Row("0x829d", "FNumber", "F number", "OOOO"),
    Row("0x8822", "ExposureProgram", "Exposure program", "OOOO"),
    Row("0x8824", "SpectralSensitivity", "Spectral sensitivity", "OOOO"),
    Row("0x8827", "ISOSpeedRatings", "ISO speed ratings", "OOOO"),
    Row("0x8828", "OECF", "Optoelectric coefficient", "OOOO"),
    Row("0x9000", "ExifVersion", "Exif Version", "MMMM"),
    Row("0x9003", "DateTimeOriginal", "Date and time original image was generated", "OOOO"),
    Row("0x9004", "DateTimeDigitized", "Date and time image was made digital data", "OOOO"),
    Row("0x9101", "ComponentsConfiguration", "Meaning of each component", "NNNM"),
    Row("0x9102", "CompressedBitsPerPixel", "Image compression mode", "NNNO"),
    Row("0x9201", "ShutterSpeedValue", "Shutter speed", "OOOO"),
    Row("0x9202", "ApertureValue", "Aperture", "OOOO"),
    Row("0x9203", "BrightnessValue", "Brightness", "OOOO"),
    Row("0x9204", "ExposureBiasValue", "Exposure bias", "OOOO"),
    Row("0x9205", "MaxApertureValue", "Maximum lens aperture", "OOOO"),
    Row("0x9206", "SubjectDistance", "Subject distance", "OOOO"),
    Row("0x9207", "MeteringMode", "Metering mode", "OOOO"),
    Row("0x9208", "LightSource", "Light source", "OOOO"),
    Row("0x9209", "Flash", "Flash", "RRRR"),
    Row("0x920a", "FocalLength", "Lens focal length", "OOOO"),
    Row("0x9214", "SubjectArea", "Subject area", "OOOO"),
    Row("0x927c", "MakerNote", "Manufacturer notes", "OOOO"),
    Row("0x9286", "UserComment", "User comments", "OOOO"),
    Row("0x9290", "SubSecTime", "DateTime subseconds", "OOOO"),
    Row("0x9291", "SubSecTimeOriginal", "DateTimeOriginal subseconds", "OOOO"),
    Row("0x9292", "SubSecTimeDigitized", "DateTimeDigitized subseconds", "OOOO"),
    Row("0xa000", "FlashpixVersion", "Supported Flashpix version", "MMMM"),
    Row("0xa001", "ColorSpace", "Color space information", "MMMM"),
    Row("0xa002", "PixelXDimension", "Valid image width", "NNNM"),
    Row("0xa003", "PixelYDimension", "Valid image height", "NNNM"),
    Row("0xa004", "RelatedSoundFile", "Related audio file", "OOOO"),
    Row("0xa005", "InteroperabilityIFDPointer", "Interoperability IFD Pointer", "NNNO"),
    Row("0xa20b", "FlashEnergy", "Flash energy", "OOOO"),
    Row("0xa20c", "SpatialFrequencyResponse", "Spatial frequency response", "OOOO"),
    Row("0xa20e", "FocalPlaneXResolution", "Focal plane X resolution", "OOOO"),
    Row("0xa20f", "FocalPlaneYResolution", "Focal plane Y resolution", "OOOO"),
    Row("0xa210", "FocalPlaneResolutionUnit", "Focal plane resolution unit", "OOOO"),
    Row("0xa214", "SubjectLocation", "Subject location", "OOOO"),
    Row("0xa215", "ExposureIndex", "Exposure index", "OOOO"),
    Row("0xa217", "SensingMethod", "Sensing method", "OOOO"),
    Row("0xa300", "FileSource", "File source", "OOOO"),
    Row("0xa301", "SceneType", "Scene type", "OOOO"),
    Row("0xa302", "CFAPattern", "CFA pattern", "OOOO"),
    Row("0xa401", "CustomRendered", "Custom image processing", "OOOO"),
    Row("0xa402", "ExposureMode", "Exposure mode", "RRRR"),
    Row("0xa403", "WhiteBalance", "White balance", "RRRR"),
    Row("0xa404", "DigitalZoomRatio", "Digital zoom ratio", "OOOO"),
    Row("0xa405", "FocalLengthIn35mmFilm", "Focal length in 35 mm film", "OOOO"),
    Row("0xa406", "SceneCaptureType", "Scene capture type", "RRRR"),
    Row("0xa407", "GainControl", "Gain control", "OOOO"),
    Row("0xa408", "Contrast", "Contrast", "OOOO"),
    Row("0xa409", "Saturation", "Saturation", "OOOO"),
    Row("0xa40a", "Sharpness", "Sharpness", "OOOO"),
    Row("0xa40b", "DeviceSettingDescription", "Device settings description", "OOOO"),
    Row("0xa40c", "SubjectDistanceRange", "Subject distance range", "OOOO"),
    Row("0xa420", "ImageUniqueID", "Unique image ID", "OOOO"),
};

// The ids run from 0 to 0x1e without a gap, which gives the 31 rows. Id 0 is a real tag here, so
// it must not be used to mean "no tag"; an empty span from rowsFor() means that. These small ids
// are also meaningful only together with their table.
constexpr std::array kGpsRows{
    Row("0x0000", "GPSVersionID", "GPS tag version", "OOOO"),
    Row("0x0001", "GPSLatitudeRef", "North or South Latitude", "OOOO"),
    Row("0x0002", "GPSLatitude", "Latitude", "OOOO"),
    Row("0x0003", "GPSLongitudeRef", "East or West Longitude", "OOOO"),
    Row("0x0004", "GPSLongitude", "Longitude", "OOOO"),
    Row("0x0005", "GPSAltitudeRef", "Altitude reference", "OOOO"),
    Row("0x0006", "GPSAltitude", "Altitude", "OOOO"),
    Row("0x0007", "GPSTimeStamp", "GPS time (atomic clock)", "OOOO"),
    Row("0x0008", "GPSSatellites", "GPS satellites used for measurement", "OOOO"),
    Row("0x0009", "GPSStatus", "GPS receiver status", "OOOO"),
    Row("0x000a", "GPSMeasureMode", "GPS measurement mode", "OOOO"),
    Row("0x000b", "GPSDOP", "Measurement precision", "OOOO"),
    Row("0x000c", "GPSSpeedRef", "Speed unit", "OOOO"),
    Row("0x000d", "GPSSpeed", "Speed of GPS receiver", "OOOO"),
    Row("0x000e", "GPSTrackRef", "Reference for direction of movement", "OOOO"),
    Row("0x000f", "GPSTrack", "Direction of movement", "OOOO"),
    Row("0x0010", "GPSImgDirectionRef", "Reference for direction of image", "OOOO"),
    Row("0x0011", "GPSImgDirection", "Direction of image", "OOOO"),
    Row("0x0012", "GPSMapDatum", "Geodetic survey data used", "OOOO"),
    Row("0x0013", "GPSDestLatitudeRef", "Reference for latitude of destination", "OOOO"),
    Row("0x0014", "GPSDestLatitude", "Latitude of destination", "OOOO"),
    Row("0x0015", "GPSDestLongitudeRef", "Reference for longitude of destination", "OOOO"),
    Row("0x0016", "GPSDestLongitude", "Longitude of destination", "OOOO"),
    Row("0x0017", "GPSDestBearingRef", "Reference for bearing of destination", "OOOO"),
    Row("0x0018", "GPSDestBearing", "Bearing of destination", "OOOO"),
    Row("0x0019", "GPSDestDistanceRef", "Reference for distance to destination", "OOOO"),
    Row("0x001a", "GPSDestDistance", "Distance to destination", "OOOO"),
    Row("0x001b", "GPSProcessingMethod", "Name of GPS processing method", "OOOO"),
    Row("0x001c", "GPSAreaInformation", "Name of GPS area", "OOOO"),
    Row("0x001d", "GPSDateStamp", "GPS date", "OOOO"),
    Row("0x001e", "GPSDifferential", "GPS differential correction", "OOOO"),
};

// Id 0x0001 is also GPSLatitudeRef in the GPS table, so an entry must be looked up in the set of
// the directory it was read from. "NNNO" makes the tag optional for compressed data and not
// recorded for the three uncompressed layouts.
constexpr std::array kInteroperabilityRows{
    Row("0x0001", "InteroperabilityIndex", "Interoperability Identification", "NNNO"),
};

// Fails the build when a row is lost or added by accident, so a deliberate change to a table must
// change its count here too. Only the number of rows is compared: a mistyped id, or one row
// replaced by another, passes.
static_assert(kPrimaryRows.size() == 32 && kThumbnailRows.size() == 32 && kExifRows.size() == 57 &&
              kGpsRows.size() == 31 && kInteroperabilityRows.size() == 1);

}  // namespace

// constinit makes the compiler reject any initialisation that would have to run at start-up, so
// other static objects can use these sets whatever the order of initialisation. The extern
// declarations in tags.hpp give them external linkage; a const object at namespace scope would
// otherwise be visible in this translation unit only.
constinit const TagSet Tags_PRIMARY{"primary", "0th IFD TIFF Tags", kPrimaryRows};
// A set of its own, though its ids equal those of the primary table, because the key, the level
// text and several letters differ: Make is "RRRR" there and "OOOO" here.
constinit const TagSet Tags_THUMBNAIL{"thumbnail", "1th IFD TIFF Tags", kThumbnailRows};
constinit const TagSet Tags_EXIF{"exif", "0th IFD Exif Private Tags", kExifRows};
constinit const TagSet Tags_GPS{"gps", "0th IFD GPS Info Tags", kGpsRows};
// The set stores a span over the array, not a copy, so the array has to keep static lifetime. A
// one-row table needs no special handling in rowsFor().
constinit const TagSet Tags_INTEROPERABILITY{"interoperability", "0th IFD Interoperability Tags",
                                             kInteroperabilityRows};

// Keys are compared exactly, including case: "gps" finds the GPS table, while "GPS" or an empty
// key finds none. The pointer refers to a static object, so the caller does not own it and may
// keep it.
const TagSet* Tags::getSet(std::string_view key) {
  // A new table has to be listed here as well as defined above, or it cannot be reached by key.
  // The keys differ from one another, so the order of the list does not affect the result.
  for (const TagSet* s : {&Tags_PRIMARY, &Tags_THUMBNAIL, &Tags_EXIF, &Tags_GPS, &Tags_INTEROPERABILITY})
    if (s->key() == key) return s;
  // Callers must test for this before using the pointer; no default table stands in for an unknown
  // key.
  return nullptr;
}

}  // namespace quarvel
