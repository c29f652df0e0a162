#pragma once
// The few system calls the console display makes on its devices, behind one interface, so its
// decisions (mode, placement, restore order, VT switching, fallbacks) run against a fake kernel
// in tests. Every call answers as the system call does: -1 with errno set on failure.

#include <sys/types.h>

#include <cstddef>

namespace console_display {

class KernelCalls {
 public:
  virtual ~KernelCalls() = default;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  // nullptr on failure.
  virtual void* Map(int fd, std::size_t length, off_t offset) = 0;
  virtual void Unmap(void* address, std::size_t length) = 0;
  virtual bool Exists(const char* path) = 0;
  // The character device behind fd as (major, minor); false when it is none.
  virtual bool CharDevice(int fd, unsigned& major, unsigned& minor) = 0;
};

// The running system's calls.
KernelCalls& SystemKernel();

}  // namespace console_display
