# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run scan gallery screenshot bench lint format translations clean install package

all: build

deps:
	@scripts/setup-deps build

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The packages are checked before building, so that a normal user is told every missing one at
# once, and a build configured afterwards finds them all.
test:
	@scripts/setup-deps test
	@$(MAKE) --no-print-directory build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The build puts the marker font beside the program (share/movra), where it finds it: the home
# is left alone.
run: build
	@$(BUILD)/app/movra

# The README's picture of the window after a scan, drawn off-screen by the program itself.
SHOT_DIR ?= /usr
screenshot: build
	@mkdir -p docs
	@$(BUILD)/app/movra-screenshot docs/window.png $(SHOT_DIR)

# The build's messages go to standard error, so that standard output is the scanner's alone
# (make scan ARGS=--json | python3 -m json.tool).
scan:
	@$(MAKE) --no-print-directory build >&2
	@$(BUILD)/cli/movra-scan $(ARGS)

# Every custom control in its named states; with DIR=..., saved as PNG files instead.
gallery: build
	@$(BUILD)/gallery/movra-gallery $(if $(DIR),--save $(DIR))

bench:
	@scripts/setup-deps bench
	@$(MAKE) --no-print-directory build
	@bench/run.sh $(BUILD)
	@bench/window.sh $(BUILD)
	@bench/darkness.sh $(BUILD)
	@bench/breakdown.sh $(BUILD)
	@bench/subtrees.sh $(BUILD)
	@bench/fromlist.sh $(BUILD)

# Installs the programs and their files below PREFIX (default /usr/local); DESTDIR=D stages the
# tree below D instead, as packagers do. A tree already configured is only brought up to date, so
# that `sudo make install` after `make build` leaves the build tree to its owner.
PREFIX ?= /usr/local
install:
	@[ -f $(BUILD)/CMakeCache.txt ] || $(MAKE) --no-print-directory configure
	@cmake --build $(BUILD) -j $(JOBS)
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Writes $(BUILD)/movra_<version>_<arch>.deb.
package:
	@scripts/setup-deps package
	@$(MAKE) --no-print-directory build
	@cd $(BUILD) && cpack -G DEB

# Checks the formatting against .clang-format without changing a file; `make format` rewrites.
# Not part of `make test`.
lint:
	@scripts/setup-deps lint
	@scripts/lint

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The catalogues brought up to date with the texts of the sources (scripts/update-translations).
translations:
	@scripts/update-translations

clean:
	@rm -rf $(BUILD)
