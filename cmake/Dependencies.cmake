# Every library comes from a Debian package through pkg-config; tools/deps.sh installs what is
# missing before CMake runs, so a failure here names the package to install.
find_package(PkgConfig REQUIRED)

function(fuggveny_require_module target module package)
  pkg_check_modules(${target} IMPORTED_TARGET ${module})
  if(NOT ${target}_FOUND)
    message(FATAL_ERROR "${module} not found: sudo apt-get install ${package}")
  endif()
endfunction()

# The PNG encoder's header; the program loads libpng itself only when a terminal answers for
# kitty images (hosts/terminal/LazyLibrary.h).
fuggveny_require_module(PNG libpng libpng-dev)
# The kernel's DRM interface headers only: the console display makes its own ioctls.
fuggveny_require_module(DRM libdrm libdrm-dev)
fuggveny_require_module(WAYLAND wayland-client libwayland-dev)
fuggveny_require_module(XKBCOMMON xkbcommon libxkbcommon-dev)
# The window helper's X half: the protocol, its shared-memory images, the keymap from the server.
fuggveny_require_module(XCB xcb libxcb1-dev)
fuggveny_require_module(XCB_SHM xcb-shm libxcb-shm0-dev)
fuggveny_require_module(XKBCOMMON_X11 xkbcommon-x11 libxkbcommon-x11-dev)
fuggveny_require_module(WAYLAND_PROTOCOLS wayland-protocols wayland-protocols)
fuggveny_require_module(WAYLAND_SCANNER wayland-scanner libwayland-bin)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER_PROGRAM wayland-scanner wayland_scanner)
if(FUGGVENY_TESTS)
  fuggveny_require_module(GTEST gtest_main libgtest-dev)
  fuggveny_require_module(GMOCK gmock libgmock-dev)
endif()
if(FUGGVENY_BENCH)
  fuggveny_require_module(BENCHMARK benchmark libbenchmark-dev)
  fuggveny_require_module(NCURSES ncursesw libncurses-dev)
endif()
