#pragma once
// The order of names people read: ICU's collation for the locale the environment names.
// The CLI and the app both sort through it, so both give one order for one library.
#include <string>
#include <string_view>

#include "store/library.hpp"
#include "store/storage.hpp"

namespace quarvel {

// The ICU locale of a POSIX locale value: the codeset and modifier are dropped
// ("de_DE.UTF-8@euro" gives "de_DE"). "C", "POSIX", an empty value and anything that is
// not a plain locale name give "", ICU's root order.
std::string IcuLocaleOf(std::string_view posix_value);

// The ICU locale for collating in this environment: the first of LC_ALL, LC_COLLATE and
// LANG that is set and not empty, through IcuLocaleOf.
std::string CollationLocale(const EnvLookup& env = ProcessEnvironment());

// Compares UTF-8 names in the collation of `icu_locale` ("" for the root order). A locale
// ICU has no data for collates in the root order; bytes that are not UTF-8 compare as
// U+FFFD. Each call makes a collator of its own (cheap: ICU caches the locale's data);
// copies of the comparison share it, so use them from one thread at a time.
NameLess CollationNameLess(const std::string& icu_locale);

}  // namespace quarvel
