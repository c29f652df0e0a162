#pragma once
// Whether an environment variable is set to something: an empty value counts as unset, as it
// does for DISPLAY, WAYLAND_DISPLAY and TMUX. For the hosts: the core reads no environment.

#include <cstdlib>

inline bool EnvironmentHas(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}
