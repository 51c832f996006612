# make test   installs what is missing (as root), configures, builds and runs the tests
# make bench  builds and runs the benchmarks
# make build  configures and builds only
# make demo   runs the door in this terminal with you as the caller (the main job)
# make test-asan  the tests again, built with AddressSanitizer and UBSan (build-asan)
# make fuzz   builds the fuzz targets with clang (build-fuzz) and runs each for FUZZ_SECONDS
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES := cmake g++ make clang libclang-rt-14-dev libgtest-dev libgmock-dev libncurses-dev libsqlite3-dev libtelnet-dev \
            socat lrzsz telnet python3-pexpect python3-pyte \
            libiso9660-dev pkg-config genisoimage libarchive-dev

.PHONY: all deps build test test-asan fuzz bench demo clean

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

bench: build
	@scripts/run-benchmarks $(BUILD)

demo: build
	@scripts/run-demo $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
