#pragma once
// Runs the real quarvel-cli binary and captures what it prints.
#include <string>
#include <vector>

#include "store/storage.hpp"

namespace quarvel::test {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `cli args...` with --private-dir/--documents-dir of storage in front.
CliResult RunCli(const std::string& cli, const Storage& storage, const std::vector<std::string>& args);
// Runs `cli args...` as given.
CliResult RunCliRaw(const std::string& cli, const std::vector<std::string>& args);

}  // namespace quarvel::test
