# The two commands of the README:
#   make run    installs what the program needs, builds the program alone and starts it
#               (ARGS="..." passes it arguments, a session file for one)
#   make test   installs what is missing, builds everything and runs every test
# and the benchmark (bench/README.md):
#   make bench         the full timing and footprint benchmark (a few minutes), then the
#                      Link benchmark beside LinkHut and a second instance (about 25 minutes)
#   make bench-short   a few dozen steps at one period, as continuous integration runs it
# Each run writes its figures into a file of its own: bench/results/ for make bench,
# build/bench/results/ for make bench-short.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
# Continuous integration (CI=true) treats every compiler warning as an error.
ifeq ($(CI),true)
override CMAKE_FLAGS += -DTAMBOREL_WERROR=ON
endif
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench bench-short deb format clean

all: build

deps:
	@bash scripts/install-deps.sh

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

configure: deps
	$(CONFIGURE)

# Ninja starts no new compile while the machine's load is above the number of jobs, so that
# builds running side by side do not run the machine out of memory.
build: configure
	cmake --build $(BUILD) -j $(JOBS) -- -l $(JOBS)

# The program's target alone: the tests and the benchmarks are built by make test and
# make bench, and only the packages the program is built with are installed.
run:
	@bash scripts/install-deps.sh --program
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target tamborel -- -l $(JOBS)
	$(BUILD)/tamborel $(ARGS)

# The Debian package build/tamborel_VERSION_ARCH.deb, its contents listed and checked by
# lintian (scripts/deb.sh).
deb:
	@bash scripts/install-deps.sh --package
	$(CONFIGURE)
	bash scripts/deb.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/tamborel_bench
	$(BUILD)/bench/tamborel_link_bench

bench-short: build
	$(BUILD)/bench/tamborel_bench --short

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
