#pragma once
// What the profile's stores (drafts, the bin of closed tabs) share: their
// entries' time stamps and the listing of a folder they hold open.

#include <cstdint>
#include <string>
#include <vector>

namespace larkspen {

// Milliseconds since the epoch, by the system clock.
int64_t system_ms();

// "2027-01-03T18:43:03.123Z" for a time in milliseconds since the epoch.
std::string utc_text(int64_t ms);

// The names in an open folder, sorted, without "." and ".."; none when it
// cannot be read.
std::vector<std::string> names_in(int folder_fd);

}  // namespace larkspen
