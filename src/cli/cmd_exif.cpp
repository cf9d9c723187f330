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

std::span<const std::byte> AsBytes(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

void JsonNumber(JsonWriter& j, const ExifNumber& n) {
  if (auto* u = std::get_if<std::uint32_t>(&n)) j.Int(*u);
  else if (auto* s = std::get_if<std::int32_t>(&n)) j.Int(*s);
  else j.Number(std::get<double>(n));  // infinities become null
}

void JsonValue(JsonWriter& j, const ExifValue& v) {
  if (auto* t = std::get_if<std::string>(&v)) {
    j.String(*t);
  } else if (auto* l = std::get_if<ExifList>(&v)) {
    j.BeginArray();
    for (std::size_t i = 0; i < l->size(); ++i) JsonNumber(j, (*l)[i]);
    j.EndArray();
  } else if (std::holds_alternative<std::monostate>(v)) {
    j.Null();
  } else if (auto* u = std::get_if<std::uint32_t>(&v)) {
    j.Int(*u);
  } else if (auto* s = std::get_if<std::int32_t>(&v)) {
    j.Int(*s);
  } else {
    j.Number(std::get<double>(v));
  }
}

const char* ByteOrder(Endian e) { return e == Endian::Little ? "II" : "MM"; }

int Probe(Context& ctx, const std::string& path) {
  auto size = files::Size(path);
  std::ifstream in(path, std::ios::binary);
  if (!size || !in) return Refuse(ctx, "Cannot read \"" + path + "\"");
  std::optional<int> orientation;
  std::string failure;
  if (*size > kExifProbeSize) {
    std::string head(kExifProbeSize, '\0');
    if (!in.read(head.data(), static_cast<std::streamsize>(head.size())))
      return Refuse(ctx, "Cannot read \"" + path + "\"");
    orientation = ParseOrientation(AsBytes(head), &failure);
  }
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject().Field("probed", orientation.has_value()).Key("orientation");
    if (orientation) j.Int(*orientation);
    else j.Null();
    if (!failure.empty()) j.Field("failure", failure);
    j.EndObject();
  } else if (!orientation) {
    ctx.out << "orientation: not probed (" << kExifProbeSize
            << " bytes or fewer; the previous orientation is kept)\n";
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
  if (args.Flag("json")) ctx.json = true;
  if (args.Flag("probe")) return Probe(ctx, path);

  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return Refuse(ctx, "\"" + path + "\" is a folder, not a picture");
  // The whole file, since offsets may point anywhere in it; a picture this large is no
  // photo of a page.
  constexpr std::uintmax_t kMaxFile = 256u << 20;
  if (auto size = files::Size(path); size && *size > kMaxFile)
    return Refuse(ctx, "\"" + path + "\" is larger than 256 MiB; --probe reads only its first 64 KiB");
  auto bytes = files::ReadWhole(path, kMaxFile);
  if (!bytes) return Refuse(ctx, "Cannot read \"" + path + "\"");

  std::optional<ExifInfo> info;
  try {
    info.emplace(AsBytes(*bytes));
  } catch (const ExifError& e) {
    return Refuse(ctx, "\"" + path + "\": " + e.what());
  }
  if (!info->ifds()) return Refuse(ctx, "\"" + path + "\" has no Exif segment right after the start of the JPEG");

  const IFDSet& set = *info->ifds();
  const std::pair<const char*, const std::optional<IFD>*> dirs[] = {{"primary", &set.primary},
                                                                    {"thumbnail", &set.thumbnail},
                                                                    {"exif", &set.exif},
                                                                    {"gps", &set.gps},
                                                                    {"interoperability", &set.interoperability}};
  const auto& thumb = info->thumbnailData();
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject().Field("byte_order", ByteOrder(info->tiffHeader()->endian()));
    j.Key("directories").BeginArray();
    for (auto& [key, ifd] : dirs) {
      if (!*ifd) continue;
      j.BeginObject().Field("ifd", key).Field("level", (*ifd)->level()).Field("entries", (*ifd)->numEnt());
      j.Key("fields").BeginObject();
      for (const IFDEntry* e : (*ifd)->fields()) {
        j.Key(e->tagName());
        JsonValue(j, e->data());
      }
      j.EndObject().EndObject();
    }
    j.EndArray().Key("thumbnail_length");
    if (thumb) j.Int(static_cast<std::int64_t>(thumb->size()));
    else j.Null();
    j.EndObject();
    return kDone;
  }
  ctx.out << "byte order: " << ByteOrder(info->tiffHeader()->endian())
          << (info->tiffHeader()->endian() == Endian::Little ? " (little-endian)" : " (big-endian)") << '\n';
  for (auto& [key, ifd] : dirs) {
    if (!*ifd) continue;
    ctx.out << (*ifd)->level() << " (" << key << ", " << (*ifd)->numEnt() << ((*ifd)->numEnt() == 1 ? " entry)\n" : " entries)\n");
    for (const IFDEntry* e : (*ifd)->fields())
      ctx.out << "  " << e->tagName() << ": " << Shown(FormatValue(e->data())) << '\n';  // tags are outside text
  }
  if (thumb) ctx.out << "thumbnail: " << thumb->size() << " bytes\n";
  else ctx.out << "thumbnail: none\n";
  return kDone;
}

QUARVEL_CLI_COMMAND({"exif", "exif FILE [--json] [--probe]",
                     "the Exif byte order, directories and thumbnail of a JPEG; --probe: the orientation the scan "
                     "screens take",
                     Exif});

}  // namespace
}  // namespace quarvel::cli
