/*
 * Passes each call of the interface on to the operating system, changing only what the callers
 * rely on: close-on-exec descriptors, interrupted ioctls repeated, and nullptr for a failed
 * mapping.
 */
#include "hosts/console/KernelCalls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace console_display {
namespace {

class SystemCalls final : public KernelCalls {
 public:
  int Open(const char* path, int flags) override { return open(path, flags | O_CLOEXEC); }
  int Close(int fd) override { return close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    int result;
    // A signal can interrupt an ioctl before it has done its work; without the retry a VT switch
    // signal could look like a device failure.
    do {
      result = ioctl(fd, request, arg);
    } while (result < 0 && errno == EINTR);
    return result;
  }
  void* Map(int fd, std::size_t length, off_t offset) override {
    // MAP_SHARED makes the writes reach the device; a private mapping would keep them in this
    // process.
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    return address == MAP_FAILED ? nullptr : address;
  }
  void Unmap(void* address, std::size_t length) override { munmap(address, length); }
  bool Exists(const char* path) override { return access(path, F_OK) == 0; }
  bool CharDevice(int fd, unsigned& major_number, unsigned& minor_number) override {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    // st_rdev is the device the node stands for; st_dev would be the file system holding the node.
    // Both outputs stay untouched when false is returned.
    major_number = major(st.st_rdev);
    minor_number = minor(st.st_rdev);
    return true;
  }
};

}  // namespace

KernelCalls& SystemKernel() {
  // Built on the first call and kept until the program exits, so the screens may hold a reference
  // to it.
  static SystemCalls calls;
  return calls;
}

}  // namespace console_display
