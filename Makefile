# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run scan gallery screenshot bench format clean

all: build

deps:
	@scripts/setup-deps build

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: build
	@scripts/install-font >/dev/null
	@$(BUILD)/app/movra

# The README's picture of the window after a scan, drawn off-screen by the program itself.
SHOT_DIR ?= /usr
screenshot: build
	@scripts/install-font >/dev/null
	@mkdir -p docs
	@$(BUILD)/app/movra-screenshot docs/window.png $(SHOT_DIR)

scan: build
	@$(BUILD)/cli/movra-scan $(ARGS)

# Every custom control in its named states; with DIR=..., saved as PNG files instead.
gallery: build
	@$(BUILD)/gallery/movra-gallery $(if $(DIR),--save $(DIR))

bench: build
	@scripts/setup-deps bench
	@bench/run.sh $(BUILD)
	@bench/window.sh $(BUILD)
	@bench/breakdown.sh $(BUILD)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD)
