# The two commands a newcomer needs: `make demo` and `make test`. Both install what is missing first.
PACKAGES := cmake ninja-build g++ pkg-config libglm-dev nlohmann-json3-dev libcli11-dev libcairo2-dev \
            libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev librecast-dev
# Only the benchmarks need these: the ray-tracing kernel that the cone is measured against.
BENCH_PACKAGES := libembree-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS := $(shell nproc)

.PHONY: live demo test asan tsan scalar bench fuzz deps build clean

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
	TSAN_OPTIONS=halt_on_error=1 ./scripts/run_scenarios.sh build/tsan/escape-sim

# The plain versions of the vector code (what processors without SSE2 run), every test.
scalar: deps
	cmake --preset scalar >/dev/null
	cmake --build --preset scalar -j $(JOBS)
	ctest --preset scalar -j $(JOBS)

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
