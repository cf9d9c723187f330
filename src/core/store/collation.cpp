#include "store/collation.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <memory>

namespace quarvel {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The collator of `icu_locale`, else of the root locale; nullptr only when ICU cannot
// make even that.
std::shared_ptr<const icu::Collator> MakeCollator(const std::string& icu_locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator;
  const icu::Locale locale = icu_locale.empty() ? icu::Locale::getRoot() : icu::Locale(icu_locale.c_str());
  if (!locale.isBogus()) collator.reset(icu::Collator::createInstance(locale, status));
  if (!collator || U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) collator.reset();
  }
  return collator;
}

}  // namespace

std::string IcuLocaleOf(std::string_view posix_value) {
  // language[_territory][.codeset][@modifier]
  const std::string_view name = posix_value.substr(0, posix_value.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX" || !IsAsciiLetter(name.front())) return {};
  for (char c : name)
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_' && c != '-') return {};
  return std::string(name);
}

std::string CollationLocale(const EnvLookup& env) {
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const auto value = env(variable);
    if (value && !value->empty()) return IcuLocaleOf(*value);
  }
  return {};
}

NameLess CollationNameLess(const std::string& icu_locale) {
  std::shared_ptr<const icu::Collator> collator = MakeCollator(icu_locale);
  if (!collator) return [](const std::string& a, const std::string& b) { return a < b; };
  // Compared directly in UTF-8: sort keys made up front measured more than twice as slow
  // for a folder of 4,000 names (the conversion to UTF-16 and the keys cost more than the
  // comparisons they save).
  return [collator](const std::string& a, const std::string& b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    return U_SUCCESS(status) ? order == UCOL_LESS : a < b;
  };
}

}  // namespace quarvel
