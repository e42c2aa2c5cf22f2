#!/usr/bin/env bash
# repeat.sh: finds flaky tests before CI does, by running chosen test
# programs many times alone and the whole suite several times, and counting
# the failed runs (not the tests).
#
#   tests/support/repeat.sh [-b BUILD] [-n RUNS] [-j LANES] [-s SUITE_RUNS]
#                           [-c CPUS] [-t TIMEOUT] [-o OUT] [REGEX]
#
#   REGEX       the CTest names to run alone (ctest -R); none: no alone runs
#   -n RUNS     runs of each chosen program alone (default 20)
#   -j LANES    programs run side by side, each lane one program at a time
#               on its own X server; sound tests all go to lane 1 (default 1)
#   -s RUNS     whole-suite runs afterwards (default 0), with ctest -j LANES
#   -c CPUS     pin the suite runs to these processors (taskset -c, e.g. 0,1)
#   -t TIMEOUT  seconds before CTest ends one test (default 900)
#   -o OUT      folder for the logs of failed runs (default BUILD/repeat)
#
# Examples (from the source tree):
#   tests/support/repeat.sh -n 20 -j 4 '^ui/'           every ui program 20x
#   tests/support/repeat.sh -n 0 -s 3 -j 2 -c 0,1       the suite 3x on 2 cores
#
# Exit status 0 only when no run failed. The summary lists every program
# that failed a run, with its failed and total runs; the logs of the failed
# runs are kept in OUT.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../../build
runs=20 lanes=1 suiteRuns=0 cpus="" timeout=900 out=""
while getopts "b:n:j:s:c:t:o:" opt; do
  case $opt in
  b) build=$OPTARG ;;
  n) runs=$OPTARG ;;
  j) lanes=$OPTARG ;;
  s) suiteRuns=$OPTARG ;;
  c) cpus=$OPTARG ;;
  t) timeout=$OPTARG ;;
  o) out=$OPTARG ;;
  *) sed -n '2,22p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
regex=${1:-}
build=$(cd "$build" && pwd) || { echo "no build folder"; exit 2; }
out=${out:-$build/repeat}
envdir=$build/test-env
mkdir -p "$out"
rm -f "$out"/*.log "$out"/results.*

# The names CTest knows that match; the shared fixtures are started here
# once instead (with -FA below CTest neither starts nor stops them).
list_tests() {
  ctest --test-dir "$build" -N -R "$1" | sed -n 's/^ *Test *#[0-9]*: //p' | grep -v '^fixture\.'
}
labels_of() {
  ctest --test-dir "$build" -N -V -R "^$(escape "$1")\$" | sed -n 's/^ *Labels: *//p'
}
escape() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'; }

# One program alone, once. Appends "name status" to the lane's results.
run_once() { # lane name run display
  local lane=$1 name=$2 run=$3 display=$4 log
  log="$out/$(printf '%s' "$name" | tr '/' '_').run$run.log"
  if LMV_TEST_DISPLAY=$display ctest --test-dir "$build" -R "^$(escape "$name")\$" -FA '.*' \
      --timeout "$timeout" --output-on-failure >"$log" 2>&1; then
    rm -f "$log"
    echo "$name pass" >>"$out/results.lane$lane"
  else
    echo "$name FAIL" >>"$out/results.lane$lane"
    echo "  FAILED: $name run $run (log: $log)"
  fi
}

stop_lane_displays() {
  for d in "$envdir"/lane$$-*; do
    [ -d "$d" ] && bash "$here/xvfb.sh" stop "$d"
  done
}

failed=0
if [ -n "$regex" ] && [ "$runs" -gt 0 ]; then
  mapfile -t tests < <(list_tests "$regex")
  [ ${#tests[@]} -gt 0 ] || { echo "no test matches $regex"; exit 2; }
  echo "== ${#tests[@]} programs, $runs runs each alone, $lanes lanes"
  bash "$here/pulse.sh" start "$envdir" >/dev/null || exit 1
  bash "$here/make-media.sh" "$envdir/media" >/dev/null || exit 1
  trap stop_lane_displays EXIT
  # Sound tests share the null sink: all of them go to lane 1.
  declare -A laneOf
  next=0
  for t in "${tests[@]}"; do
    if [[ ";$(labels_of "$t");" == *";audio;"* ]]; then
      laneOf[$t]=1
    else
      laneOf[$t]=$((next % lanes + 1))
      next=$((next + 1))
    fi
  done
  for lane in $(seq 1 "$lanes"); do
    (
      bash "$here/xvfb.sh" start "$envdir/lane$$-$lane" >/dev/null || exit 1
      display=$(cat "$envdir/lane$$-$lane/display")
      for t in "${tests[@]}"; do
        [ "${laneOf[$t]}" = "$lane" ] || continue
        for r in $(seq 1 "$runs"); do
          run_once "$lane" "$t" "$r" "$display"
        done
      done
    ) &
  done
  wait
  echo "== alone: failed runs per program"
  cat "$out"/results.lane* 2>/dev/null | sort | awk '
    { total[$1]++; if ($2 == "FAIL") bad[$1]++ }
    END { n = 0; for (t in total) if (bad[t]) { printf "  %s: %d of %d runs failed\n", t, bad[t], total[t]; n += bad[t] }
          if (!n) print "  none"; exit n > 0 }' || failed=1
fi

if [ "$suiteRuns" -gt 0 ]; then
  pin=()
  [ -n "$cpus" ] && pin=(taskset -c "$cpus")
  echo "== the suite, $suiteRuns runs, ctest -j $lanes${cpus:+ on processors $cpus}"
  for r in $(seq 1 "$suiteRuns"); do
    log="$out/suite.run$r.log"
    start=$(date +%s)
    if "${pin[@]}" ctest --test-dir "$build" -j "$lanes" --timeout "$timeout" --output-on-failure \
        >"$log" 2>&1; then
      echo "  run $r: pass ($(($(date +%s) - start)) s)"
      rm -f "$log"
    else
      failed=1
      echo "  run $r: FAILED ($(($(date +%s) - start)) s, log: $log):"
      sed -n '/The following tests FAILED/,$p' "$log" | sed -n 's/^\t*\([0-9]* - .*\)$/    \1/p'
    fi
  done
fi
exit $failed
