// The options listed by the usage text (`brinzel -?`), as it writes them.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace brinzel::test {

// Usage lines read "\n  -ci    = Crop all BMPs individually"; options that
// take a number keep the usage text's '#' ("-t#", "-cr#,#").
inline std::vector<std::string> usage_options(const std::string& usage) {
  std::vector<std::string> options;
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) != 0 || line.find(" = ") == std::string::npos) continue;
    std::string option = line.substr(2, line.find(' ', 2) - 2);
    options.push_back(option);
  }
  return options;
}

}  // namespace brinzel::test
