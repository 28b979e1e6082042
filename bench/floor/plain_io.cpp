// The no-bridge baseline for file work: read or write the same bytes with
// plain POSIX calls (the write flushed to disk, as Larkspen's saves are).
//   plain_io read FILE | write FILE BYTES   -> prints milliseconds
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const bool write_mode = std::strcmp(argv[1], "write") == 0;
  std::string data;
  if (write_mode) data.assign(std::strtoull(argv[3], nullptr, 10), 'x');
  const auto t0 = std::chrono::steady_clock::now();
  if (write_mode) {
    const int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (size_t done = 0; done < data.size();) done += static_cast<size_t>(write(fd, data.data() + done, data.size() - done));
    fsync(fd);
    close(fd);
  } else {
    const int fd = open(argv[2], O_RDONLY);
    struct stat st;
    fstat(fd, &st);
    data.resize(static_cast<size_t>(st.st_size));
    for (size_t done = 0; done < data.size();) done += static_cast<size_t>(read(fd, data.data() + done, data.size() - done));
    close(fd);
  }
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("%.2f\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
  return 0;
}
