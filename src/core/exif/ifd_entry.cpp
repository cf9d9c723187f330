/*
 * Decodes one 12-byte directory entry: tag id, type id, value count, and a 4-byte field with
 * either the value or its offset. The constructor resolves the tag and type, moves the stream to
 * the value and lets readContent decode it, then puts the stream behind the entry. The stream
 * carries shared state throughout: its byte order must already be set, and its value budget is
 * spent across entries.
 */
#include "exif/ifd_entry.hpp"

#include <algorithm>
#include <limits>

namespace quarvel {
namespace {

constexpr std::uint16_t kAscii = 2;

ExifNumber ReadByte(ExifStream& s) { return std::uint32_t{s.readU8()}; }
ExifNumber ReadShort(ExifStream& s) { return std::uint32_t{s.readU16()}; }
ExifNumber ReadLong(ExifStream& s) { return s.readU32(); }
ExifNumber ReadSLong(ExifStream& s) { return static_cast<std::int32_t>(s.readU32()); }

// n / d with an explicit rule for d == 0: infinity with the numerator's sign, NaN for 0/0.
double Quotient(double n, double d) {
  if (d != 0) return n / d;
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  return n > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
}
ExifNumber ReadRational(ExifStream& s) {
  // Two statements fix the order of the reads: numerator first, then denominator.
  double n = s.readU32();
  double d = s.readU32();
  return Quotient(n, d);
}
ExifNumber ReadSRational(ExifStream& s) {
  double n = static_cast<std::int32_t>(s.readU32());
  double d = static_cast<std::int32_t>(s.readU32());
  return Quotient(n, d);
}

// UTF-8 text up to the first zero byte; ill-formed sequences become U+FFFD.
std::string DecodeText(std::span<const std::byte> raw) {
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  // Without a zero byte, find returns the end and the whole value is text.
  std::size_t n = std::find(p, p + raw.size(), 0) - p;
  if (std::all_of(p, p + n, [](unsigned char c) { return c < 0x80; }))
    return std::string(reinterpret_cast<const char*>(p), n);
  std::string out;
  out.reserve(n + 8);
  for (std::size_t i = 0; i < n;) {
    unsigned char c = p[i];
    std::size_t len = 0;
    // These bounds apply to the second byte only. Narrowing them below rejects overlong forms (e0
    // 80), surrogates (ed a0) and code points above U+10FFFF (f4 90).
    unsigned char lo = 0x80, hi = 0xbf;
    if (c < 0x80)
      len = 1;
    else if (c >= 0xc2 && c <= 0xdf)
      len = 2;
    else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      if (c == 0xe0) lo = 0xa0;
      if (c == 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      if (c == 0xf0) lo = 0x90;
      if (c == 0xf4) hi = 0x8f;
    }
    // Bytes 80 to c1 and f5 to ff cannot start a sequence; each becomes one replacement.
    if (len == 0) {
      out += "\xef\xbf\xbd";
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      unsigned char b = p[i + k];
      // For e2 82 41 the loop stops at k = 2: one replacement is written and decoding resumes at
      // 41, so the letter is kept.
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xbf)) break;
    }
    if (k == len)
      out.append(reinterpret_cast<const char*>(p + i), len);
    else
      out += "\xef\xbf\xbd";  // the maximal ill-formed prefix becomes one replacement
    i += k;
  }
  return out;
}

}  // namespace

const std::array<TagType, 8> IFDEntry::TAG_TYPES{{
    {1, "BYTE", 1, ReadByte},
    {2, "ASCII", 1, ReadByte},
    {3, "SHORT", 2, ReadShort},
    {4, "LONG", 4, ReadLong},
    {5, "RATIONAL", 8, ReadRational},
    {7, "UNDEFINED", 1, ReadByte},
    {9, "SLONG", 4, ReadSLong},
    {10, "SRATIONAL", 8, ReadSRational},
}};

const TagType* IFDEntry::typeFor(std::uint16_t typeID) {
  for (const TagType& t : TAG_TYPES)
    if (t.id == typeID) return &t;
  return nullptr;
}

