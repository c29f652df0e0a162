#include "hosts/terminal/LazyLibrary.h"

bool LazyLibrary::Available() {
  if (!tried_) {
    tried_ = true;
    // Kept loaded for good: the encoders may be called again for the next frame.
    handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
  }
  return handle_ != nullptr;
}
