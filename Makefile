# The two commands a newcomer types: `make run` and `make test`.
# Each installs what it needs, configures and builds first.

BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
RUN_ARGS   ?= --headless --frames 300 --screenshot $(BUILD)/screenshot.png

TSAN_OPTIONS_VALUE = suppressions=$(CURDIR)/tools/tsan.supp halt_on_error=1 second_deadlock_stack=1

.PHONY: all deps build run test bench soak soak-big-heap asan-build asan-test asan-ci-build asan-ci tsan-test fuzz-image fuzz-batch fuzz-plist fuzz-spine fuzz-spine-skel fuzz-socketio fuzz-socketio-handshake fuzz-websocket-frame fuzz-url url-differential fuzz-content-coding fuzz-dragonbones fuzz-manifest fuzz-zip fuzz-audio fuzz-css-color fuzz-font-text fuzz-http-header fuzz-content-range fuzz-gamebox clean

all: build

deps:
	@tools/install-deps

# configure + build one build tree:
# $(call build_tree,dir,extra cmake args,build type[,targets])
define build_tree
	@cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=$(3) $(2) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(1) -j $(JOBS) $(if $(4),--target $(4))
endef

build: deps
	$(call build_tree,$(BUILD),,RelWithDebInfo)

run: build
	$(BUILD)/app/game-runtime $(RUN_ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 || { tools/test-failure-digest $(BUILD); exit 1; }

bench: deps
	$(call build_tree,$(BUILD)-release,,Release)
	$(BUILD)-release/bench/engine-bench --benchmark_out=$(BUILD)/bench-results.json --benchmark_out_format=json
	$(BUILD)-release/bench/webview/webview-bench --benchmark_out=$(BUILD)/bench-webview.json --benchmark_out_format=json
	python3 bench/webview/merge_results.py $(BUILD)/bench-results.json $(BUILD)/bench-webview.json
	$(BUILD)-release/bench/binding-frame-bench --benchmark_out=$(BUILD)/bench-binding-frame.json --benchmark_out_format=json
	python3 bench/webview/merge_results.py $(BUILD)/bench-results.json $(BUILD)/bench-binding-frame.json

# A player's session: the scene bundle and the demo each played headless in
# real time at 60 fps for SOAK_SECONDS (bench/soak/SoakRun.cpp; bench/README.md,
# "Soak runs"). Fails when either misses its target, after both have run.
SOAK_SECONDS ?= 600
soak: deps
	$(call build_tree,$(BUILD)-release,,Release,soak-run)
	@status=0; for bundle in bench/scene-frame samples/demo; do \
	  $(BUILD)-release/bench/soak/soak-run --bundle $$bundle --seconds $(SOAK_SECONDS) \
	    --out $(BUILD)/soak-$$(basename $$bundle).json || status=1; \
	done; exit $$status

# The collector under a big heap: bench/mid-heap-old-garbage (35 MB of live
# script objects, 20 of them replaced a frame), bench/big-heap (400 MB) and
# bench/big-heap-old-garbage (the same, 100 of them replaced a frame) each
# played in real time for SOAK_SECONDS; the target is no frame
# gap over 50 ms during a collector pause and the resident size within the
# soak's limit (bench/README.md, "Soak runs"). Fails when one misses.
soak-big-heap: deps
	$(call build_tree,$(BUILD)-release,,Release,soak-run)
	@status=0; for bundle in bench/mid-heap-old-garbage bench/big-heap bench/big-heap-old-garbage; do \
	  $(BUILD)-release/bench/soak/soak-run --bundle $$bundle --seconds $(SOAK_SECONDS) --gap-limit-ms 50 \
	    --out $(BUILD)/soak-$$(basename $$bundle).json || status=1; \
	done; exit $$status

asan-build: deps
	$(call build_tree,$(BUILD)-asan,-DENGINE_SANITIZE=address,Debug)

# intercept_tls_get_addr=0: the sanitizer's record of a library's
# thread-local block can be garbage. For a block the dynamic linker mallocs
# 16 bytes into a page, its __tls_get_addr hook takes the 16 bytes before
# the block for a glibc 2.19 header {size, start}; they are the ASan
# allocator's own chunk header (seen with verbosity=2: block 0x603000075010
# of module 21, "tls={0x1052 0x1800001d02}", i.e. state allocated, 24 bytes
# asked, allocation context 0x1052), and LeakSanitizer crashed scanning
# 0x1052 at exit. Whether a block lands there depends only on the heap
# layout. Without the hook those blocks are still found: they are heap
# chunks reached from the thread's static TLS, which stays a root (use_tls=0
# dropped that too and reported JavaScriptCore's thread data as leaks).
ASAN_ENV = LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1
asan-test: asan-build
	$(ASAN_ENV) ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS) --timeout 900 || { tools/test-failure-digest $(BUILD)-asan; exit 1; }