IFDEntry::IFDEntry(ExifStream& stream, const TagSet& tagSet, std::uint32_t offset) {
  const std::uint64_t start = stream.position();
  tagID_ = stream.readU16();
  typeID_ = stream.readU16();
  numData_ = stream.readU32();
  // Taken before the value is read, since that may move the stream far away.
  const std::uint64_t end = start + 12;

  tag_ = tagSet.rowsFor(tagID_);
  if (tag_.empty()) {
    static constexpr char kPrefix[] = "UnknownTag_0x";
    static constexpr char kHex[] = "0123456789abcdef";
    // Copies the 13 characters without the terminating zero; unknownLength_ marks the end of the
    // name.
    std::copy(kPrefix, kPrefix + 13, unknownName_);
    std::uint8_t n = 13;
    bool digits = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned d = (tagID_ >> shift) & 0xf;
      // Drops leading zeros but keeps the last digit: 0x00a4 gives "UnknownTag_0xa4" and 0 gives
      // "UnknownTag_0x0".
      if (d == 0 && !digits && shift != 0) continue;
      digits = true;
      unknownName_[n++] = kHex[d];
    }
    unknownLength_ = n;
  }

  type_ = typeFor(typeID_);
  if (type_ != nullptr) {
    // At most 2^32 - 1 values of at most 8 bytes: no overflow in 64 bits.
    const std::uint64_t bytes = std::uint64_t{numData_} * type_->size;
    // Up to 4 bytes stand in the field itself: two SHORTs fit, three take 6 bytes and are found
    // through an offset from the TIFF header.
    if (bytes > 4) stream.setPosition(std::uint64_t{offset} + stream.readU32());
    readContent(stream, bytes);
  }
  // Needed for an unknown type as well, whose 4-byte field has not been read.
  stream.setPosition(end);
}

void IFDEntry::readContent(ExifStream& stream, std::uint64_t bytes) {
  // Everything the value needs must be there before anything is allocated for it.
  stream.require(bytes);
  // Charged before allocating, so entries that point at the same bytes again still use up the
  // budget.
  stream.chargeValueBytes(bytes);
  // Tested before the count, so a single character is text and not a number; a count of 0 gives an
  // empty text.
  if (typeID_ == kAscii) {
    data_ = DecodeText(stream.readBytes(bytes));
    return;
  }
  if (numData_ == 1) {
    // Widens the ExifNumber to an ExifValue holding the same alternative.
    data_ = std::visit([](auto x) -> ExifValue { return x; }, type_->read(stream));
    return;
  }
  const std::uint64_t at = stream.position();
  const std::size_t n = numData_;
  // Reached with a count of 0, which gives an empty list, or of 2 and more. A type added to
  // TAG_TYPES needs a case here, or the default reads it as 8-byte fractions.
  switch (typeID_) {
    case 1:
    case 7: {
      ExifList l(ExifList::Kind::U8, n);
      // An empty vector may hand out a null pointer, which memcpy must not get even for 0 bytes.
      if (n) std::memcpy(l.data(), stream.at(at), n);
      data_ = std::move(l);
      break;
    }
    case 3: {
      ExifList l(ExifList::Kind::U16, n);
      for (std::size_t i = 0; i < n; ++i) {
        // The unchecked peeks rely on the require(bytes) above.
        std::uint16_t v = stream.peekU16(at + 2 * i);
        std::memcpy(l.data() + 2 * i, &v, 2);
      }
      data_ = std::move(l);
      break;
    }
    case 4:
    case 9: {
      ExifList l(typeID_ == 4 ? ExifList::Kind::U32 : ExifList::Kind::I32, n);
      for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t v = stream.peekU32(at + 4 * i);
        std::memcpy(l.data() + 4 * i, &v, 4);
      }
      data_ = std::move(l);
      break;
    }
    default: {  // RATIONAL, SRATIONAL
      ExifList l(ExifList::Kind::F64, n);
      for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t num = stream.peekU32(at + 8 * i), den = stream.peekU32(at + 8 * i + 4);
        // The signed cast comes before the division: ffffffff over 2 is -0.5 as SRATIONAL, about
        // 2147483647.5 as RATIONAL.
        double v = typeID_ == 5 ? Quotient(num, den)
                                : Quotient(static_cast<std::int32_t>(num), static_cast<std::int32_t>(den));
        std::memcpy(l.data() + 8 * i, &v, 8);
      }
      data_ = std::move(l);
      break;
    }
  }
  // Copying and peeking leave the position alone, so it is moved past the value here.
  stream.setPosition(at + bytes);
}

}  // namespace quarvel
