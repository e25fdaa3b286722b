# SPDX-License-Identifier: GPL-3.0-or-later
# Thin wrapper over CMake: `make run` builds and starts the app, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps-build deps-run deps-test deps-package deps-piuparts deps-bench configure build run test test-sanitize
.PHONY: tidy format format-check license-check translations-check bench package piuparts clean

all: build

deps-build:
	@scripts/install-deps build
deps-run:
	@scripts/install-deps run
deps-test:
	@scripts/install-deps test
deps-package:
	@scripts/install-deps package
deps-piuparts:
	@scripts/install-deps piuparts
deps-bench:
	@scripts/install-deps bench

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: deps-build $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# As a user who is not root only the installation of missing packages runs as root (asked once); the build and the
# app are the user's. One recipe, so that no parallel make asks twice.
run:
	@MAKE='$(MAKE)' scripts/make-run $(BUILD)

test: deps-test format-check license-check translations-check build tidy
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600
	$(MAKE) test-sanitize

# The same suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps-test
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARNOVA_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
		ctest --output-on-failure -j $(JOBS) --timeout 900

# clang-tidy with the build's own flags over src/, backend/ and tests/; after the build, as it reads what uic generates.
# run-clang-tidy colours its output and echoes each command: the log keeps those, the terminal gets the findings.
tidy: build
	@echo "clang-tidy: src/ backend/ tests/"
	@run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet '^$(CURDIR)/(src|backend|tests)/.*\.cpp$$' >$(BUILD)/tidy.log 2>&1; \
		status=$$?; \
		sed -e 's/\x1b\[[0-9;]*m//g' $(BUILD)/tidy.log | grep -v -e '^clang-tidy[-0-9]* --use-color ' -e '^[0-9]* warnings generated\.$$'; \
		exit $$status

format:
	git ls-files -co --exclude-standard -- '*.cpp' '*.h' | xargs clang-format -i

format-check: deps-build
	git ls-files -- '*.cpp' '*.h' | xargs -r clang-format --dry-run --Werror

# Every tracked source file carries the project's SPDX license line; `scripts/add-spdx` adds the missing ones.
license-check:
	scripts/add-spdx --check

# Every shipped language has every text of the sources, the menu entry's and the AppStream ones among them, translated
# (lupdate on a copy, then lrelease).
translations-check: deps-build
	scripts/check-translations

# The benchmark suite (bench/README.md), as root: BENCH_APP picks another binary, TARNOVA_BENCH_QUICK=1 a short run.
BENCH_APP ?= $(BUILD)/tarnova
bench: deps-bench build
	/usr/bin/python3 bench/bench.py --app $(BENCH_APP)

# The package, then lintian on it (errors fail, warnings are shown), the AppStream check of its metadata (as built,
# with the translations) and hardening-check on its programs (Debian 12's C start files carry no control-flow
# protection mark, so no program linked here has one).
package: deps-package build
	rm -f $(BUILD)/tarnova_*.deb
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error $(BUILD)/tarnova_*.deb
	appstreamcli validate --no-net $(BUILD)/packaging/io.github.tarnova.Tarnova.metainfo.xml
	rm -rf $(BUILD)/package-check && dpkg-deb -x $(BUILD)/tarnova_*.deb $(BUILD)/package-check
	hardening-check --nocfprotection $(addprefix $(BUILD)/package-check/,usr/bin/tarnova usr/lib/tarnova/vusb \
		usr/lib/cups/backend/vusb)
	rm -rf $(BUILD)/package-check

# The package installed and purged by piuparts in a fresh Debian 12 chroot, as root; skipped, with a line, without a
# reachable Debian mirror.
piuparts: deps-piuparts package
	scripts/piuparts-check $(BUILD)/tarnova_*.deb

clean:
	rm -rf $(BUILD)
