/*
 * Keeps the table of commands and prints text for people. Registrar objects fill the table during
 * static initialization, Commands gives read access to it, and Refuse sends plain messages through
 * Shown but leaves JSON ones as they are.
 */
#include "cli.hpp"

#include "store/record_text.hpp"

#include <cstdio>
#include <ostream>

namespace quarvel::cli {
namespace {

// Built on first use, because registrars in different source files run in no fixed order and may
// come before any global defined here.
std::map<std::string_view, Command>& Registry() {
  static std::map<std::string_view, Command> r;
  return r;
}

}  // namespace

// A second command of the same name is ignored: emplace keeps the first.
Registrar::Registrar(const Command& c) { Registry().emplace(c.name, c); }
const std::map<std::string_view, Command>& Commands() { return Registry(); }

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
          if (c < 0x20 || c == 0x7F)
            hex("\\x%02x", c);
          else
            out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // Zero marks a byte that starts no valid sequence; it is escaped alone and scanning resumes at
    // the next byte.
    const std::size_t len = records::Utf8SequenceLength(s, i);
    if (len == 0) {
      hex("\\x%02x", c);
      ++i;
      continue;
    }
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F.
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (len == 2 && c == 0xC2 && c1 < 0xA0)
      hex("\\u%04x", c1);
    else
      out.append(s, i, len);
    i += len;
  }
  return out;
}

std::string FolderChoiceHint(Library::LookupProblem problem, std::string_view by_name, std::string_view by_id) {
  switch (problem) {
    case Library::LookupProblem::kNameAndId:
      return ": give " + std::string(by_name) + " or " + std::string(by_id) + " to choose";
    case Library::LookupProblem::kSharedName: return ": give " + std::string(by_id) + " with one of the ids";
    default: return "";
  }
}

int Refuse(Context& ctx, std::string_view message) {
  if (ctx.json) {
    PrintJson(ctx.out, {{"error", std::string(message)}});
  } else {
    ctx.err << Shown(message) << '\n';
  }
  return kRefused;
}

}  // namespace quarvel::cli