# CI's share of the sanitizer run: the tests labelled asan-ci
# (tests/CMakeLists.txt says which), built and run in the same tree.
asan-ci-build: deps
	$(call build_tree,$(BUILD)-asan,-DENGINE_SANITIZE=address,Debug,asan-ci-tests)

asan-ci: asan-ci-build
	$(ASAN_ENV) ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS) --timeout 900 -L asan-ci || { tools/test-failure-digest $(BUILD)-asan; exit 1; }

# JavaScriptCore's concurrent collector stops the main thread with signals,
# which ThreadSanitizer holds back until the thread is at a safe point: the
# two wait on each other. The collector runs on the main thread instead.
# Tests labelled no-tsan say in tests/ why they are left out.
tsan-test: deps
	$(call build_tree,$(BUILD)-tsan,-DENGINE_SANITIZE=thread,Debug)
	JSC_useConcurrentGC=0 TSAN_OPTIONS="$(TSAN_OPTIONS_VALUE)" \
	  ctest --test-dir $(BUILD)-tsan --output-on-failure -j $(JOBS) --timeout 900 -LE no-tsan \
	  || { tools/test-failure-digest $(BUILD)-tsan; exit 1; }

# The URL parser against Node's URL class over 100,000 generated addresses
# (tests/network/UrlTest.cpp; make test runs 10,000 of them).
URL_DIFFERENTIAL_COUNT ?= 100000
url-differential: build
	URL_DIFFERENTIAL_COUNT=$(URL_DIFFERENTIAL_COUNT) $(BUILD)/tests/network/test_network --gtest_filter='Url.AgreesWithNodeOverAGeneratedCorpus'

# libFuzzer over image decoding (clang, ASan + UBSan), bounded in time.
FUZZ_SECONDS ?= 600
fuzz-image: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target image-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-image && $(BUILD)-fuzz/tests/fuzz/image-fuzzer -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-image tests/fuzz/corpus-image

# libFuzzer over the batched WebGL command decoder, GL calls going to no-ops.
fuzz-batch: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target batch-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-batch && $(BUILD)-fuzz/tests/fuzz/batch-fuzzer -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 -close_fd_mask=3 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-batch tests/fuzz/corpus-batch

# libFuzzer over property-list reading (XML and binary), seeded with deep documents.
fuzz-plist: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target plist-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-plist && $(BUILD)-fuzz/tests/fuzz/plist-fuzzer -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-plist tests/fuzz/corpus-plist

# The skeleton readers' fuzzers (Spine and DragonBones): inputs up to
# 256 KiB from the start (no slow growth of the length), so that a seed
# naming one item many times (fuzz/make_reference_seeds.py) can grow its
# counts (a mesh of v vertices with l linked meshes makes v x l: both cost
# bytes, so only large inputs make much); an RSS limit of 384 MiB, which
# a load out of proportion to its input exceeds (the readers' load
# budget keeps one near 16 times its input, and the sanitizer's quarantine
# of freed blocks is kept small so it does not count towards the limit);
# the dictionaries hold the keys that name an item again.
SKELETON_FUZZ_ENV = ASAN_OPTIONS=quarantine_size_mb=16
SKELETON_FUZZ_ARGS = -max_total_time=$(FUZZ_SECONDS) -max_len=262144 -len_control=0 -rss_limit_mb=384 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/

# libFuzzer over the skeleton runtime's three readers, FUZZ_SECONDS each.
fuzz-spine: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target spine-atlas-fuzzer spine-json-fuzzer spine-binary-fuzzer -j $(JOBS)
	@for r in atlas json binary; do mkdir -p $(BUILD)-fuzz/corpus-spine-$$r && $(SKELETON_FUZZ_ENV) $(BUILD)-fuzz/tests/fuzz/spine-$$r-fuzzer $(SKELETON_FUZZ_ARGS) $$(test $$r = json && echo -dict=tests/fuzz/spine-json.dict) $(BUILD)-fuzz/corpus-spine-$$r tests/fuzz/corpus-spine-$$r || exit 1; done

