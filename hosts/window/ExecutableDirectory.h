#pragma once
// The folder the running executable is in: the program's and the helper's halves are found
// beside it (POSIX and Linux's /proc only, for both sides).

#include <unistd.h>

#include <string>

// Empty when it cannot be read.
inline std::string ExecutableDirectory() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string exe(path, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}
