// exif FILE [--json] [--probe]: what the EXIF reader finds in a picture.
#include <fstream>
#include <ostream>
#include <system_error>

#include "cli.hpp"
#include "exif/exif_info.hpp"
#include "exif/orientation_probe.hpp"
#include "store/files.hpp"

namespace quarvel::cli {
namespace {

// Only a view: the string must outlive it and must not be changed meanwhile.
std::span<const std::byte> AsBytes(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

// Visiting keeps the type the number is held in, so integers stay integers in the JSON.
Json JsonNumber(const ExifNumber& n) {
  return std::visit([](auto v) { return Json(v); }, n);  // infinities come out as null
}

// Tries each held type in turn: text, list, nothing, then the whole numbers. What remains must be
// a double; a type added to the variant needs its own case here, or the last get throws.
Json JsonValue(const ExifValue& v) {
  if (auto* t = std::get_if<std::string>(&v)) return *t;
  if (auto* l = std::get_if<ExifList>(&v)) {
    Json list = Json::array();
    for (std::size_t i = 0; i < l->size(); ++i) list.push_back(JsonNumber((*l)[i]));
    return list;
  }
  if (std::holds_alternative<std::monostate>(v)) return nullptr;
  if (auto* u = std::get_if<std::uint32_t>(&v)) return *u;
  if (auto* s = std::get_if<std::int32_t>(&v)) return *s;
  return std::get<double>(v);
}

// The two-letter marks with which a TIFF header states its byte order.
const char* ByteOrder(Endian e) { return e == Endian::Little ? "II" : "MM"; }

int Probe(Context& ctx, const std::string& path) {
  auto size = files::Size(path);
  std::ifstream in(path, std::ios::binary);
  if (!size || !in) return Refuse(ctx, "Cannot read \"" + path + "\"");
  std::optional<int> orientation;
  std::string failure;
  // The comparison is strict: a file of exactly kExifProbeSize bytes is not probed, one a byte
  // longer is. Unprobed files leave orientation empty, which is reported and not refused.
  if (*size > kExifProbeSize) {
    std::string head(kExifProbeSize, '\0');
    // A short read counts as a failure, as when the file shrank after its size was taken.
    if (!in.read(head.data(), static_cast<std::streamsize>(head.size())))
      return Refuse(ctx, "Cannot read \"" + path + "\"");
    // A failure text does not end the command; it is printed beside the orientation that came
    // back.
    orientation = ParseOrientation(AsBytes(head), &failure);
  }
  if (ctx.json) {
    Json probe = {{"probed", orientation.has_value()}, {"orientation", orientation ? Json(*orientation) : Json()}};
    if (!failure.empty()) probe["failure"] = failure;
    PrintJson(ctx.out, probe);
  } else if (!orientation) {
    ctx.out << "orientation: not probed (" << kExifProbeSize << " bytes or fewer; the previous orientation is kept)\n";
  } else {
    ctx.out << "orientation: " << *orientation;
    if (!failure.empty()) ctx.out << " (" << failure << ")";
    ctx.out << '\n';
  }
  return kDone;
}

int Exif(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {}, {"probe", "json"});
  args.ExpectPositionals(1, 1);
  const std::string& path = args.Positional(0, "FILE");
  // Only ever switches JSON on, so a setting already made in the context is kept.
  if (args.Flag("json")) ctx.json = true;
  // Leaves before the checks below, so the limit on whole files does not apply to a probe.
  if (args.Flag("probe")) return Probe(ctx, path);

  std::error_code ec;
  // An error while asking counts as "not a folder", so a path that does not exist is refused by
  // the read below.
  if (std::filesystem::is_directory(path, ec)) return Refuse(ctx, "\"" + path + "\" is a folder, not a picture");
  // The whole file, since offsets may point anywhere in it; a picture this large is no
  // photo of a page.
  constexpr std::uintmax_t kMaxFile = 256u << 20;
  // Checked apart from the read to give a more helpful message; exactly 256 MiB still passes. An
  // unknown size is left to ReadWhole, which gets the same limit and so also covers a file that
  // has grown since.
  if (auto size = files::Size(path); size && *size > kMaxFile)
    return Refuse(ctx, "\"" + path + "\" is larger than 256 MiB; --probe reads only its first 64 KiB");
  auto bytes = files::ReadWhole(path, kMaxFile);
  if (!bytes) return Refuse(ctx, "Cannot read \"" + path + "\"");

  // An optional, because the constructor may throw and the object is needed after the try block.
  std::optional<ExifInfo> info;
  try {
    info.emplace(AsBytes(*bytes));
  } catch (const ExifError& e) {
    return Refuse(ctx, "\"" + path + "\": " + e.what());
  }
  if (!info->ifds()) return Refuse(ctx, "\"" + path + "\" has no Exif segment right after the start of the JPEG");

  const IFDSet& set = *info->ifds();
  // Fixes the order of the output for both forms. The entries point into set, so no directory is
  // copied, and an empty one is skipped in the loops.
  const std::pair<const char*, const std::optional<IFD>*> dirs[] = {{"primary", &set.primary},
                                                                    {"thumbnail", &set.thumbnail},
                                                                    {"exif", &set.exif},
                                                                    {"gps", &set.gps},
                                                                    {"interoperability", &set.interoperability}};
  const auto& thumb = info->thumbnailData();
  if (ctx.json) {
    Json directories = Json::array();
    for (auto& [key, ifd] : dirs) {
      if (!*ifd) continue;
      Json fields = Json::object();
      // Keyed by tag name, so a later field of the same name would replace an earlier one.
      for (const IFDEntry* e : (*ifd)->fields()) fields[std::string(e->tagName())] = JsonValue(e->data());
      directories.push_back(
          {{"ifd", key}, {"level", (*ifd)->level()}, {"entries", (*ifd)->numEnt()}, {"fields", fields}});
    }
    // Without a thumbnail the length is null, which keeps it apart from a length of 0.
    PrintJson(ctx.out, {{"byte_order", ByteOrder(info->tiffHeader()->endian())},
                        {"directories", directories},
                        {"thumbnail_length", thumb ? Json(thumb->size()) : Json()}});
    return kDone;
  }
  ctx.out << "byte order: " << ByteOrder(info->tiffHeader()->endian())
          << (info->tiffHeader()->endian() == Endian::Little ? " (little-endian)" : " (big-endian)") << '\n';
  // The same walk as for JSON, but each value is turned into text by FormatValue and then escaped.
  for (auto& [key, ifd] : dirs) {
    if (!*ifd) continue;
    ctx.out << (*ifd)->level() << " (" << key << ", " << (*ifd)->numEnt()
            << ((*ifd)->numEnt() == 1 ? " entry)\n" : " entries)\n");
    for (const IFDEntry* e : (*ifd)->fields())
      ctx.out << "  " << e->tagName() << ": " << Shown(FormatValue(e->data())) << '\n';  // tags are outside text
  }
  if (thumb)
    ctx.out << "thumbnail: " << thumb->size() << " bytes\n";
  else
    ctx.out << "thumbnail: none\n";
  return kDone;
}

QUARVEL_CLI_COMMAND({"exif", "exif FILE [--json] [--probe]",
                     "the Exif byte order, directories and thumbnail of a JPEG; --probe: the orientation the scan "
                     "screens take",
                     Exif});

}  // namespace
}  // namespace quarvel::cli
