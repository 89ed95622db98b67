#!/usr/bin/env bash
# Sweep figures: 200 cases of a short demo (Kepler.kv over 200 mean anomalies) run
#   - as 200 kvrun processes one after another (the floor: no sweep runner at all),
#   - by kvsweep on 1 core and on every core (the ratio is what the cores buy),
#   - through a private one-node Slurm cluster (the cost per case of the scheduler).
# Each figure is the median of BENCH_ROUNDS rounds (default 3), run interleaved.
#   bench/sweep_bench.sh [BIN]   BIN: a folder with release kvrun and kvsweep (built when not given)
set -euo pipefail
cd "$(dirname "$0")/.."

bin="${1:-}"
if [ -z "$bin" ]; then
  scripts/setup-deps
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVWIN_BUILD_TESTS=OFF \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build build-bench --target kvrun kvsweep >/dev/null
  bin=build-bench/src/korvane
fi
bin=$(cd "$bin" && pwd)
rounds="${BENCH_ROUNDS:-3}"
cases=200
cores=$(nproc)
work="$(mktemp -d)"
cluster=""
cleanup() {
  [ -n "$cluster" ] && scripts/slurm-test-cluster stop "$cluster" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
cp installation/drive_c/BK-Tools/KV-Win/demos/all/Kepler.kv "$work/Kepler.kv"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The floor: the same 200 runs, one kvrun after another, nothing around them.
floor_run() {
  local d="$work/floor" i
  rm -rf "$d" && mkdir -p "$d"
  local values
  mapfile -t values < <(awk -v n=$cases 'BEGIN { for (i = 0; i < n; i++) printf "%.17g\n", 0.1 + 2.9 * i / (n - 1) }')
  local t0; t0=$(now)
  for ((i = 0; i < cases; i++)); do
    "$bin/kvrun" --set "M=${values[$i]}" --out "$d/out$i.txt" --values "$d/v$i.txt" "$work/Kepler.kv" \
      >/dev/null 2>&1 || true
  done
  calc "$(now) - $t0"
}

sweep_run() { # sweep_run NAME kvsweep-options...
  local name="$1"; shift
  rm -rf "$work/$name" "$work/$name.csv"
  local t0; t0=$(now)
  "$bin/kvsweep" run --range "M=0.1:3:$cases" --collect E --folder "$work/$name" --csv "$work/$name.csv" "$@" \
    "$work/Kepler.kv" >/dev/null
  calc "$(now) - $t0"
}

slurm=""
if [ "$(id -u)" = 0 ] && command -v slurmctld >/dev/null; then
  cluster="$work/cluster"
  if scripts/slurm-test-cluster start "$cluster" --owner $$ >/dev/null; then
    slurm=1
  else
    echo "sweep bench: the one-node Slurm cluster did not come up; no Slurm figure" >&2
  fi
fi

: >"$work/floor.t"; : >"$work/one.t"; : >"$work/all.t"; : >"$work/slurm.t"
for ((r = 1; r <= rounds; r++)); do
  floor_run >>"$work/floor.t"
  sweep_run one --jobs 1 >>"$work/one.t"
  sweep_run all --jobs "$cores" >>"$work/all.t"
  if [ -n "$slurm" ]; then
    mkdir -p "$work/shared"
    rm -rf "$work/shared"/*
    SLURM_CONF="$cluster/slurm.conf" sweep_run slurm --slurm kvq --shared "$work/shared" >>"$work/slurm.t" || true
  fi
done

floor=$(median <"$work/floor.t")
one=$(median <"$work/one.t")
all=$(median <"$work/all.t")
printf 'sweep of %d Kepler cases, median of %d rounds on %d cores\n' "$cases" "$rounds" "$cores"
printf '  %-44s %8.2f s  (floor)\n' "kvrun x$cases one after another" "$floor"
printf '  %-44s %8.2f s  %5.2fx floor, %6.2f ms per case over it\n' "kvsweep --jobs 1" "$one" \
  "$(calc "$one / $floor")" "$(calc "($one - $floor) * 1000 / $cases")"
printf '  %-44s %8.2f s  1 core / all cores = %.2f\n' "kvsweep --jobs $cores" "$all" "$(calc "$one / $all")"
if [ -n "$slurm" ] && [ -s "$work/slurm.t" ]; then
  s=$(median <"$work/slurm.t")
  printf '  %-44s %8.2f s  %6.1f ms per case, %6.1f ms per case over kvsweep --jobs %d\n' \
    "Slurm, one node of $cores cores, one job array" "$s" "$(calc "$s * 1000 / $cases")" \
    "$(calc "($s - $all) * 1000 / $cases")" "$cores"
else
  echo "  Slurm: not measured (needs root and Debian's slurm-wlm and munge)"
fi
