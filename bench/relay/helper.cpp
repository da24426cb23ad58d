// The programs the relay benchmark starts from a menu item:
//   relay_helper write BYTES TIMEFILE   writes BYTES of text lines to its terminal in 64 KiB
//                                       writes; TIMEFILE gets the nanoseconds that took
//   relay_helper echo COUNT TIMEFILE    reads COUNT keys one at a time on a raw terminal and
//                                       writes each back; TIMEFILE gets the CLOCK_MONOTONIC
//                                       time of each key's arrival, one a line
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long long now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[1];
  const long long n = std::atoll(argv[2]);
  std::vector<long long> times;
  if (mode == "write") {
    std::string block;
    for (int i = 0; block.size() < 65536 - 80; ++i)
      block += "line " + std::to_string(i) + " of a long listing, as a report or a log would print it\n";
    const long long start = now_ns();
    long long left = n;
    while (left > 0) {
      const size_t k = static_cast<size_t>(std::min<long long>(left, static_cast<long long>(block.size())));
      const ssize_t w = write(1, block.data(), k);
      if (w <= 0) return 1;
      left -= w;
    }
    times.push_back(now_ns() - start);
  } else {
    termios t;
    tcgetattr(0, &t);
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
    write(1, "ECHO READY", 10);
    for (long long i = 0; i < n; ++i) {
      char c;
      if (read(0, &c, 1) != 1) return 1;
      times.push_back(now_ns());
      write(1, &c, 1);
    }
  }
  FILE* f = std::fopen(argv[3], "w");
  if (!f) return 1;
  for (long long v : times) std::fprintf(f, "%lld\n", v);
  std::fclose(f);
  return 0;
}
