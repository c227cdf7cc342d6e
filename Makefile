# The two set-up commands of the README:
#   make run   installs what is missing, builds an optimised pavo and shows the sample
#   make test  installs what is missing, builds with sanitizers and runs the whole suite
JOBS ?= $(shell nproc)

# Where `make install` puts pavo; DESTDIR is put before it, for staging.
PREFIX ?= /usr/local

.PHONY: deps deps-web deps-test deps-package run web test test-headless build bench bench-web bench-process \
        bench-convert bench-convert-photos fuzz install uninstall package package-test clean

# What make run needs, what make web adds, and what the tests, benchmarks and
# fuzz targets add to that.
deps:
	@tools/install-deps.sh run
deps-web:
	@tools/install-deps.sh web
deps-test:
	@tools/install-deps.sh test
deps-package:
	@tools/install-deps.sh package

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPAVO_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	cmake --build build -j $(JOBS)

run: build
	tools/run-sample.sh

# The page: build-web/pavo.html, the program compiled to WebAssembly by
# Debian's Emscripten. Its optimiser finds its JavaScript modules (acorn) in
# Debian's folder for them, also when the node on the PATH is not Debian's.
# zlib and libpng, which it compiles too, come from Debian's source packages.
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs
web: deps-web
	tools/fetch-web-sources.sh build-web/debian-sources
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DPAVO_WERROR=ON >/dev/null
	$(EMSCRIPTEN_ENV) cmake --build build-web -j $(JOBS)

# The page's tests drive the system's Chromium with puppeteer-core, which
# downloads no browser; no package's install scripts are run.
WEB_PACKAGES = web/node_modules/.package-lock.json
$(WEB_PACKAGES): web/package.json web/package-lock.json
	cd web && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error

test: deps-test web $(WEB_PACKAGES)
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DPAVO_SANITIZE=ON -DPAVO_WERROR=ON >/dev/null
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

# The headless-only build: no window front end, no SDL2 linked.
test-headless: deps-test
	cmake -S . -B build-headless -DCMAKE_BUILD_TYPE=Debug -DPAVO_WINDOW=OFF -DPAVO_WEB_TESTS=OFF -DPAVO_WERROR=ON >/dev/null
	cmake --build build-headless -j $(JOBS)
	@if ldd build-headless/pavo | grep -qi sdl; then echo "build-headless/pavo links SDL2" >&2; exit 1; fi
	cd build-headless && ctest --output-on-failure -j $(JOBS)

bench: deps-test
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPAVO_TESTS=OFF -DPAVO_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	build-bench/pavo_bench

# The page's size and how soon it is ready for files after it opens from disk
# in headless Chromium (RUNS loads).
bench-web: deps-test web $(WEB_PACKAGES)
	node web/tests/measure_page.mjs build-web/pavo.html

# Installs the optimised build under $(DESTDIR)$(PREFIX); into the system
# (no DESTDIR) the desktop's caches of file types, icons and desktop entries
# are brought up to date as well. Each place installed into has its own record
# in build/install-records/, from which `make uninstall` with the same DESTDIR
# and PREFIX removes those files and the directories the install made.
install: build
	DESTDIR="$(DESTDIR)" tools/install.sh install build "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" tools/install.sh uninstall build "$(PREFIX)"

# The Debian package, $(PACKAGE_DIR)/pavo_VERSION_ARCH.deb: a build of its
# own, as Debian builds packages (build type None, dpkg-buildflags' flags
# alone, so that DEB_BUILD_OPTIONS=noopt holds), installed under /usr, so that
# packaging leaves `make install`'s build/ alone. The time written into it
# (the manual pages' date, the files' times) is SOURCE_DATE_EPOCH, by default
# that of the changelog's last entry: two builds give the same bytes.
PACKAGE_DIR ?= build-package
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags
package: deps-package
	export SOURCE_DATE_EPOCH=$${SOURCE_DATE_EPOCH:-$$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)}; \
	cmake -S . -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=None -DPAVO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_INSTALL_LIBDIR=lib/$$(dpkg-architecture -qDEB_HOST_MULTIARCH) \
	  -DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) --get CPPFLAGS) $$($(BUILDFLAGS) --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) --get LDFLAGS)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$($(BUILDFLAGS) --get LDFLAGS)" >/dev/null && \
	cmake --build $(PACKAGE_DIR) -j $(JOBS) && \
	cd $(PACKAGE_DIR) && cpack -G DEB

# The package's contents and lintian's verdict, and a second build from
# scratch that gives the same bytes (CI runs it).
package-test: package
	@tools/install-deps.sh package-test
	tools/package-test.sh $(PACKAGE_DIR)

# The whole headless run against the least program for its output and
# ImageMagick, and a window's start under Xvfb (RUNS runs each).
bench-process: deps-test build
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPAVO_TESTS=OFF -DPAVO_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS) --target bench_process_tools
	tools/bench-process.sh

# pavo-convert as whole processes: against the least program and ImageMagick,
# many pictures in one call, the peak memory of a tall picture.
bench-convert: deps-test build
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPAVO_TESTS=OFF -DPAVO_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS) --target bench_process_tools
	tools/bench-convert.sh

# The mean PSNR of pavo-convert's pictures of photographs from Debian's
# packages (unpacked under build/, not installed), with and without --dither;
# OLD_CONVERT=path compares another build of pavo-convert.
bench-convert-photos: deps-test build
	tools/bench-convert-photos.sh

# Runs every fuzz target for FUZZ_SECONDS seconds each.
FUZZ_SECONDS ?= 60
fuzz: deps-test
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVO_TESTS=OFF -DPAVO_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	tools/fuzz.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-test build-headless build-bench build-fuzz build-package build-package-again build-web \
	  web/node_modules
