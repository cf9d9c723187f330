/*
 * Looks for the marker before writing it, so the call that creates the file still answers false.
 */
#include "navigation/adverts.hpp"

#include "store/files.hpp"

namespace quarvel::navigation {

bool AdsMarkerSeenBefore(const Storage& storage) {
  const auto marker = storage.PrivateFile(kAdsMarkerFile);
  if (files::Exists(marker)) return true;
  files::MakeDirs(storage.private_dir);
  files::WriteWhole(marker, kAdsMarkerContent);
  return false;
}

}  // namespace quarvel::navigation
