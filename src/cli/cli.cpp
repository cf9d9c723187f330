#include "cli.hpp"

#include "store/record_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace quarvel::cli {
namespace {

std::map<std::string_view, Command>& Registry() {
  static std::map<std::string_view, Command> r;
  return r;
}

bool Contains(const std::vector<std::string_view>& v, std::string_view s) {
  for (auto x : v)
    if (x == s) return true;
  return false;
}

}  // namespace

Registrar::Registrar(const Command& c) { Registry().emplace(c.name, c); }
const std::map<std::string_view, Command>& Commands() { return Registry(); }

Args::Args(std::vector<std::string> raw, std::vector<std::string_view> value_options,
           std::vector<std::string_view> flags) {
  bool options_done = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::string& a = raw[i];
    if (options_done || a.size() < 3 || !a.starts_with("--")) {
      if (!options_done && a == "--") {
        options_done = true;
        continue;
      }
      positional_.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    std::optional<std::string> inline_value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (Contains(value_options, name)) {
      if (inline_value) {
        ordered_.emplace_back(name, *inline_value);
      } else {
        if (i + 1 >= raw.size()) throw UsageError("--" + name + " needs a value");
        ordered_.emplace_back(name, raw[++i]);
      }
    } else if (Contains(flags, name)) {
      if (inline_value) throw UsageError("--" + name + " takes no value");
      ordered_.emplace_back(name, "");
    } else {
      throw UsageError("unknown option --" + name);
    }
  }
}

const std::string& Args::Positional(std::size_t i, std::string_view what) const {
  if (i >= positional_.size()) throw UsageError("missing " + std::string(what));
  return positional_[i];
}

void Args::ExpectPositionals(std::size_t min, std::size_t max) const {
  if (positional_.size() < min) throw UsageError("too few arguments");
  if (positional_.size() > max) throw UsageError("unexpected argument '" + positional_[max] + "'");
}

bool Args::Flag(std::string_view name) const {
  for (auto& [k, v] : ordered_)
    if (k == name) return true;
  return false;
}

std::optional<std::string> Args::Value(std::string_view name) const {
  std::optional<std::string> r;
  for (auto& [k, v] : ordered_)
    if (k == name) r = v;
  return r;
}

std::vector<std::string> Args::Values(std::string_view name) const {
  std::vector<std::string> r;
  for (auto& [k, v] : ordered_)
    if (k == name) r.push_back(v);
  return r;
}

std::string Shown(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto hex = [&](const char* format, unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, format, v);
    out += buf;
  };
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) hex("\\x%02x", c);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const std::size_t len = records::Utf8SequenceLength(s, i);
    if (len == 0) {
      hex("\\x%02x", c);
      ++i;
      continue;
    }
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F.
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (len == 2 && c == 0xC2 && c1 < 0xA0) hex("\\u%04x", c1);
    else out.append(s, i, len);
    i += len;
  }
  return out;
}

std::string JsonString(std::string_view raw) {
  const std::string s = records::SanitizeUtf8(std::string(raw));
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void JsonWriter::Separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) os_ << ',';
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::BeginObject() { Separate(); os_ << '{'; first_.push_back(true); return *this; }
JsonWriter& JsonWriter::EndObject() {
  first_.pop_back();
  os_ << '}';
  if (first_.empty()) os_ << '\n';
  return *this;
}
JsonWriter& JsonWriter::BeginArray() { Separate(); os_ << '['; first_.push_back(true); return *this; }
JsonWriter& JsonWriter::EndArray() {
  first_.pop_back();
  os_ << ']';
  if (first_.empty()) os_ << '\n';
  return *this;
}
JsonWriter& JsonWriter::Key(std::string_view k) { Separate(); os_ << JsonString(k) << ':'; after_key_ = true; return *this; }
JsonWriter& JsonWriter::String(std::string_view v) { Separate(); os_ << JsonString(v); return *this; }
// Numbers go through to_chars: JSON wants "." and no digit grouping whatever locale the
// process or the stream carries.
JsonWriter& JsonWriter::Int(std::int64_t v) {
  Separate();
  char buf[24];
  os_.write(buf, std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
  return *this;
}
JsonWriter& JsonWriter::Number(double v) {
  Separate();
  if (!std::isfinite(v)) {
    os_ << "null";
  } else {
    char buf[32];  // 17 significant digits, sign, point and exponent
    os_.write(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17).ptr - buf);
  }
  return *this;
}
JsonWriter& JsonWriter::Bool(bool v) { Separate(); os_ << (v ? "true" : "false"); return *this; }
JsonWriter& JsonWriter::Null() { Separate(); os_ << "null"; return *this; }

std::string FolderChoiceHint(Library::LookupProblem problem, std::string_view by_name, std::string_view by_id) {
  switch (problem) {
    case Library::LookupProblem::kNameAndId:
      return ": give " + std::string(by_name) + " or " + std::string(by_id) + " to choose";
    case Library::LookupProblem::kSharedName:
      return ": give " + std::string(by_id) + " with one of the ids";
    default:
      return "";
  }
}

int Refuse(Context& ctx, std::string_view message) {
  if (ctx.json) {
    JsonWriter(ctx.out).BeginObject().Field("error", message).EndObject();
  } else {
    ctx.err << Shown(message) << '\n';
  }
  return kRefused;
}

}  // namespace quarvel::cli
