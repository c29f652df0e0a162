# One target that every library and program of ours links, so the flags live in one place.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
  -Wall -Wextra
  -Wshadow            # a local hiding a program-wide variable is a real bug here
  -Wconversion        # every narrowing of a fixed-width field must be spelled out
  -Wold-style-cast    # casts stay visible and searchable
  -Wpedantic)
if(FUGGVENY_WERROR)
  target_compile_options(project_warnings INTERFACE -Werror)
endif()

# The hardening a Debian package is expected to have; fortify needs the optimiser, so not in
# the Debug (sanitizer) build.
if(NOT FUGGVENY_SANITIZE AND NOT FUGGVENY_FUZZ AND NOT EMSCRIPTEN)
  target_compile_options(project_warnings INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2> -fstack-protector-strong)
  target_link_options(project_warnings INTERFACE -Wl,-z,relro,-z,now)
endif()
