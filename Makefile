# The two commands of the README are `make demo` and `make check`; both install what is
# missing and build before they run. The other targets are their steps. Building needs only
# the build set of packages (deps-build: compilers, cmake, ninja); the tests, the demo and
# the benchmarks install the rest (deps).
.PHONY: all deps deps-build tests-native release release-windows-tool install uninstall dist dist-check windows windows-tool native asan test test-native test-asan fuzz-smoke fuzz fuzz-long e2e e2e-big check demo bench bench-pack clean format format-check

BUILD := build
JOBS ?= 2
VERSION := $(shell cat VERSION)

# Where make install puts sfx, its stub and its manual page (GNU conventions; DESTDIR for
# staging). The installed sfx finds its stub from bindir to datadir, relative to itself.
PREFIX ?= /usr/local
prefix ?= $(PREFIX)
exec_prefix ?= $(prefix)
bindir ?= $(exec_prefix)/bin
datadir ?= $(prefix)/share
mandir ?= $(datadir)/man
man1dir ?= $(mandir)/man1
stubdir = $(datadir)/brantor-sfx
INSTALL ?= install
RELEASE := $(BUILD)/release
# -O2 as in the other builds: GCC 12's -O3 warns falsely inside the standard library.
RELEASE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DSFX_RELEASE=ON -DSFX_WERROR=ON -DSFX_BIN_DIR=$(CURDIR)/$(RELEASE)/bin
FUZZ_SECONDS ?= 300
FUZZ_CPU_SECONDS ?= 1800
CMAKE_GEN := -G Ninja

all: windows native

deps:
	@scripts/install-deps.sh

deps-build:
	@scripts/install-deps.sh --build

# The stub (i686, freestanding) and, first, sfx.exe (x86_64): both land in build/bin.
windows: deps-build windows-tool
	@cmake -S . -B $(BUILD)/windows $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=MinSizeRel -DSFX_WERROR=ON >/dev/null
	@cmake --build $(BUILD)/windows -j $(JOBS)

# sfx.exe, the package tool for 64-bit Windows. -O2: GCC 12's -O3 warns falsely inside the
# standard library's copy routines.
windows-tool: deps-build
	@cmake -S . -B $(BUILD)/windows-tool $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
	  -DSFX_WINDOWS_TOOL=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSFX_WERROR=ON >/dev/null
	@cmake --build $(BUILD)/windows-tool -j $(JOBS)

# sfx, and the unit tests and benchmarks where GoogleTest is installed (SFX_TESTS=AUTO);
# tests-native insists on them.
native: deps-build
	@cmake -S . -B $(BUILD)/native $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSFX_WERROR=ON \
	  -DSFX_TESTS=AUTO >/dev/null
	@cmake --build $(BUILD)/native -j $(JOBS)

tests-native: deps
	@cmake -S . -B $(BUILD)/native $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSFX_WERROR=ON \
	  -DSFX_TESTS=ON >/dev/null
	@cmake --build $(BUILD)/native -j $(JOBS)

# AddressSanitizer + UndefinedBehaviorSanitizer, with clang so that the fuzz targets build too.
asan: deps
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSFX_SANITIZE=ON -DSFX_FUZZ=ON -DSFX_WERROR=ON -DSFX_TESTS=ON -DSFX_BIN_DIR=$(CURDIR)/$(BUILD)/asan/bin >/dev/null
	@cmake --build $(BUILD)/asan -j $(JOBS)

# What a release holds, in build/release/bin: sfx (stripped, without the tests), the stub and
# sfx.exe. Only the build set of packages is needed.
release: deps-build
	@cmake -S . -B $(RELEASE)/native $(CMAKE_GEN) $(RELEASE_FLAGS) -DSFX_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(prefix) -DCMAKE_INSTALL_BINDIR=$(bindir) -DCMAKE_INSTALL_DATADIR=$(datadir) >/dev/null
	@cmake --build $(RELEASE)/native -j $(JOBS) --target sfx
	@cmake -S . -B $(RELEASE)/stub $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=MinSizeRel -DSFX_WERROR=ON -DSFX_BIN_DIR=$(CURDIR)/$(RELEASE)/bin >/dev/null
	@cmake --build $(RELEASE)/stub -j $(JOBS) --target sfxstub

release-windows-tool: deps-build
	@cmake -S . -B $(RELEASE)/windows-tool $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
	  -DSFX_WINDOWS_TOOL=ON $(RELEASE_FLAGS) >/dev/null
	@cmake --build $(RELEASE)/windows-tool -j $(JOBS) --target sfx

install: release
	$(INSTALL) -d $(DESTDIR)$(bindir) $(DESTDIR)$(stubdir) $(DESTDIR)$(man1dir)
	$(INSTALL) -m 755 $(RELEASE)/bin/sfx $(DESTDIR)$(bindir)/sfx
	$(INSTALL) -m 644 $(RELEASE)/bin/sfxstub.exe $(DESTDIR)$(stubdir)/sfxstub.exe
	$(INSTALL) -m 644 docs/sfx.1 $(DESTDIR)$(man1dir)/sfx.1

uninstall:
	rm -f $(DESTDIR)$(bindir)/sfx $(DESTDIR)$(stubdir)/sfxstub.exe $(DESTDIR)$(man1dir)/sfx.1
	rmdir $(DESTDIR)$(stubdir) 2>/dev/null || true

# The release archives and SHA256SUMS in dist/, the same bytes whenever made from the same
# commit (scripts/make_dist.py). The layout is make install's default, so that sfx is the
# same program whatever an earlier make install was told.
dist:
	@$(MAKE) --no-print-directory release release-windows-tool prefix=/usr/local bindir=/usr/local/bin \
	  datadir=/usr/local/share
	@python3 scripts/make_dist.py --version $(VERSION) --bin $(RELEASE)/bin --out dist

# make dist in two fresh clones of this commit, in different folders: the archives must be
# the same bytes (scripts/dist-check.sh). Slow: two full release builds.
dist-check:
	@scripts/dist-check.sh

test-native: windows tests-native
	@ctest --test-dir $(BUILD)/native -j $(JOBS) --output-on-failure

test-asan: windows asan
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD)/asan -j $(JOBS) --output-on-failure

test: test-native

fuzz-smoke: asan
	@scripts/run-fuzzers.sh $(BUILD)/asan/fuzz smoke

fuzz: asan
	@scripts/run-fuzzers.sh $(BUILD)/asan/fuzz seconds $(FUZZ_SECONDS)

# Every target for half an hour of CPU time, as many at a time as there are cores: about
# two and a half hours on a 2-core machine, so not part of make check.
fuzz-long: asan
	@scripts/run-fuzzers.sh $(BUILD)/asan/fuzz cpu $(FUZZ_CPU_SECONDS) $(JOBS)

e2e: deps windows native
	@tests/e2e/run.sh

# The largest packages sfx pack makes without a word, installed in both prefixes: gigabytes and
# minutes, so not part of make check.
e2e-big: deps windows native
	@tests/e2e/big_packages.sh

check: format-check test-native test-asan fuzz-smoke e2e
	@echo "make check: all passed"

demo: deps windows native
	@scripts/demo.sh

# The stub's size is one of the figures, so the Windows build comes first.
bench: windows tests-native
	@scripts/bench.sh

bench-pack: tests-native
	@scripts/bench-encoder.sh $(BUILD)/native

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# A finding fails the build: the tree is kept formatted rather than formatted now and then.
format-check: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) dist
