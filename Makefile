# make run   builds Velmorant and starts it under Wine
# make test  builds Velmorant and runs every test
# make dist  builds velmorant-1.04.zip
# make bench prints the benchmark figures
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all setup configure build run test dist bench clean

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

dist: build
	@cmake --build $(BUILD) --target dist
	@cp $(BUILD)/velmorant-1.04.zip .
	@echo "velmorant-1.04.zip"

bench: dist
	@sh bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
