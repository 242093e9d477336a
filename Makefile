# Thin wrappers: install what is missing, configure, build, then run or test.
# The build folders are incremental; delete them to start afresh.

JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench sanitize-address sanitize-thread clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

run: build
	@if [ -x $(BUILD)/qel_app ]; then \
	    exec $(BUILD)/qel_app; \
	else \
	    echo "The desktop program is not built yet: only the engine library ($(BUILD)/lib/libqel_engine.so) exists so far."; \
	fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for program in $(BUILD)/bench/*_bench; do \
	    echo "== $$program"; $$program || exit 1; \
	done

# Every test under the sanitizers, each sanitizer in its own build folder.
sanitize-address:
	@$(MAKE) --no-print-directory test BUILD=build-asan CMAKE_FLAGS="-DQEL_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug"

sanitize-thread:
	@$(MAKE) --no-print-directory test BUILD=build-tsan CMAKE_FLAGS="-DQEL_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo"

clean:
	rm -rf build build-asan build-tsan
