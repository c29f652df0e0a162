add_library(project_sanitizers INTERFACE)
if(FUGGVENY_SANITIZE)
  # The integer widths wrap by design through explicit casts; UBSan must still find nothing.
  target_compile_options(project_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

if(FUGGVENY_FUZZ)
  # Coverage for every library; only the fuzz targets link libFuzzer's main.
  target_compile_options(project_sanitizers INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
