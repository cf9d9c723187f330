// quarvel-cli: the scanner's library and editing steps without a screen.
#include <clocale>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli.hpp"

namespace {

void PrintHelp(std::ostream& os) {
  os << "usage: quarvel-cli [--private-dir DIR] [--documents-dir DIR] [--json] COMMAND [ARGS]\n\n"
        "Commands:\n";
  for (auto& [name, c] : quarvel::cli::Commands()) {
    std::string u(c.usage);
    os << "  " << u;
    if (u.size() < 38) os << std::string(38 - u.size(), ' ');
    else os << "\n" << std::string(40, ' ');
    os << c.summary << '\n';
  }
  os << "\nGlobal options:\n"
        "  --private-dir DIR     the application's private storage (tables, working files);\n"
        "                        default $QUARVEL_PRIVATE_DIR, else ~/.local/share/Quarvel\n"
        "  --documents-dir DIR   the documents area (ScannerJPG/, ScannerPDF/);\n"
        "                        default $QUARVEL_DOCUMENTS_DIR, else the XDG documents folder\n"
        "  --json                machine-readable output\n\n"
        "Exit status: 0 done, 1 refused (the message the app shows), 2 bad usage.\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quarvel::cli;
  std::setlocale(LC_ALL, "");
  std::vector<std::string> rest;
  quarvel::Storage storage = quarvel::StorageFromEnvironment();
  bool json = false, help = false;
  std::string command;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      auto take = [&](std::string_view name) -> std::optional<std::string> {
        if (a == name) {
          if (i + 1 >= argc) throw UsageError(std::string(name) + " needs a value");
          return std::string(argv[++i]);
        }
        std::string prefix = std::string(name) + "=";
        if (a.starts_with(prefix)) return a.substr(prefix.size());
        return std::nullopt;
      };
      if (a == "--") {
        rest.insert(rest.end(), argv + i, argv + argc);
        break;
      }
      if (auto dir = take("--private-dir")) storage.private_dir = *dir;
      else if (auto docs = take("--documents-dir")) storage.documents_dir = *docs;
      else if (a == "--json") json = true;
      else if (a == "--help" || a == "-h") help = true;
      else if (command.empty() && !a.starts_with("-")) command = a;
      else rest.push_back(a);
    }
  } catch (const UsageError& e) {
    std::cerr << "quarvel-cli: " << e.what() << "\n";
    return kUsage;
  }

  if (command.empty() || command == "help") {
    PrintHelp(help || command == "help" ? std::cout : std::cerr);
    return help || command == "help" ? kDone : kUsage;
  }
  auto it = Commands().find(command);
  if (it == Commands().end()) {
    std::cerr << "quarvel-cli: unknown command '" << command << "' (see --help)\n";
    return kUsage;
  }
  if (help) {
    std::cout << "usage: quarvel-cli " << it->second.usage << "\n  " << it->second.summary << "\n";
    return kDone;
  }
  Context ctx{storage, json, std::cout, std::cerr};
  try {
    return it->second.run(ctx, rest);
  } catch (const UsageError& e) {
    std::cerr << "quarvel-cli " << command << ": " << e.what() << "\n"
              << "usage: quarvel-cli " << it->second.usage << "\n";
    return kUsage;
  } catch (const std::exception& e) {
    // The last resort: a failure no command turned into a message of its own ends the run
    // with one instead of an abort. Files are written whole, so nothing is left half-done.
    std::cerr << "quarvel-cli " << command << ": could not finish: " << e.what() << "\n";
    return kRefused;
  }
}
