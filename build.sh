#!/usr/bin/env bash
# Set-up and build for Debian 12.
#   ./build.sh run     install what is missing, build, start the client
#   ./build.sh test    install what is missing, build, run every test
#   ./build.sh asan    the tests again in a sanitizer build
#   ./build.sh fuzz [SECONDS]   build the fuzz targets with clang and run each
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 4)

build_packages=(build-essential cmake pkg-config libwxgtk3.2-dev libwxgtk-webview3.2-dev
                zlib1g-dev libsecret-1-dev)
test_packages=(libgtest-dev libbenchmark-dev xvfb xauth xdotool libx11-dev dbus libglib2.0-bin gnome-keyring
               ngircd iproute2 util-linux python3 libgtk-3-dev)
fuzz_packages=(clang libclang-rt-14-dev)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
}

run_tests() {
  local dir=$1
  # GUI tests need a display; engine tests ignore it.
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

case "${1:-}" in
  run)
    install_missing "${build_packages[@]}"
    configure_and_build build -DZVK_TESTS=OFF -DZVK_BENCH=OFF
    mkdir -p run
    cd run
    exec ../build/zvkClient "${@:2}"
    ;;
  test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    # Explicit: "run" configures the same tree with the tests off.
    configure_and_build build -DZVK_TESTS=ON -DZVK_BENCH=ON
    run_tests build
    ;;
  asan)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    configure_and_build build-asan -DZVK_SANITIZE=ON -DZVK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    export LSAN_OPTIONS=suppressions=$root/.ci/lsan.supp:print_suppressions=0
    run_tests build-asan
    ;;
  fuzz)
    install_missing "${build_packages[@]}" "${fuzz_packages[@]}"
    cmake -S "$root" -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      -DZVK_FUZZ=ON -DZVK_TESTS=OFF -DZVK_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build-fuzz -j "$jobs" --target fuzz_all
    "$root/fuzz/run.sh" build-fuzz "${2:-30}"
    ;;
  *)
    echo "usage: $0 run|test|asan|fuzz [seconds]" >&2
    exit 2
    ;;
esac
