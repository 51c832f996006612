#pragma once
// What the benchmarks that run the real door share: its files in a directory (a 115200 connect,
// 60 minutes left, text screens of one line) and a process's peak memory.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace door_bench {

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

inline void WriteDoorFiles(const std::filesystem::path& dir) {
  std::string drop;
  for (int n = 1; n <= 52; ++n) {
    const char* v = n == 1 ? "COM1:" : n == 2 ? "115200" : n == 3 ? "8" : n == 5 ? "38400" : n == 10 ? "Bench Caller"
                  : n == 15 ? "10" : n == 19 ? "60" : n == 46 ? "10" : "0";
    drop += std::string(v) + "\r\n";
  }
  WriteFile(dir / "door.sys", drop);
  WriteFile(dir / "marvoth.cfg", "D\r\nC:\\\r\n");
  for (const char* s : {"logo.txt", "menu.txt", "help.txt", "info.txt", "category.txt", "goodbye.txt"})
    WriteFile(dir / s, std::string(s) + " screen\r\n");
  std::string userinfo;
  for (int n = 1; n <= 20; ++n) userinfo += "0\r\n";
  WriteFile(dir / "userinfo.dat", userinfo);
}

// The peak resident size of a live process in KB (VmHWM), -1 when it cannot be read.
inline long PeakRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace door_bench
