# The two commands a newcomer needs: `make demo` and `make test`. The targets that set a
# machine up (deps, demo, test, sanitize, stress, bench, fuzz) install the Debian packages their
# purpose needs (scripts/install-deps.sh); `make` and `make install` never install packages.
# Each target builds only what it runs.
# Output is short: one line per program or library built, then the result. VERBOSE=1 shows
# the whole build and test output.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
BENCH_FLOOR_DIR ?= $(abspath ..)/shared/bench-floor
# WERROR=ON makes the project's warnings errors (.ci/run sets it).
WERROR ?= OFF
KV_WERROR := $(WERROR)
export JOBS BENCH_FLOOR_DIR KV_WERROR
# Passed on only when given: cmake --build turns verbose when VERBOSE is set at all.
ifdef VERBOSE
export VERBOSE
endif
ifdef DESTDIR
export DESTDIR
endif
# PREFIX reaches the install scripts through the environment, never through the text of a
# command, so that no character of it (a quote, a space, a semicolon) can break or change the
# command; KEEP_DEBUG=1 keeps the debugging information in the installed programs and library.
export PREFIX KEEP_DEBUG

MAKEFLAGS += --no-print-directory
PROGRAMS = kvautorm kvdb kviortn

.PHONY: all build deps test demo bench sanitize stress fuzz format install uninstall clean

all: build

deps:
	@scripts/install-deps.sh demo install

# The programs, the library and the man pages (when scdoc is installed); the tests too when the
# build directory was configured with them (make test does).
build:
	@scripts/build.sh $(BUILD)

demo:
	@scripts/install-deps.sh demo
	@scripts/build.sh $(BUILD) $(PROGRAMS)
	@scripts/demo.sh $(BUILD)

test:
	@scripts/install-deps.sh test
	@KV_TESTING=ON KV_BENCHMARKS=ON scripts/build.sh $(BUILD)
	@scripts/test.sh $(BUILD)

bench:
	@bench/needs.sh
	@scripts/install-deps.sh bench
	@KV_BENCHMARKS=ON scripts/build.sh $(BUILD) kvautorm kviortn kvio-bench kvbench-mkdb kv-microbench one-request-caller kvdb pg-floor
	@bench/run.sh $(BUILD)
	@bench/count.sh $(BUILD)
	@bench/tools.sh $(BUILD)
	@bench/server.sh $(BUILD)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/).
sanitize:
	@scripts/install-deps.sh test
	@scripts/sanitize.sh build-asan

# Longer runs of the crash and concurrency tests (STRESS_SECONDS, default 120).
stress:
	@scripts/install-deps.sh test
	@KV_TESTING=ON scripts/build.sh $(BUILD) kvautorm kvdb e2e_tests
	@scripts/stress.sh $(BUILD)

# libFuzzer targets built with clang into build-fuzz/, FUZZ_SECONDS (default 30) each.
fuzz:
	@scripts/install-deps.sh fuzz
	@scripts/fuzz.sh

# Formats every C and C++ source to .clang-format (scripts/check-format.sh checks it in CI).
format:
	@scripts/install-deps.sh format
	@git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format -i

# Installs into $(DESTDIR)$(PREFIX): the programs and the routine's library (stripped of their
# debugging information unless KEEP_DEBUG=1, for a packager that keeps it in a package of its
# own), the library's header and COBOL copybook, the man pages (dated from the last commit),
# bash completion and the examples. `make uninstall` takes the same PREFIX and DESTDIR and
# removes what this installs, and the folders it made once they are empty.
install:
	@scripts/install-needs.sh
	@scripts/build.sh $(BUILD) $(PROGRAMS) man
	@scripts/install.sh $(BUILD) "$$PREFIX"

uninstall:
	@scripts/uninstall.sh $(BUILD) "$$PREFIX"

clean:
	rm -rf $(BUILD) $(BUILD).configure.log build-asan build-asan.configure.log build-fuzz build-fuzz.configure.log demo
