# Short names for the CMake presets. Every target first installs the Debian packages that are missing.
JOBS ?= $(shell nproc)
SOURCES = $(shell find include src tests examples bench fuzz -name '*.h' -o -name '*.cpp')
# The modules that may run on more than one thread.
THREADED = base math mesh nesting printing topology

# $(call build,PRESET,TARGETS) and $(call test,PRESET,CTEST OPTIONS)
build = cmake --preset $(1) --log-level=WARNING >/dev/null && cmake --build build/$(1) -j $(JOBS) $(if $(2),--target $(2))
test = ctest --test-dir build/$(1) -j $(JOBS) --output-on-failure --no-tests=error $(2)
space := $() $()

.PHONY: build demo pictures test sanitize sanitize-asan sanitize-tsan bench fuzz fuzz-check format format-check tidy tidy-changed packages clean

build: packages
	$(call build,release)

demo: packages
	$(call build,release,korvex-demo korvex-replay)
	build/release/bin/korvex-demo out

# make pictures draws the demo's results for the pages into docs/images, as the silhouette outlines them.
pictures: demo
	$(call build,release,korvex-pictures)
	build/release/bin/korvex-pictures out docs/images

test: build
	$(call test,release)

sanitize: sanitize-asan sanitize-tsan

sanitize-asan: packages
	$(call build,asan)
	$(call test,asan)

sanitize-tsan: packages
	$(call build,tsan,$(addprefix test-,$(THREADED)))
	$(call test,tsan,-L '^($(subst $(space),|,$(THREADED)))$$')

# make bench FILTER=sweep runs the cases whose name matches.
bench: packages
	$(call build,release,korvex-bench)
	build/release/bin/korvex-bench --benchmark_filter='$(FILTER)' --benchmark_out=build/bench.json
	@awk -f scripts/bench-ratios.awk build/bench.json

# make fuzz feeds damaged recordings to every loader and runs what loads, starting from the demo's recordings and from
# every recording that the tests make (one or more of each recordable operator), for FUZZ_TIME seconds on FUZZ_JOBS
# processes. Not part of CI. What it finds lands in build/fuzz/findings, and its logs in build/fuzz/*.log.
FUZZ_TIME ?= 1200
FUZZ_JOBS ?= 2
CLANG_PACKAGES = clang-16 libclang-rt-16-dev llvm-16
fuzz: demo build
	@scripts/install-packages $(CLANG_PACKAGES)
	rm -rf build/fuzz/seeds
	KORVEX_SEED_FOLDER=$(CURDIR)/build/fuzz/seeds $(call test,release,-E '^(package|docs)$$') >/dev/null
	$(call build,fuzz,korvex-fuzz-replay)
	scripts/fuzz-replay build/fuzz $(FUZZ_TIME) $(FUZZ_JOBS) out/*.replay build/fuzz/seeds/*.replay

# make fuzz-check builds the fuzz target with clang and shows, in a minute or two, that it keeps its time bound on
# print set-up recordings with a damaged double (scripts/fuzz-bound-check). SEEDS names the recordings to damage:
# by default those that the printing tests make.
SEEDS ?=
fuzz-check: build
	@scripts/install-packages $(CLANG_PACKAGES)
	$(call build,fuzz,korvex-fuzz-replay)
	@if [ -z '$(SEEDS)' ]; then rm -rf build/fuzz-check-seeds && KORVEX_SEED_FOLDER=$(CURDIR)/build/fuzz-check-seeds \
	  $(call test,release,-L '^printing$$') >/dev/null; fi
	scripts/fuzz-bound-check build/fuzz build/fuzz-check $(or $(SEEDS),build/fuzz-check-seeds/*.replay)

format: packages
	@clang-format -i $(SOURCES)

format-check: packages
	@printf '%s\n' $(SOURCES) | xargs -P $(JOBS) -n 50 clang-format --dry-run --Werror

tidy:
	@scripts/install-packages clang-tidy
	$(call build,release)
	run-clang-tidy -quiet -p build/release -extra-arg=-Wno-unknown-warning-option '$(CURDIR)/src/'

# make tidy-changed fails on a finding on the lines changed since the merge base with main (or since the previous
# commit, on main), in the sources and headers that the release build compiles (and the fuzz build, if configured).
tidy-changed:
	@scripts/install-packages clang-tidy-16
	cmake --preset release --log-level=WARNING >/dev/null
	scripts/tidy-changed $(JOBS) build/release build/fuzz

packages:
	@scripts/install-packages

clean:
	rm -rf build out
