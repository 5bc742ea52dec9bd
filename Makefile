# Front door: `make` builds, `make test` installs what is missing, builds and
# runs every test, `make demo` installs what is missing, builds and runs the
# toolchain.
BUILD ?= build
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: all build deps test demo clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	$(MAKE) build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

PROGRAMS := gorvel quenlo morkin tavrel pendra loxwen

demo: deps
	$(MAKE) build
	@for program in $(PROGRAMS); do $(BUILD)/$$program --version || exit 1; done

clean:
	rm -rf $(BUILD)
