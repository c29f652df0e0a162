# The program as a web page: the same core built to WebAssembly with the browser host, then the
# page assembled around it (build-web/index.html and the one-file build-web/fuggveny.html).
set(FUGGVENY_NPM_DIR "${PROJECT_SOURCE_DIR}/node_modules" CACHE PATH
    "Where npm ci put the terminal widget")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The linker's JavaScript passes need Debian's node modules (acorn), which another node on PATH
# would not find.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# ASYNCIFY lets the blocking key waits give the page's event loop back; each run is a fresh
# instance of the module (MODULARIZE), which ends with exit().
set(web_link_options
    -sMODULARIZE=1 -sEXPORT_NAME=createFuggveny -sENVIRONMENT=web -sASYNCIFY=1
    -sASYNCIFY_STACK_SIZE=16384 -sEXIT_RUNTIME=1 -sINITIAL_MEMORY=16MB -sALLOW_MEMORY_GROWTH=0
    -sMINIFY_HTML=0 -sFILESYSTEM=0)

add_executable(fuggveny_web hosts/web/Main.cpp)
target_link_libraries(fuggveny_web PRIVATE flow web_host)
target_link_options(fuggveny_web PRIVATE ${web_link_options})
set_target_properties(fuggveny_web PROPERTIES OUTPUT_NAME fuggveny SUFFIX .js)

add_executable(fuggveny_web_single hosts/web/Main.cpp)
target_link_libraries(fuggveny_web_single PRIVATE flow web_host)
target_link_options(fuggveny_web_single PRIVATE ${web_link_options} -sSINGLE_FILE=1)
set_target_properties(fuggveny_web_single PROPERTIES OUTPUT_NAME fuggveny-single SUFFIX .js)

# The page's own font, so that the box-drawing characters and the Hungarian letters are there on
# any machine: DejaVu Sans Mono cut down to the code page's glyphs.
find_program(FUGGVENY_FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(FUGGVENY_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf" CACHE FILEPATH
    "The monospace font the page's font is cut from")
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/fuggveny-mono.woff2
  COMMAND ${FUGGVENY_FONT_PYTHON} ${PROJECT_SOURCE_DIR}/web/subset_font.py
          ${PROJECT_SOURCE_DIR}/platform/CodePage852.h ${FUGGVENY_FONT}
          ${PROJECT_BINARY_DIR}/fuggveny-mono.woff2
  DEPENDS ${PROJECT_SOURCE_DIR}/web/subset_font.py ${PROJECT_SOURCE_DIR}/platform/CodePage852.h
  COMMENT "Cutting the page's font")

# The page takes the palette, the colour map and the code page from the program's own headers.
set(web_page_data ${PROJECT_SOURCE_DIR}/platform/Palette.h
                  ${PROJECT_SOURCE_DIR}/hosts/codec/AnsiColor.h
                  ${PROJECT_SOURCE_DIR}/platform/CodePage852.h
                  ${PROJECT_SOURCE_DIR}/packaging/fuggveny.svg)
set(web_page_sources ${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_SOURCE_DIR}/web/page.js
                     ${PROJECT_SOURCE_DIR}/web/page.css ${PROJECT_SOURCE_DIR}/web/assemble.py
                     ${web_page_data})
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/index.html ${PROJECT_BINARY_DIR}/fuggveny.html ${PROJECT_BINARY_DIR}/sw.js
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/web/assemble.py
          --source ${PROJECT_SOURCE_DIR}/web --widget ${FUGGVENY_NPM_DIR}/@xterm/xterm
          --build ${PROJECT_BINARY_DIR} --palette ${PROJECT_SOURCE_DIR}/platform/Palette.h
          --ansi ${PROJECT_SOURCE_DIR}/hosts/codec/AnsiColor.h
          --codepage ${PROJECT_SOURCE_DIR}/platform/CodePage852.h
          --icon ${PROJECT_SOURCE_DIR}/packaging/fuggveny.svg
  DEPENDS ${web_page_sources} ${PROJECT_BINARY_DIR}/fuggveny-mono.woff2 fuggveny_web
          fuggveny_web_single
  COMMENT "Assembling the page")
add_custom_target(web_page ALL DEPENDS ${PROJECT_BINARY_DIR}/index.html)
