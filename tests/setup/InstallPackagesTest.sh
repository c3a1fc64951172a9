#!/usr/bin/env bash
# The package set-up of build.sh, run against stand-ins for apt-get, dpkg-query
# and update-rc.d: test peers that come with a system service are installed
# with it kept off, and the system's policy-rc.d is as it was afterwards.
#   InstallPackagesTest.sh PATH-OF-build.sh
set -uo pipefail
script=$1
failures=0

fail() {
  echo "FAILED: $case_name: $*" >&2
  failures=$((failures + 1))
}

# One case: the packages installed before, the system's policy-rc.d before
# ("none" or its text), whether apt-get fails ("no", "yes" or "abort"), the
# packages asked for.
run_case() {
  case_name=$1 installed=$2 policy_before=$3 apt_fails=$4
  shift 4
  work=$(mktemp -d)
  # The real tools must never run: stand-ins on the path fail loudly.
  mkdir "$work/bin"
  for tool in apt-get dpkg-query update-rc.d sudo; do
    printf '#!/bin/sh\necho "real %s called" >>"%s/log"\nexit 99\n' "$tool" "$work" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
  done
  (
    PATH=$work/bin:$PATH
    export TMPDIR=$work
    # shellcheck source=/dev/null
    source "$script"
    policy_rc_d=$work/policy-rc.d
    as_root() { "$@"; }
    # Runs the command with the variables set, as env does, but reaches the
    # stand-ins below.
    env() {
      while [[ $1 == *=* ]]; do
        export "${1?}"
        shift
      done
      "$@"
    }
    dpkg-query() {
      local p
      for p in $installed; do [ "$p" = "${!#}" ] && { echo "install ok installed"; return 0; }; done
      return 1
    }
    # Each install runs the packages' start the way their maintainer scripts
    # do, through the policy, and notes what the policy said.
    apt-get() {
      [ "$1" = update ] && return 0
      local p answer
      for p in "$@"; do
        case $p in -* | install) continue ;; esac
        answer=allowed
        if [ -x "$policy_rc_d" ]; then
          local said=0
          "$policy_rc_d" "$p" start || said=$?
          [ "$said" -ne 101 ] || answer=refused
        fi
        echo "install $p start $answer" >>"$work/log"
      done
      # Stands for an install broken off, by the user or a signal.
      [ "$apt_fails" != abort ] || exit 130
      [ "$apt_fails" != yes ] || return 100
      return 0
    }
    update-rc.d() { echo "update-rc.d $*" >>"$work/log"; }
    if [ "$policy_before" != none ]; then
      printf '%s\n' "$policy_before" >"$policy_rc_d"
      chmod 750 "$policy_rc_d"
    fi
    install_missing "$@" >/dev/null
    echo "status $?" >>"$work/log"
  )
  echo "exit $?" >>"$work/log"
  # The system's policy-rc.d as it was, mode included, or still none.
  if [ "$policy_before" = none ]; then
    [ ! -e "$work/policy-rc.d" ] || fail "a policy-rc.d was left behind"
  else
    [ "$(cat "$work/policy-rc.d" 2>/dev/null)" = "$policy_before" ] || fail "the policy-rc.d was not restored"
    [ "$(stat -c %a "$work/policy-rc.d" 2>/dev/null)" = 750 ] || fail "the policy-rc.d lost its mode"
  fi
  rm -rf "$work/bin"
  [ -z "$(find "$work" -mindepth 1 -not -name log -not -name policy-rc.d)" ] || fail "files left: $(ls "$work")"
  log=$(cat "$work/log")
  rm -rf "$work"
}

expect_log() {
  [ "$log" = "$1" ] || fail "$(printf 'expected\n%s\ngot\n%s' "$1" "$log")"
}

run_case "nothing installed, no policy" "" none no dbus ngircd
expect_log "install dbus start allowed
install ngircd start refused
update-rc.d ngircd disable
status 0
exit 0"

# The system refuses nothing: dbus goes under its rule, ngircd under ours.
run_case "a policy of the system's" "" $'#!/bin/sh\nexit 0' no dbus ngircd
expect_log "install dbus start allowed
install ngircd start refused
update-rc.d ngircd disable
status 0
exit 0"

run_case "ngircd there before" "ngircd" $'#!/bin/sh\nexit 0' no dbus ngircd
expect_log "install dbus start allowed
status 0
exit 0"

run_case "everything there before" "dbus ngircd" none no dbus ngircd
expect_log "status 0
exit 0"

run_case "the install fails" "" $'#!/bin/sh\nexit 0' yes ngircd
expect_log "install ngircd start refused
exit 100"

run_case "the install is broken off" "" $'#!/bin/sh\nexit 0' abort ngircd
expect_log "install ngircd start refused
exit 130"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all cases passed"
