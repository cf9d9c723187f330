// quarvel-cli: the scanner's library and editing steps without a screen.
#include <CLI/CLI.hpp>

#include <clocale>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli.hpp"

namespace {

using namespace quarvel::cli;

const std::string kGlobalOptions = "Global options";

// --help: the usage line, each command's usage and summary in a column of 40, the global
// options with their descriptions in a column of 24, the exit statuses. A command's help is
// its usage and summary.
class HelpFormat : public CLI::Formatter {
 public:
  HelpFormat() { column_width(24); }

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override {
    if (app->get_parent()) {
      const Command& c = Commands().at(app->get_name());
      return "usage: quarvel-cli " + std::string(c.usage) + "\n  " + std::string(c.summary) + "\n";
    }
    return make_usage(app, "") + make_subcommands(app, mode) + make_group(kGlobalOptions, false, Globals(app)) + "\n" +
           make_footer(app);
  }

  std::string make_usage(const CLI::App* app, std::string) const override {
    std::string usage = "usage: quarvel-cli";
    for (const CLI::Option* o : Globals(app)) usage += " [" + make_option_name(o, false) + make_option_opts(o) + "]";
    return usage + " COMMAND [ARGS]\n";
  }

  std::string make_subcommand(const CLI::App* sub) const override {
    std::ostringstream out;
    CLI::detail::format_help(out, std::string(Commands().at(sub->get_name()).usage), sub->get_description(), 40);
    return out.str();
  }

 private:
  static std::vector<const CLI::Option*> Globals(const CLI::App* app) {
    return app->get_options([](const CLI::Option* o) { return o->get_group() == kGlobalOptions; });
  }
};

// The commands as --help lists them. They are not subcommands while the line is read: the
// command is the first argument that is no option, and the global options may stand anywhere.
void DescribeCommands(CLI::App& app) {
  for (const auto& [name, c] : Commands())
    app.add_subcommand(std::string(name), std::string(c.summary))->group("Commands");
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  CLI::App app;
  app.set_help_flag();
  app.formatter(std::make_shared<HelpFormat>());
  app.footer("Exit status: 0 done, 1 refused (the message the app shows), 2 bad usage.");
  CLI::Option* private_dir = AddValueOption(app, "--private-dir",
                                            "the application's private storage (tables, working files);\n"
                                            "default $QUARVEL_PRIVATE_DIR, else ~/.local/share/Quarvel");
  CLI::Option* documents_dir = AddValueOption(app, "--documents-dir",
                                              "the documents area (ScannerJPG/, ScannerPDF/);\n"
                                              "default $QUARVEL_DOCUMENTS_DIR, else the XDG documents folder");
  private_dir->option_text("DIR")->group(kGlobalOptions);
  documents_dir->option_text("DIR")->group(kGlobalOptions);
  CLI::Option* json = AddFlag(app, "--json", "machine-readable output")->group(kGlobalOptions);
  CLI::Option* help = AddFlag(app, "-h,--help")->group("");

  TakenOptions taken = TakeOptions(app, std::vector<std::string>(argv + 1, argv + argc));
  if (!taken.problem.empty()) {
    std::cerr << "quarvel-cli: " << taken.problem << "\n";
    return kUsage;
  }
  std::vector<std::string> rest = std::move(taken.rest);
  std::string command;
  for (auto a = rest.begin(); a != rest.end() && *a != "--"; ++a) {
    if (!a->starts_with("-")) {
      command = *a;
      rest.erase(a);
      break;
    }
  }

  const bool help_asked = help->count() > 0;
  if (command.empty() || command == "help") {
    DescribeCommands(app);
    const bool asked = help_asked || command == "help";
    (asked ? std::cout : std::cerr) << app.help();
    return asked ? kDone : kUsage;
  }
  auto it = Commands().find(command);
  if (it == Commands().end()) {
    std::cerr << "quarvel-cli: unknown command '" << command << "' (see --help)\n";
    return kUsage;
  }
  if (help_asked) {
    DescribeCommands(app);
    std::cout << app.get_subcommand(command)->help();
    return kDone;
  }
  quarvel::Storage storage = quarvel::StorageFromEnvironment();
  if (private_dir->count() > 0) storage.private_dir = private_dir->results().back();
  if (documents_dir->count() > 0) storage.documents_dir = documents_dir->results().back();
  Context ctx{storage, json->count() > 0, std::cout, std::cerr};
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
