# Front door: `make` builds, `make test` installs what is missing, builds and
# runs every test, `make demo` installs what the build needs, builds the
# programs and runs them.
BUILD ?= build
# One compile job per core, but no more than one per 2 GiB of memory: the
# largest compile takes 1.4 GiB, the largest link 0.6 GiB.
JOBS ?= $(shell n=$$(nproc); m=$$(awk '/MemTotal/ {print int($$2 / 2097152)}' /proc/meminfo); \
          [ "$$m" -ge 1 ] || m=1; echo $$(( n < m ? n : m )))
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: all build deps build-deps test demo bench fuzz asan tsan clean

all: build

# Every package the build and the tests need; build-deps only those of the
# build (no browser, Node.js or MI client).
deps:
	@bash scripts/install-deps

build-deps:
	@bash scripts/install-deps --build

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

# The six programs alone, without the tests.
.PHONY: programs install install-strip
programs: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# The programs into $(PREFIX)/bin and, beside bin, the directories they
# search: include (gorvel's system headers), module-export (quenlo's
# export files), lib (morkin's libraries) and linker-rules (morkin's rules
# files).
PREFIX ?= /usr/local
install: programs
	cmake --install $(BUILD) --prefix $(PREFIX)

# The same install with the programs stripped of their symbols.
install-strip: programs
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The demo runs each step in a directory of its own under build/demo, beside
# a copy of examples/, with paths relative to that directory; each step
# prints its heading, its commands and the files it wrote.
DEMO := $(BUILD)/demo
DEMO_STEP := PATH=$(abspath $(BUILD)):$$PATH bash scripts/demo-step
.PHONY: demo-examples demo-gorvel demo-pendra demo-loxwen demo-quenlo demo-morkin demo-tavrel

demo: build-deps
	$(MAKE) programs
	@for program in $(PROGRAMS); do $(BUILD)/$$program --version || exit 1; done
	@$(MAKE) --no-print-directory demo-gorvel demo-pendra demo-loxwen demo-quenlo demo-morkin \
	  demo-tavrel

demo-examples:
	@rm -rf $(DEMO) && mkdir -p $(DEMO) && cp -r examples $(DEMO)/examples

demo-gorvel: demo-examples
	@$(DEMO_STEP) $(DEMO)/gorvel \
	  "gorvel: assembling a ROM source with debug information (-g) and a listing (-l)" \
	  "gorvel -g -l ../examples/gorvel/demo.s" \
	  "cat demo.lst"

demo-pendra: demo-examples
	@$(DEMO_STEP) $(DEMO)/pendra \
	  "pendra: a module file built from a description and its page, taken apart again, built again" \
	  "pendra ../examples/pendra/demo.moddesc ../examples/pendra/DEMO.rom" \
	  "pendra --verify-checksums demo.mod" \
	  "cmp DEMO.rom ../examples/pendra/DEMO.rom" \
	  "mv demo.mod first.mod && pendra demo.moddesc DEMO.rom && cmp first.mod demo.mod"

demo-loxwen: demo-pendra
	@$(DEMO_STEP) $(DEMO)/loxwen \
	  "loxwen: the pages of that module put on a Ravivo-41 board, and the board's sources" \
	  "loxwen ../pendra/demo.mod"

demo-quenlo: demo-examples
	@$(DEMO_STEP) $(DEMO)/quenlo \
	  "quenlo: an RPN program compiled for a module (object and listing) and for RAM (raw), and back to text" \
	  "quenlo -l --no-list-header ../examples/quenlo/hypot.rpn" \
	  "cat hypot.lst" \
	  "readelf -S -s -W hypot.o | grep -E ' (FAT|RPN) |HYPOT'" \
	  "quenlo --raw-output ../examples/quenlo/hypot.rpn" \
	  "quenlo --rpn-output hypot.raw && cat hypot.rpn"

# The first module of README.md, command for command.
demo-morkin: demo-examples
	@$(DEMO_STEP) $(DEMO)/first \
	  "morkin: the first module, machine code and an RPN program linked into a module file, then checked" \
	  "gorvel ../examples/morkin/hello.s" \
	  "quenlo ../examples/quenlo/hypot.rpn" \
	  "morkin -l hello.o hypot.o ../examples/morkin/hello.scm ../examples/morkin/hello.moddesc" \
	  "pendra --verify-checksums hello.mod" \
	  "cmp hello.moddesc ../examples/morkin/hello.moddesc"

# A batch session on a program assembled and linked with debug information
# and the C declaration of its global: a breakpoint at the loop, the stop
# with its source line, the registers, the call stack, the global's value
# and a step. tavrel keeps the calculator's state in $HOME/.tavrel: the demo
# gives it a home of its own, so that it starts from a new calculator and
# leaves the user's state alone.
demo-tavrel: demo-examples
	@mkdir -p $(DEMO)/tavrel-home
	@HOME=$(abspath $(DEMO))/tavrel-home $(DEMO_STEP) $(DEMO)/tavrel \
	  "tavrel: a program assembled and linked with debug information, debugged in a batch session" \
	  "gorvel -g ../examples/tavrel/demo.s" \
	  "morkin -g demo.o ../examples/tavrel/count.o ../examples/tavrel/demo.scm ../examples/tavrel/demo.moddesc" \
	  "tavrel --batch --nx --disable-web-server -e \"break LOOP\" -e \"run\" -e \"info registers\" -e \"bt\" -e \"print count\" -e \"next\" -e \"quit\" demo.elf"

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

# The debugger tests and the compiler configuration's concurrency test under
# ThreadSanitizer, in their own build tree; a race it reports fails the run.
TSAN_BUILD ?= build-tsan

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DVORNALE_TSAN=ON

tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target vornale_debugger_tests vornale_translator_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/vornale_debugger_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/vornale_translator_tests \
	  --gtest_filter='CompilerConfigConcurrency.*'

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
