# The two commands a newcomer needs: `make demo` and `make test`. Each target installs the
# Debian packages its purpose needs (scripts/install-deps.sh) and builds only what it runs.
# Output is short: one line per program or library built, then the result. VERBOSE=1 shows
# the whole build and test output.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
BENCH_FLOOR_DIR ?= $(abspath ..)/shared/bench-floor
export JOBS BENCH_FLOOR_DIR
# Passed on only when given: cmake --build turns verbose when VERBOSE is set at all.
ifdef VERBOSE
export VERBOSE
endif
ifdef DESTDIR
export DESTDIR
endif

MAKEFLAGS += --no-print-directory
PROGRAMS = kvautorm kvdb kviortn

.PHONY: all build deps test demo bench sanitize stress fuzz install uninstall clean

all: build

deps:
	@scripts/install-deps.sh demo

# Everything that is configured: the programs, and the tests when GoogleTest is installed.
build: deps
	@scripts/build.sh $(BUILD)

demo:
	@scripts/install-deps.sh demo
	@scripts/build.sh $(BUILD) $(PROGRAMS)
	@scripts/demo.sh $(BUILD)

test:
	@scripts/install-deps.sh test
	@scripts/build.sh $(BUILD)
	@scripts/test.sh $(BUILD)

bench:
	@bench/needs.sh
	@scripts/install-deps.sh bench
	@scripts/build.sh $(BUILD) kvautorm kvio-bench kvbench-mkdb kv-microbench
	@bench/run.sh $(BUILD)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/).
sanitize:
	@scripts/install-deps.sh test
	@scripts/sanitize.sh build-asan

# Longer runs of the crash and concurrency tests (STRESS_SECONDS, default 120).
stress:
	@scripts/install-deps.sh test
	@scripts/build.sh $(BUILD) kvautorm kvdb e2e_tests
	@scripts/stress.sh $(BUILD)

# libFuzzer targets built with clang into build-fuzz/, FUZZ_SECONDS (default 30) each.
fuzz:
	@scripts/install-deps.sh fuzz
	@scripts/fuzz.sh

# Installs into $(DESTDIR)$(PREFIX): the programs, the routine's library, header and COBOL
# copybook, the man pages and bash completion. `make uninstall` takes the same PREFIX and
# DESTDIR and removes what this installs.
install:
	@scripts/install-deps.sh install
	@scripts/build.sh $(BUILD) $(PROGRAMS) man
	@scripts/install.sh $(BUILD) "$(PREFIX)"

uninstall:
	@scripts/uninstall.sh $(BUILD) "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(BUILD).configure.log build-asan build-asan.configure.log build-fuzz build-fuzz.configure.log demo
