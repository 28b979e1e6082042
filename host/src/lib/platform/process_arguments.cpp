/*
 * Rebuilds the argument list from the kernel's record of the command line, where a null byte ends
 * each argument, so callers need no argv.
 */
#include <fstream>
#include <iterator>

#include "desktop_shell.hpp"

namespace larkspen::platform {

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  for (size_t start = 0; start < all.size();) {
    const size_t end = all.find('\0', start);
    // Empty arguments survive: the bytes a, null, null, b, null give "a", "" and "b", and the last
    // null adds nothing.
    arguments.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace larkspen::platform
