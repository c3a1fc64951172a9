#!/usr/bin/env bash
# Set-up and build for Debian 12.
#   ./build.sh run     install what is missing, build, start the client
#   ./build.sh test    install what is missing, build, run every test
#   ./build.sh asan    the tests again in a sanitizer build
#   ./build.sh fuzz [SECONDS]   build the fuzz targets with clang and run each
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
jobs=$(nproc 2>/dev/null || echo 4)

build_packages=(build-essential cmake pkg-config libwxgtk3.2-dev libwxgtk-webview3.2-dev libwebkit2gtk-4.0-dev
                zlib1g-dev libsecret-1-dev libglib2.0-dev)
# What the running client calls: the desktop's opener for web and mail links.
run_packages=(xdg-utils)
test_packages=(libgtest-dev libbenchmark-dev xvfb xauth xdotool libx11-dev dbus libglib2.0-bin gnome-keyring
               ngircd iproute2 util-linux python3 libgtk-3-dev locales)
fuzz_packages=(clang libclang-rt-14-dev)
# Test peers whose package brings a system service: the tests start their own
# on loopback ports, so these are installed with the service kept off.
service_off_packages=(ngircd)
policy_rc_d=/usr/sbin/policy-rc.d

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

apt_install() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"
}

# Puts back the system's policy-rc.d (or none) from where it was kept.
restore_policy() {
  local kept=$1
  as_root rm -f "$policy_rc_d"
  if [ -e "$kept/policy-rc.d" ] || [ -L "$kept/policy-rc.d" ]; then
    as_root mv "$kept/policy-rc.d" "$policy_rc_d"
  fi
  as_root rmdir "$kept"
}

# Installs the packages so that their services start neither now nor at boot:
# during this install only, a policy-rc.d that refuses every start stands in
# for the system's.
install_service_off() {
  local kept status=0 p
  kept=$(as_root mktemp -d)
  if [ -e "$policy_rc_d" ] || [ -L "$policy_rc_d" ]; then
    as_root mv "$policy_rc_d" "$kept/policy-rc.d"
  fi
  trap "restore_policy '$kept'" EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  printf '#!/bin/sh\n# build.sh installs test peers: no service starts.\nexit 101\n' |
    as_root tee "$policy_rc_d" >/dev/null
  as_root chmod 755 "$policy_rc_d"
  apt_install "$@" || status=$?
  restore_policy "$kept"
  trap - EXIT INT TERM
  [ "$status" -eq 0 ] || return "$status"
  for p in "$@"; do
    as_root update-rc.d "$p" disable >/dev/null 2>&1 ||
      echo "Note: the $p service could not be kept from starting at boot" >&2
  done
}

# Packages already installed are left as they are, services included.
install_missing() {
  local missing=() service_off=() p q
  for p in "$@"; do
    is_installed "$p" && continue
    for q in "${service_off_packages[@]}"; do
      [ "$p" = "$q" ] && { service_off+=("$p"); continue 2; }
    done
    missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ] || [ ${#service_off[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]} ${service_off[*]}"
    as_root apt-get update
    [ ${#missing[@]} -eq 0 ] || apt_install "${missing[@]}"
    [ ${#service_off[@]} -eq 0 ] || install_service_off "${service_off[@]}"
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

main() {
  cd "$root"
  case "${1:-}" in
    run)
      install_missing "${build_packages[@]}" "${run_packages[@]}"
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
}

# Sourced (by the test of the package set-up), it only defines its functions.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
