# Thin wrapper over CMake: `make`, `make run`, `make test`, `make bench`, `make web`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
PREFIX     ?= /usr/local
WEB_BUILD  ?= build-web
WEB_PORT   ?= 0
# emscripten's linker runs Debian's node modules, which a node from elsewhere does not find.
export NODE_PATH ?= /usr/share/nodejs

.PHONY: all build asan run test bench fuzz format format-check clean deps test-deps package-deps \
        install uninstall package

all: build

deps:
	@tools/deps.sh build

test-deps:
	@tools/deps.sh test

package-deps:
	@tools/deps.sh package

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DFUGGVENY_SANITIZE=ON -DFUGGVENY_BENCH=OFF $(CMAKE_ARGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	@$(BUILD)/fuggveny

# `sudo make install`: PREFIX (default /usr/local) and DESTDIR are honoured as by any CMake
# project; `make uninstall` takes away what the last install's manifest lists.
.PHONY: install uninstall package package-deps
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake -P $(BUILD)/cmake_uninstall.cmake

# The Debian packages: $(BUILD)/fuggveny_<version>_<arch>.deb (the program) and
# $(BUILD)/fuggveny-window_<version>_<arch>.deb (its window display).
package: package-deps build
	cd $(BUILD) && cpack -G DEB

FUZZ_SECONDS ?= 600

# The page: $(WEB_BUILD)/index.html with what it loads, and the one-file $(WEB_BUILD)/fuggveny.html.
.PHONY: web web-deps serve-web
web-deps:
	@tools/deps.sh web

node_modules/.package-lock.json: package.json package-lock.json | web-deps
	npm ci --no-audit --no-fund

$(WEB_BUILD)/CMakeCache.txt: | web-deps
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

web: node_modules/.package-lock.json $(WEB_BUILD)/CMakeCache.txt
	cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves the page on 127.0.0.1 (WEB_PORT, or a free port) and prints its address.
serve-web: web
	python3 -u -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD) $(WEB_PORT)

test: test-deps build asan web
	tools/check_layers.py
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -LE e2e
	tools/fuzz.sh 5

fuzz: deps
	tools/fuzz.sh $(FUZZ_SECONDS)

# The build's own chatter would bury the table.
bench:
	@$(MAKE) --no-print-directory build >/dev/null
	@tools/deps.sh bench
	@tools/bench.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD) build-fuzz
