# Install rules, `uninstall`, and the Debian package.
#
# `make install` (cmake --install, prefix /usr/local unless PREFIX says otherwise) puts in place:
#   bin/fuggveny  libexec/fuggveny/fuggveny-window.so  share/man/man1/fuggveny.1
#   share/applications/fuggveny.desktop  share/icons/hicolor/scalable/apps/fuggveny.svg
#   share/doc/fuggveny/README.md
# The package (`make package`, cpack) installs the same rules under /usr with Debian's layout on
# top: the manual page and a changelog gzipped, and a copyright file, as every .deb must have.
include(GNUInstallDirs)

set(FUGGVENY_MAINTAINER "fuggveny maintainers <maintainers@users.noreply.c-seed-96407255.example>"
    CACHE STRING "Maintainer field of the Debian package")

# One component, so that cpack, which installs by component, writes its own manifest
# (install_manifest_fuggveny.txt) and leaves install_manifest.txt to `make uninstall`.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME fuggveny)
install(TARGETS fuggveny RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window module, where the program looks for it (platform/CMakeLists.txt); a plugin, not a
# library to run, so not executable.
install(TARGETS fuggveny-window LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/fuggveny
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES packaging/fuggveny.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/fuggveny.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page's form is decided at install time: cpack sets FUGGVENY_DEBIAN_LAYOUT (through
# CPACK_CUSTOM_INSTALL_VARIABLES), so that one set of rules serves both.
set(fuggveny_src ${PROJECT_SOURCE_DIR})
set(fuggveny_stage ${PROJECT_BINARY_DIR}/packaging)
set(fuggveny_mandir ${CMAKE_INSTALL_MANDIR}/man1)
set(fuggveny_docdir ${CMAKE_INSTALL_DOCDIR})
string(CONFIGURE [[
  set(doc "${CMAKE_INSTALL_PREFIX}/@fuggveny_docdir@")
  set(man "${CMAKE_INSTALL_PREFIX}/@fuggveny_mandir@")
  if(FUGGVENY_DEBIAN_LAYOUT)
    # gzip -n leaves out the name and time stamp, so the same sources give the same package. A
    # directory of this run's own, since a test may build the package while `make package` does.
    string(RANDOM LENGTH 12 run)
    set(stage "@fuggveny_stage@/${run}")
    file(MAKE_DIRECTORY "${stage}")
    foreach(pair "docs/fuggveny.1|fuggveny.1.gz" "packaging/changelog|changelog.gz")
      string(REPLACE "|" ";" pair "${pair}")
      list(GET pair 0 from)
      list(GET pair 1 to)
      execute_process(COMMAND gzip -9nc "@fuggveny_src@/${from}"
                      OUTPUT_FILE "${stage}/${to}" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "gzip ${from} failed")
      endif()
    endforeach()
    file(INSTALL DESTINATION "${man}" TYPE FILE FILES "${stage}/fuggveny.1.gz")
    file(INSTALL DESTINATION "${doc}" TYPE FILE FILES
         "${stage}/changelog.gz" "@fuggveny_src@/packaging/copyright")
    file(REMOVE_RECURSE "${stage}")
  else()
    file(INSTALL DESTINATION "${man}" TYPE FILE FILES "@fuggveny_src@/docs/fuggveny.1")
  endif()
]] fuggveny_install_code @ONLY)
install(CODE "${fuggveny_install_code}")

# Removes what the last install put in place, as its manifest lists it (under DESTDIR, which the
# manifest leaves out), and the directory of our own that it leaves empty; other directories may
# hold other programs' files and stay.
set(fuggveny_uninstall_script ${PROJECT_BINARY_DIR}/cmake_uninstall.cmake)
file(CONFIGURE OUTPUT ${fuggveny_uninstall_script} @ONLY CONTENT [[
  set(manifest "@PROJECT_BINARY_DIR@/install_manifest.txt")
  if(NOT EXISTS "${manifest}")
    message(FATAL_ERROR "nothing to uninstall: ${manifest} is missing (run make install first)")
  endif()
  file(STRINGS "${manifest}" files)
  set(docdirs "")
  foreach(file IN LISTS files)
    set(file "$ENV{DESTDIR}${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      message(STATUS "Removing: ${file}")
      file(REMOVE "${file}")
    else()
      message(STATUS "Already gone: ${file}")
    endif()
    if(file MATCHES "/@fuggveny_docdir@/[^/]+$")
      get_filename_component(dir "${file}" DIRECTORY)
      list(APPEND docdirs "${dir}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES docdirs)
  foreach(dir IN LISTS docdirs)
    file(GLOB left "${dir}/*")
    if(NOT left)
      file(REMOVE_RECURSE "${dir}")
    endif()
  endforeach()
]])
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${fuggveny_uninstall_script} VERBATIM)

# The Debian package. Its dependencies come from dpkg-shlibdeps, its architecture from dpkg.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fuggveny)
set(CPACK_PACKAGE_VENDOR "fuggveny")
set(CPACK_PACKAGE_CONTACT "${FUGGVENY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven function plotter in Hungarian")
# Lines of the extended description stay under 80 columns, as Debian asks; CPack keeps them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "fuggveny asks, in Hungarian, for a function of degree 0 to 3, term by term:"
  "an integer coefficient for every power of x, and whether the term is used"
  "plainly or in a sine, cosine, tangent or cotangent. It then draws cyan axes"
  "and the white curve, one pixel per unit, in a desktop window or in the"
  "terminal itself (sixel or kitty graphics, braille cells, or half blocks on"
  "the Linux console). Everything is driven from the keyboard, starting from a"
  "framed text menu.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_CUSTOM_INSTALL_VARIABLES FUGGVENY_DEBIAN_LAYOUT=ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL fuggveny)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
