# Pallad: the native side of a hybrid application.
# `make demo` and `make test` are the two set-up commands of a fresh machine.

BUILD_DIR   ?= build
FUZZ_DIR    ?= build-fuzz
TSAN_DIR    ?= build-tsan
BUILD_TYPE  ?= RelWithDebInfo
FUZZ_SECONDS ?= 30
JOBS        ?= $(shell nproc)

# Every Debian package the project needs, installed once and only when missing.
PACKAGES := cmake ninja-build g++ ccache pkg-config \
            nlohmann-json3-dev libfmt-dev libexpat1-dev liburiparser-dev libre2-dev libicu-dev \
            libcurl4-openssl-dev libssl-dev zlib1g-dev ca-certificates curl \
            libgtest-dev libgmock-dev libbenchmark-dev \
            clang-14 libclang-rt-14-dev \
            libwebkitgtk-6.0-dev libgtk-4-dev xvfb xauth libxtst-dev \
            libjpeg62-turbo-dev libpng-dev libpixman-1-dev libexiv2-dev exiv2 jpeginfo libimage-exiftool-perl \
            libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-good \
            dbus-daemon iproute2 \
            nodejs

# ccache hashes paths relative to this folder and ignores the build folder's
# own path, so a fresh clone elsewhere (CI's) compiles from the cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
               -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache

.PHONY: all deps configure build test tsan demo sim-demo bench fuzz clean

all: build

deps:
	@./scripts/install-deps.sh $(PACKAGES)
	@command -v npm >/dev/null || ./scripts/install-deps.sh npm
	@./scripts/install-js-deps.sh js

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

configure: $(BUILD_DIR)/build.ninja

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The tests of the threaded parts (bridge, files, HTTP, push) on the simulated
# backend under ThreadSanitizer; any report fails the run.
TSAN_TESTS := pallad-core-tests pallad-file-tests pallad-http-tests pallad-push-tests
# GLib's D-Bus threads are not instrumented, so its tests would only report them.
TSAN_SKIP := -DesktopNotifications*
tsan: deps
	cmake -S . -B $(TSAN_DIR) $(CMAKE_FLAGS) -DPALLAD_TSAN=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	@for t in $(TSAN_TESTS); do \
	    echo "== $$t"; \
	    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(TSAN_DIR)/bin/$$t --gtest_brief=1 \
	        --gtest_filter=$(TSAN_SKIP) || exit 1; \
	done

# The demo application in a window of its own display: it runs its self-check,
# prints the report and ends itself; the runner saves a picture of the
# finished page, and the run fails unless every check passed. Beside it
# (scripts/run-demo.sh) a loopback server serves examples/demo/downloads, an
# identity provider signs the demo's user in, a push stream sends it a
# notification, and a stand-in notification service on a session bus of the
# run's own shows and clicks it; the page learns the files' address from the
# URL the application is opened with, the plugins the others' from their
# preferences. The desktop's browser for the run is a stand-in that follows
# the sign-in page's redirects (examples/demo/browser). Its picture picker is
# answered with examples/demo/photo.jpg, and its alerts with "Allow".
# DEMO_ENGINE=PLDWKWebViewEngine runs it with the local-server engine.
DEMO_ENGINE_FLAG := $(if $(DEMO_ENGINE),--preference PalladWebViewEngine=$(DEMO_ENGINE))
DEMO_LOG := $(BUILD_DIR)/demo.log
demo: build
	@./scripts/run-demo.sh $(BUILD_DIR) $(DEMO_LOG) $(DEMO_ENGINE_FLAG) \
	    --screenshot $(BUILD_DIR)/demo.png --data-dir $(BUILD_DIR)/demo-data --pick examples/demo/photo.jpg
	@grep -Eq '\[demo\] ([0-9]+) of \1 checks passed' $(DEMO_LOG) || { echo "make demo: a check failed" >&2; exit 1; }
	@echo "Screenshot: $(BUILD_DIR)/demo.png"

# The bridge against the simulated web view, printing what the page would see.
sim-demo: build
	$(BUILD_DIR)/bin/pallad-sim-demo

bench: build
	$(BUILD_DIR)/bin/pallad-bench
	$(BUILD_DIR)/bin/pallad-web-bench
	$(BUILD_DIR)/bin/pallad-http-bench
	$(BUILD_DIR)/bin/pallad-file-bench
	$(BUILD_DIR)/bin/pallad-camera-bench

fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
	      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DPALLAD_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	./scripts/run-fuzzers.sh $(FUZZ_DIR)/bin $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(TSAN_DIR)
