#include "startup_timeline.hpp"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace larkspen {

namespace {

bool wanted() {
  static const bool on = [] {
    const char* value = std::getenv("LARKSPEN_STARTUP_TIMES");
    return value && std::strcmp(value, "1") == 0;
  }();
  return on;
}

// The process's creation, in seconds of the boot clock: field 22 of
// /proc/self/stat, counted in clock ticks since boot.
double process_start_seconds() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses: fields are counted
  // from the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index)
    if (index == 22) return std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return -1;
}

}  // namespace

double ms_since_process_start() {
  static const double started = process_start_seconds();
  if (started < 0) return -1;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - started) * 1000.0;
}

void mark_startup(std::string_view phase) {
  if (!wanted()) return;
  std::fprintf(stderr, "larkspen: startup %.*s %.1f\n", static_cast<int>(phase.size()), phase.data(),
               ms_since_process_start());
}

}  // namespace larkspen
