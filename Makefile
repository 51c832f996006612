# make test   installs what is missing (as root), configures, builds and runs the tests
# make bench  builds and runs the benchmarks
# make build  configures and builds only
# make demo   runs the door in this terminal with you as the caller (the main job)
# make test-asan  the tests again, built with AddressSanitizer and UBSan (build-asan)
# make fuzz   builds the fuzz targets with clang (build-fuzz) and runs each for FUZZ_SECONDS
# make deb    builds the Debian package (build/deb/marvoth_VERSION_ARCH.deb) and runs lintian on it
# make test-arm64  cross-builds for arm64 (build-arm64) and runs the whole suite under qemu-user
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
ARM64_BUILD ?= build-arm64
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES := cmake g++ make clang libclang-rt-14-dev libgtest-dev libgmock-dev libncurses-dev libsqlite3-dev libtelnet-dev \
            socat lrzsz telnet python3-pexpect python3-pyte \
            libiso9660-dev pkg-config genisoimage libarchive-dev
# The Debian package: manual pages from --help, dpkg-shlibdeps, lintian.
PACKAGES += help2man dpkg-dev lintian
# The arm64 build: the cross compiler and qemu-user here, Debian's arm64 builds of the libraries
# unpacked into ARM64_BUILD/sysroot (scripts/arm64-sysroot).
ARM64_PACKAGES := g++-aarch64-linux-gnu qemu-user-static
ARM64_LIBRARIES := libgtest-dev libgmock-dev libncurses-dev libsqlite3-dev libtelnet-dev libiso9660-dev libarchive-dev

.PHONY: all deps build test test-asan test-arm64 deb fuzz bench demo clean

all: build

deps:
	@scripts/ensure-packages $(PACKAGES)

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_SANITIZE=ON

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

$(FUZZ_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_FUZZ=ON

fuzz: deps $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

deb: build
	cd $(BUILD) && rm -f deb/*.deb && umask 022 && cpack
	lintian --fail-on error --tag-display-limit 0 $(BUILD)/deb/*.deb

$(ARM64_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ARM64_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DMV_ARM64_SYSROOT=$(CURDIR)/$(ARM64_BUILD)/sysroot

test-arm64: deps
	@scripts/ensure-packages $(ARM64_PACKAGES)
	scripts/arm64-sysroot $(ARM64_BUILD) $(ARM64_LIBRARIES)
	$(MAKE) $(ARM64_BUILD)/CMakeCache.txt
	scripts/arm64-binfmt
	cmake --build $(ARM64_BUILD) -j $(JOBS)
	cd $(ARM64_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/run-benchmarks $(BUILD)

demo: build
	@scripts/run-demo $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(ARM64_BUILD)
