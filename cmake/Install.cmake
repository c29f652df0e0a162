# Install rules, `uninstall`, and the Debian packages.
#
# `make install` (cmake --install, prefix /usr/local unless PREFIX says otherwise) puts in place:
#   bin/fuggveny  libexec/fuggveny/fuggveny-window  libexec/fuggveny/fuggveny-window-x11
#   share/man/man1/fuggveny.1
#   share/applications/fuggveny.desktop  share/icons/hicolor/scalable/apps/fuggveny.svg
#   share/doc/fuggveny/README.md  share/doc/fuggveny/LICENSE
# The packages (`make package`, cpack) install the same rules under /usr with Debian's layout on
# top: the manual page and a changelog gzipped, a copyright file in each package, as every .deb
# must have, and no .comment sections. Two components, two packages: `program` is fuggveny, which
# works in a terminal alone; `window` is fuggveny-window, the window display with the X and
# Wayland client libraries.
include(GNUInstallDirs)

# The one place the maintainer is named: the packages' Maintainer field, the changelog's
# trailer and the copyright file's contact all come from here.
set(FUGGVENY_MAINTAINER "fuggveny maintainers <maintainers@users.noreply.c-seed-96407255.example>"
    CACHE STRING "Maintainer of the Debian packages")

install(TARGETS fuggveny RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
# The window helper, where the program looks for it (hosts/window/CMakeLists.txt).
install(TARGETS fuggveny-window fuggveny-window-x11
        RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/fuggveny COMPONENT window)
install(FILES packaging/fuggveny.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT program)
install(FILES packaging/fuggveny.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT program)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)

# The manual page's form and the licence's place are decided at install time: cpack sets
# FUGGVENY_DEBIAN_LAYOUT (through CPACK_CUSTOM_INSTALL_VARIABLES), so that one set of rules serves
# both. The changelog and the copyright file get the maintainer now.
set(fuggveny_stage ${PROJECT_BINARY_DIR}/packaging)
configure_file(packaging/changelog ${fuggveny_stage}/changelog @ONLY)
configure_file(packaging/copyright ${fuggveny_stage}/copyright @ONLY)
set(fuggveny_src ${PROJECT_SOURCE_DIR})
set(fuggveny_mandir ${CMAKE_INSTALL_MANDIR}/man1)
set(fuggveny_docroot ${CMAKE_INSTALL_DATAROOTDIR}/doc)
set(fuggveny_bindir ${CMAKE_INSTALL_BINDIR})
set(fuggveny_libexecdir ${CMAKE_INSTALL_LIBEXECDIR}/fuggveny)
set(fuggveny_docdir ${CMAKE_INSTALL_DOCDIR})
find_program(FUGGVENY_OBJCOPY NAMES objcopy)
function(fuggveny_component_files fuggveny_component)
  string(CONFIGURE [[
    set(docroot "${CMAKE_INSTALL_PREFIX}/@fuggveny_docroot@")
    set(man "${CMAKE_INSTALL_PREFIX}/@fuggveny_mandir@")
    if(NOT FUGGVENY_DEBIAN_LAYOUT)
      if("@fuggveny_component@" STREQUAL "program")
        file(INSTALL DESTINATION "${man}" TYPE FILE FILES "@fuggveny_src@/docs/fuggveny.1")
        file(INSTALL DESTINATION "${docroot}/fuggveny" TYPE FILE FILES "@fuggveny_src@/LICENSE")
      endif()
    else()
      # gzip -n leaves out the name and time stamp, so the same sources give the same package.
      # A directory of this run's own, since a test may build the packages while `make package`
      # does.
      string(RANDOM LENGTH 12 run)
      set(stage "@fuggveny_stage@/${run}")
      file(MAKE_DIRECTORY "${stage}")
      foreach(pair "@fuggveny_src@/docs/fuggveny.1|fuggveny.1.gz"
                   "@fuggveny_stage@/changelog|changelog.gz")
        string(REPLACE "|" ";" pair "${pair}")
        list(GET pair 0 from)
        list(GET pair 1 to)
        execute_process(COMMAND gzip -9nc "${from}" OUTPUT_FILE "${stage}/${to}"
                        RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR "gzip ${from} failed")
        endif()
      endforeach()
      set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
      if("@fuggveny_component@" STREQUAL "program")
        set(package fuggveny)
        set(binaries "${root}/@fuggveny_bindir@/fuggveny")
        file(INSTALL DESTINATION "${man}" TYPE FILE FILES "${stage}/fuggveny.1.gz")
      else()
        set(package fuggveny-window)
        file(GLOB binaries "${root}/@fuggveny_libexecdir@/*")
      endif()
      file(INSTALL DESTINATION "${docroot}/${package}" TYPE FILE FILES
           "${stage}/changelog.gz" "@fuggveny_stage@/copyright")
      file(REMOVE_RECURSE "${stage}")
      # The compiler's identification strings, which strip leaves in; Debian's tools take them
      # out too.
      foreach(binary IN LISTS binaries)
        execute_process(COMMAND "@FUGGVENY_OBJCOPY@" --remove-section=.comment "${binary}"
                        RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR "objcopy --remove-section=.comment ${binary} failed")
        endif()
      endforeach()
    endif()
  ]] code @ONLY)
  install(CODE "${code}" COMPONENT ${fuggveny_component})
endfunction()
fuggveny_component_files(program)
fuggveny_component_files(window)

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

# The Debian packages. Their dependencies come from dpkg-shlibdeps, their architecture from dpkg.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fuggveny)
set(CPACK_PACKAGE_VENDOR "fuggveny")
set(CPACK_PACKAGE_CONTACT "${FUGGVENY_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FUGGVENY_MAINTAINER}")
# Each package's summary is the first line of its description. CPack would put one summary for
# all in front of both, unless it is CPack's own default, which it leaves out.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
# Lines of the extended descriptions stay under 80 columns, as Debian asks; CPack keeps them.
string(JOIN "\n" CPACK_DEBIAN_PROGRAM_DESCRIPTION
  "keyboard-driven function plotter in Hungarian"
  "fuggveny asks, in Hungarian, for a function of degree 0 to 3, term by term:"
  "an integer coefficient for every power of x, and whether the term is used"
  "plainly or in a sine, cosine, tangent or cotangent. It then draws cyan axes"
  "and the white curve, one pixel per unit, in the terminal itself (sixel or"
  "kitty graphics, braille cells, or half blocks on the Linux console), in real"
  "pixels on the screen of a Linux virtual console, or in a desktop window with"
  "the fuggveny-window package. Everything is driven from the keyboard,"
  "starting from a framed text menu.")
string(JOIN "\n" CPACK_DEBIAN_WINDOW_DESCRIPTION
  "desktop window display for the fuggveny function plotter"
  "fuggveny draws its graphs in the terminal by itself; with this package"
  "installed it draws them in a 640 x 480 desktop window (X11 or Wayland)"
  "whenever a display server answers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_CUSTOM_INSTALL_VARIABLES FUGGVENY_DEBIAN_LAYOUT=ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL program window)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME fuggveny)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME fuggveny-window)
# The window without the program is nothing; the program without the window draws in the
# terminal, so it only recommends it. The pixel encoders' libraries are opened at run time (the
# scan of the program does not see them) and without them a terminal gets cells instead.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "fuggveny-window, libpng16-16")
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "fuggveny (= ${PROJECT_VERSION})")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