# libFuzzer over the reading of the editor's binary skeletons (.skel).
fuzz-spine-skel: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target spine-skel-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-spine-skel && $(SKELETON_FUZZ_ENV) $(BUILD)-fuzz/tests/fuzz/spine-skel-fuzzer $(SKELETON_FUZZ_ARGS) $(BUILD)-fuzz/corpus-spine-skel tests/fuzz/corpus-spine-skel

# libFuzzer over Socket.IO frame splitting and URL parsing; inputs up to 8 KiB
# so that URLs past the length limit are tried too.
fuzz-socketio: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target socketio-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-socketio && $(BUILD)-fuzz/tests/fuzz/socketio-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-socketio tests/fuzz/corpus-socketio

# libFuzzer over the WebSocket client's reading of a server's frames (limits,
# cuts, faults); inputs up to 4 KiB.
fuzz-websocket-frame: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target websocket-frame-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-websocket-frame && $(BUILD)-fuzz/tests/fuzz/websocket-frame-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-websocket-frame tests/fuzz/corpus-websocket-frame

# libFuzzer over every reader of URLs, with control and space characters.
fuzz-url: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target url-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-url && $(BUILD)-fuzz/tests/fuzz/url-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=512 -rss_limit_mb=2048 -timeout=10 -dict=tests/fuzz/url.dict -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-url tests/fuzz/corpus-url

# libFuzzer over the undoing of a response body's content codings.
fuzz-content-coding: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target content-coding-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-content-coding && $(BUILD)-fuzz/tests/fuzz/content-coding-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-content-coding tests/fuzz/corpus-content-coding

# libFuzzer over the reading of the Socket.IO handshake's answer.
fuzz-socketio-handshake: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target socketio-handshake-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-socketio-handshake && $(BUILD)-fuzz/tests/fuzz/socketio-handshake-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-socketio-handshake tests/fuzz/corpus-socketio-handshake

# libFuzzer over the DragonBones runtime's parsers (skeleton JSON, binary
# container, atlas JSON), FUZZ_SECONDS each.
fuzz-dragonbones: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target dragonbones-json-fuzzer dragonbones-binary-fuzzer dragonbones-atlas-fuzzer -j $(JOBS)
	@for r in json binary atlas; do mkdir -p $(BUILD)-fuzz/corpus-dragonbones-$$r && $(SKELETON_FUZZ_ENV) $(BUILD)-fuzz/tests/fuzz/dragonbones-$$r-fuzzer $(SKELETON_FUZZ_ARGS) $$(test $$r = atlas || echo -dict=tests/fuzz/dragonbones.dict) $(BUILD)-fuzz/corpus-dragonbones-$$r tests/fuzz/corpus-dragonbones-$$r || exit 1; done

fuzz-manifest: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target manifest-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-manifest && $(BUILD)-fuzz/tests/fuzz/manifest-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-manifest tests/fuzz/corpus-manifest

fuzz-zip: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target zip-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-zip && $(BUILD)-fuzz/tests/fuzz/zip-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-zip tests/fuzz/corpus-zip

# libFuzzer over audio decoding (libsndfile through AudioDecoder); a leak
# of Debian's libvorbis on truncated Ogg files is suppressed by its frame
# in tools/lsan.supp.
fuzz-audio: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target audio-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-audio && LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp $(BUILD)-fuzz/tests/fuzz/audio-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-audio tests/fuzz/corpus-audio

# libFuzzer over the canvas's CSS colours, and over its font texts and
# loadFont's sources (short ones checked against the patterns).
fuzz-css-color fuzz-font-text: fuzz-%: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target $*-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-$* && $(BUILD)-fuzz/tests/fuzz/$*-fuzzer -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-$* tests/fuzz/corpus-$*

# libFuzzer over the joining of HTTP response header lines (clang, ASan + UBSan).
fuzz-http-header: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target http-header-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-http-header && $(BUILD)-fuzz/tests/fuzz/http-header-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-http-header tests/fuzz/corpus-http-header

# libFuzzer over Content-Range values and a resumed download's judgement of
# an answer (clang, ASan + UBSan).
fuzz-content-range: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target content-range-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-content-range && $(BUILD)-fuzz/tests/fuzz/content-range-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=512 -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-content-range tests/fuzz/corpus-content-range

fuzz-gamebox: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target gamebox-fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus-gamebox && $(BUILD)-fuzz/tests/fuzz/gamebox-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus-gamebox tests/fuzz/corpus-gamebox

clean:
	rm -rf $(BUILD) $(BUILD)-release $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz
