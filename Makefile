# Thin wrapper over CMake: `make run` builds and starts the app, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps-build deps-run deps-test deps-package configure build run test format format-check bench package clean

all: build

deps-build:
	@scripts/install-deps build
deps-run:
	@scripts/install-deps run
deps-test:
	@scripts/install-deps test
deps-package:
	@scripts/install-deps package

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: deps-build $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps-run build
	@scripts/run-app $(BUILD)/tarnova

test: deps-test format-check build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

format:
	git ls-files -- '*.cpp' '*.h' | xargs clang-format -i

format-check: deps-build
	git ls-files -- '*.cpp' '*.h' | xargs -r clang-format --dry-run --Werror

bench: build
	bench/job-ingest $(BUILD)/tarnova

package: deps-package build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
