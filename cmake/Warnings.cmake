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
