# make run   builds Velmorant and starts it under Wine
# make test  builds Velmorant and runs every test
# make test-shuffle runs every test in a fixed shuffled order (SEED=N for another)
# make dist  builds velmorant-1.04.zip
# make bench prints the benchmark figures
# make test-wine10 runs make test on Debian 13 (Wine 10) in a cached chroot
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

SEED ?= 29

.PHONY: all setup configure build run test test-shuffle test-wine10 dist bench clean

all: build

setup:
	@sh tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@sh tools/run.sh $(BUILD)

test: build
	@sh tools/test.sh $(BUILD)

test-shuffle: build
	@sh tools/test.sh $(BUILD) $(SEED)

dist: build
	@cmake --build $(BUILD) --target dist
	@cp $(BUILD)/velmorant-1.04.zip .
	@echo "velmorant-1.04.zip"

test-wine10:
	@sh tools/wine10.sh .

bench: dist
	@sh bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
