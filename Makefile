# Front door: `make` builds, `make test` installs what is missing, builds and
# runs every test, `make demo` installs what is missing, builds and runs the
# toolchain.
BUILD ?= build
# One compile job per core, but no more than one per 2 GiB of memory: the
# largest compile takes 1.4 GiB, the largest link 0.6 GiB.
JOBS ?= $(shell n=$$(nproc); m=$$(awk '/MemTotal/ {print int($$2 / 2097152)}' /proc/meminfo); \
          [ "$$m" -ge 1 ] || m=1; echo $$(( n < m ? n : m )))
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: all build deps test demo bench fuzz asan tsan clean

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

# The benchmarks, which the default build leaves out, into $(BUILD)/bench.
bench: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks

PROGRAMS := gorvel quenlo morkin tavrel pendra loxwen

demo: deps
	$(MAKE) build
	@for program in $(PROGRAMS); do $(BUILD)/$$program --version || exit 1; done
	$(MAKE) demo-gorvel
	$(MAKE) demo-pendra
	$(MAKE) demo-loxwen
	$(MAKE) demo-quenlo
	$(MAKE) demo-morkin

# The assembler assembles the example ROM source with debug information
# into an object and a listing, and shows the listing.
GORVEL_DEMO := $(BUILD)/demo/gorvel
.PHONY: demo-gorvel
demo-gorvel:
	rm -rf $(GORVEL_DEMO) && mkdir -p $(GORVEL_DEMO)
	cp examples/gorvel/demo.s $(GORVEL_DEMO)/
	cd $(GORVEL_DEMO) && $(abspath $(BUILD))/gorvel -g -l demo.s
	cat $(GORVEL_DEMO)/demo.lst

# The module tool builds a module from a description and its page file,
# takes the module apart again, prints its FAT summary and builds the same
# module from the pieces.
PENDRA_DEMO := $(BUILD)/demo/pendra
.PHONY: demo-pendra demo-loxwen demo-quenlo demo-morkin
demo-pendra:
	rm -rf $(PENDRA_DEMO) && mkdir -p $(PENDRA_DEMO)
	cd $(PENDRA_DEMO) && $(abspath $(BUILD))/pendra $(CURDIR)/examples/pendra/demo.moddesc $(CURDIR)/examples/pendra/DEMO.rom
	cd $(PENDRA_DEMO) && $(abspath $(BUILD))/pendra --verify-checksums demo.mod
	cmp $(PENDRA_DEMO)/DEMO.rom examples/pendra/DEMO.rom
	cd $(PENDRA_DEMO) && mv demo.mod first.mod && $(abspath $(BUILD))/pendra demo.moddesc DEMO.rom && cmp first.mod demo.mod

# The Ravivo tool puts the pages of the module that the module tool built onto
# a Ravivo-41 board and writes the board's sources beside it.
LOXWEN_DEMO := $(BUILD)/demo/loxwen
demo-loxwen:
	rm -rf $(LOXWEN_DEMO) && mkdir -p $(LOXWEN_DEMO)
	cd $(LOXWEN_DEMO) && $(abspath $(BUILD))/loxwen $(abspath $(PENDRA_DEMO))/demo.mod

# The RPN compiler compiles an RPN program to an object for the linker, with
# its listing, and to a raw program for RAM, then turns the raw program back
# into RPN text.
QUENLO_DEMO := $(BUILD)/demo/quenlo
demo-quenlo:
	rm -rf $(QUENLO_DEMO) && mkdir -p $(QUENLO_DEMO)
	cd $(QUENLO_DEMO) && $(abspath $(BUILD))/quenlo -l --no-list-header $(CURDIR)/examples/quenlo/hypot.rpn
	cd $(QUENLO_DEMO) && cat hypot.lst
	cd $(QUENLO_DEMO) && readelf -S -s -W hypot.o | grep -E ' (FAT|RPN) |HYPOT'
	cd $(QUENLO_DEMO) && $(abspath $(BUILD))/quenlo --raw-output $(CURDIR)/examples/quenlo/hypot.rpn
	cd $(QUENLO_DEMO) && $(abspath $(BUILD))/quenlo --rpn-output hypot.raw && cat hypot.rpn

# The example module: its machine code assembled, its RPN program compiled,
# both linked under the rules file and the module description into a module
# file, an ELF executable and a list file, whose XROM summary is shown; then
# the module file taken apart again.
MORKIN_DEMO := $(BUILD)/demo/morkin
demo-morkin:
	rm -rf $(MORKIN_DEMO) && mkdir -p $(MORKIN_DEMO)/apart
	cd $(MORKIN_DEMO) && $(abspath $(BUILD))/gorvel $(CURDIR)/examples/morkin/hello.s
	cd $(MORKIN_DEMO) && $(abspath $(BUILD))/quenlo $(CURDIR)/examples/quenlo/hypot.rpn
	cd $(MORKIN_DEMO) && $(abspath $(BUILD))/morkin -l hello.o hypot.o $(CURDIR)/examples/morkin/hello.scm $(CURDIR)/examples/morkin/hello.moddesc
	cd $(MORKIN_DEMO) && sed -n '/^XROM  /,/^$$/p' hello.lst
	cd $(MORKIN_DEMO)/apart && $(abspath $(BUILD))/pendra --verify-checksums ../hello.mod
	cmp $(MORKIN_DEMO)/apart/hello.moddesc examples/morkin/hello.moddesc

# The fuzz targets with libFuzzer and the sanitizers, in their own build
# tree; tests/fuzz/run runs one of them.
FUZZ_BUILD ?= build-fuzz
FUZZ_TARGETS := $(patsubst tests/fuzz/%.cpp,%,$(wildcard tests/fuzz/*_fuzz.cpp))

$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DVORNALE_FUZZ=ON

fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)

# Every program and test under AddressSanitizer and UndefinedBehaviorSanitizer,
# built in the fuzz build's tree (the same flags, so one build serves both),
# and the whole test suite run on it; a report fails the test that made it.
# Leaks are not looked for: the programs leave their memory to the end of
# the process on purpose, and Guile keeps its own for the process's life.
# A refused allocation returns null, as the C library's does, for the tests
# of what refuses huge sizes.
asan: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS)

# The debugger tests under ThreadSanitizer, in their own build tree; a race
# it reports fails the run.
TSAN_BUILD ?= build-tsan

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DVORNALE_TSAN=ON

tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target vornale_debugger_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/vornale_debugger_tests

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
