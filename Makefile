# make test   install missing packages, build, run every test
# make demo   install missing packages, build, run the demo host
# make asan   the same tests in an AddressSanitizer + UBSan build
# make fuzz   build the libFuzzer targets and run each briefly
# make bench  build the benchmarks (not run)
# make bench-report  build and run every benchmark, one table of medians and ratios
JOBS       ?= $(shell nproc)
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
FUZZ_SECONDS ?= 30
BENCH_REPS ?= 7
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: deps build test demo asan tsan fuzz bench bench-report install-check clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) $(CTEST_FLAGS)

demo: build
	mkdir -p $(BUILD)/demo-run
	$(BUILD)/demo/clirt_demo_host $(BUILD)/demo-run
	@echo "(log lines of the run: $(BUILD)/demo-run/demo-log/)"

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCLIRT_SANITIZE=ON -DCLIRT_BUILD_DEMO=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) $(CTEST_FLAGS)

tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLIRT_TSAN=ON \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) $(CTEST_FLAGS) -L tsan

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLIRT_SANITIZE=ON \
	  -DCLIRT_BUILD_FUZZ=ON -DCLIRT_BUILD_TESTS=OFF -DCLIRT_BUILD_DEMO=OFF \
	  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash scripts/run-fuzzers.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DCLIRT_BUILD_BENCH=ON -DCLIRT_BUILD_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)

bench-report: bench
	bash scripts/bench-report.sh $(BENCH_BUILD) $(BENCH_REPS)

install-check: build
	bash scripts/install-check.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
