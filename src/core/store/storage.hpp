#pragma once
// The two places the program keeps files: the application-private storage directory
// (the tables, the working pictures, settings) and the user's documents area (the
// documents' JPEG and PDF files and the table backups).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarvel {

namespace fs = std::filesystem;

struct Storage {
  Storage() = default;
  Storage(fs::path private_folder, fs::path documents_folder, fs::path working_folder = {})
      : private_dir(std::move(private_folder)),
        documents_dir(std::move(documents_folder)),
        working_dir(std::move(working_folder)) {}

  fs::path private_dir;
  fs::path documents_dir;
  // Where the scan screens leave their working pictures ("Photo.jpg", the pages) for the save
  // screen; empty means the private storage. A quarvel-cli run uses a folder of its own, so
  // it never reads or replaces the working pictures of the app or of another run.
  fs::path working_dir;

  fs::path PrivateFile(std::string_view name) const { return private_dir / fs::path(std::string(name)); }
  const fs::path& WorkingDir() const { return working_dir.empty() ? private_dir : working_dir; }
  fs::path WorkingFile(std::string_view name) const { return WorkingDir() / fs::path(std::string(name)); }
  fs::path DocumentsFile(std::string_view relative) const { return documents_dir / fs::path(std::string(relative)); }
};

// Reads an environment variable; empty optional when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
EnvLookup ProcessEnvironment();

inline constexpr std::string_view kAppName = "Quarvel";

// What the desktop toolkit answers for an application named "Quarvel" (no organisation):
// $XDG_DATA_HOME/Quarvel, else ~/.local/share/Quarvel.
fs::path DefaultPrivateDir(const EnvLookup& env);
// The XDG documents folder from user-dirs.dirs, else ~/Documents.
fs::path DefaultDocumentsDir(const EnvLookup& env);

// The defaults, overridden by QUARVEL_PRIVATE_DIR and QUARVEL_DOCUMENTS_DIR.
Storage StorageFromEnvironment(const EnvLookup& env = ProcessEnvironment());

}  // namespace quarvel
