#pragma once
// A shared library opened the first time it is needed, by its Debian soname: the pixel encoders'
// libraries cost every start a few hundred microseconds, and most runs draw no pixel image.

#include <dlfcn.h>

class LazyLibrary {
 public:
  explicit LazyLibrary(const char* soname) : soname_(soname) {}
  // True once the library is loaded; tries to load it on the first call.
  bool Available();
  // The named function with the type of its declaration, or nullptr.
  template <typename Function>
  Function Get(const char* name) {
    if (!Available()) return nullptr;
    // A function pointer from dlsym is how POSIX hands out a loaded library's functions.
    return reinterpret_cast<Function>(dlsym(handle_, name));
  }

 private:
  const char* soname_;
  void* handle_ = nullptr;
  bool tried_ = false;
};
