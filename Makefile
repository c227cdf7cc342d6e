# The two set-up commands of the README:
#   make run   installs what is missing, builds an optimised pavo and shows the sample
#   make test  installs what is missing, builds with sanitizers and runs the whole suite
JOBS ?= $(shell nproc)

.PHONY: deps deps-test run test test-headless build bench bench-process bench-convert fuzz clean

# What make run needs, and what the tests, benchmarks and fuzz targets add.
deps:
	@tools/install-deps.sh run
deps-test:
	@tools/install-deps.sh test

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPAVO_TESTS=OFF >/dev/null
	cmake --build build -j $(JOBS)

run: build
	tools/run-sample.sh

test: deps-test
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DPAVO_SANITIZE=ON -DPAVO_WERROR=ON >/dev/null
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

# The headless-only build: no window front end, no SDL2 linked.
test-headless: deps-test
	cmake -S . -B build-headless -DCMAKE_BUILD_TYPE=Debug -DPAVO_WINDOW=OFF -DPAVO_WERROR=ON >/dev/null
	cmake --build build-headless -j $(JOBS)
	@if ldd build-headless/pavo | grep -qi sdl; then echo "build-headless/pavo links SDL2" >&2; exit 1; fi
	cd build-headless && ctest --output-on-failure -j $(JOBS)

bench: deps-test
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPAVO_TESTS=OFF -DPAVO_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	build-bench/pavo_bench

# The whole headless run to a screenshot against ImageMagick (RUNS runs each).
bench-process: deps-test build
	tools/bench-process.sh

# pavo-convert as whole processes: against ImageMagick, many pictures in one
# call, the peak memory of a tall picture.
bench-convert: deps-test build
	tools/bench-convert.sh

# Runs every fuzz target for FUZZ_SECONDS seconds each.
FUZZ_SECONDS ?= 60
fuzz: deps-test
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVO_TESTS=OFF -DPAVO_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	tools/fuzz.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-test build-headless build-bench build-fuzz
