# The two commands a newcomer needs: `make demo` and `make test`. Both install what is missing first.
# Packages with libraries are qualified with the native architecture: once their arm64 builds are installed
# as well (make arm64-test), an unqualified name would be satisfied by those alone.
ARCH := $(shell dpkg --print-architecture 2>/dev/null || echo amd64)
PACKAGES := cmake ninja-build g++ pkg-config libglm-dev nlohmann-json3-dev libcli11-dev libcairo2-dev:$(ARCH) \
            libgtest-dev:$(ARCH) libgmock-dev:$(ARCH) libbenchmark-dev:$(ARCH) \
            libcpp-httplib-dev librecast-dev:$(ARCH) clang-format
# Only the benchmarks need these: the ray-tracing kernel that the cone is measured against.
BENCH_PACKAGES := libembree-dev
# The arm64 cross build: the cross compiler, the emulator and the arm64 builds of the libraries it links
# (the header-only ones are shared by both architectures).
# The programs run on the arm64 C and C++ run-time libraries of the distribution (libc6:arm64, libstdc++6:arm64),
# not on the cross compiler's own copies: under qemu, a new thread of a program on the cross copy of the C
# library never starts running.
# Recast/Detour is compiled from Debian's source package instead (scripts/fetch_recast_source.sh, with apt's
# and dpkg-source's tools): the distribution's arm64 build fuses multiplies and adds. Only where the package's
# files cannot be had does arm64-deps install that build (librecast-dev:arm64) to fall back on.
ARM64_PACKAGES := g++-aarch64-linux-gnu qemu-user-static libcairo2-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 \
                  libstdc++6:arm64 dpkg-dev debian-archive-keyring
RECAST_SOURCE := build/recast-source/src
QEMU_ARM64 := qemu-aarch64-static
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS := $(shell nproc)

.PHONY: live demo test asan tsan scalar bench fuzz deps build clean arm64-deps arm64-test chaos

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

# Only the program the demo runs, not every test.
demo: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS) --target escape-sim
	./build/default/escape-sim --picture demo.png --timeline demo-timeline.svg
	./build/default/escape-sim --quiet --picture demo-screen.png --view screen >/dev/null

# The live page: escape-sim --serve with the demo (or SCENARIO=...), its npm packages installed first.
live: build
	@command -v npm >/dev/null || $(SUDO) apt-get install -y -qq npm
	@[ -d web/node_modules/three ] || (cd web && npm ci --no-audit --no-fund)
	./build/default/escape-sim --serve $(SCENARIO)

test: build
	ctest --preset default -j $(JOBS)
	@if [ -x scripts/run_scenarios.sh ]; then ./scripts/run_scenarios.sh build/default/escape-sim; fi
	./scripts/run_web_tests.sh build/default/escape-sim

asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ./build/asan/escape-sim --quiet   # the demo, leak checker on
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ./scripts/run_scenarios.sh build/asan/escape-sim

# Every test and scenario under the thread sanitizer, the ad networks answering from their own threads.
tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1 ./build/tsan/escape-sim --quiet
	SKIP_SCALE=1 TSAN_OPTIONS=halt_on_error=1 ./scripts/run_scenarios.sh build/tsan/escape-sim

# The plain versions of the vector code (what processors without a vector unit run), every test.
scalar: deps
	cmake --preset scalar >/dev/null
	cmake --build --preset scalar -j $(JOBS)
	ctest --preset scalar -j $(JOBS)

# The engine, the game, the unit tests and escape-sim cross-built for arm64 and run under qemu: every unit test,
# every scenario, and every scenario's log, trace and picture compared with the x86-64 build's.
arm64-deps: deps
	@dpkg --print-foreign-architectures | grep -qx arm64 || \
	  { $(SUDO) dpkg --add-architecture arm64 && $(SUDO) apt-get update -qq; }
	@missing=$$(for p in $(ARM64_PACKAGES); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
	@# When the source package's files cannot be had (exit 3: the mirror does not serve them), the build falls
	@# back to the distribution's arm64 libraries and arm64-test says so; a failed check (exit 1) stops here.
	@status=0; ./scripts/fetch_recast_source.sh build/recast-source || status=$$?; \
	if [ $$status = 3 ]; then \
	  dpkg-query -W -f='$${Status}' librecast-dev:arm64 2>/dev/null | grep -q "ok installed" || \
	    { echo "Installing: librecast-dev:arm64"; $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq librecast-dev:arm64; }; \
	elif [ $$status != 0 ]; then exit $$status; fi

arm64-test: arm64-deps build
	@if [ -f $(RECAST_SOURCE)/.fetched ]; then cmake --preset arm64 >/dev/null; else \
	  echo "WARNING: no Recast/Detour source: the arm64 build links the distribution's arm64 navigation libraries," \
	       "compiled with fused multiply-add, and the comparison with x86-64 tolerates traces and pictures that differ"; \
	  cmake --preset arm64 -DESCAPE_RECAST_SOURCE_DIR= >/dev/null; fi
	cmake --build --preset arm64 -j $(JOBS)
	ESCAPE_SIM_LAUNCHER=$(QEMU_ARM64) ctest --preset arm64 -j $(JOBS)
	printf '#!/bin/sh\nexec $(QEMU_ARM64) "$$(dirname "$$0")/escape-sim" "$$@"\n' > build/arm64/escape-sim-qemu
	chmod +x build/arm64/escape-sim-qemu
	./scripts/run_scenarios.sh build/arm64/escape-sim-qemu
	./scripts/compare_arch.sh $$([ -f $(RECAST_SOURCE)/.fetched ] || echo --distribution-nav) \
	    build/default/escape-sim build/arm64/escape-sim-qemu

# A bounded chaos campaign on two cores, an hour of play per seed, every invariant checked on every frame:
# CHAOS_SEEDS on the ad test scenes (menu and a room with a native slot, cheap to play), then CHAOS_DEMO_SEEDS
# on the demo's scenes (enemies and controls; about 6 s of CPU per hour of play). Failing seeds are written
# (and shrunk) under chaos-out/. The long campaign is in the README.
CHAOS_SEEDS ?= 1..300
CHAOS_DEMO_SEEDS ?= 1..20
chaos: build
	./build/default/escape-sim --chaos-campaign $(CHAOS_SEEDS) --jobs 2 --seconds 3600 --shrink --out chaos-out \
	    tests/scenarios/reliability/all_ads_fail_for_an_hour.scenario.json
	./build/default/escape-sim --chaos-campaign $(CHAOS_DEMO_SEEDS) --jobs 2 --seconds 3600 --shrink --out chaos-out

bench: deps
	@missing=$$(for p in $(BENCH_PACKAGES); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	./scripts/run_bench.sh build/release

fuzz: deps
	@command -v clang++ >/dev/null || $(SUDO) apt-get install -y -qq clang
	@test -f "$$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a" || $(SUDO) apt-get install -y -qq libclang-rt-14-dev
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	./scripts/run_fuzz.sh build/fuzz

clean:
	rm -rf build
