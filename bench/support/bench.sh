# Sourced by the run.sh scripts that run benchmark binaries:
#   bench_setup BUILD TARGET...
#                           builds the targets in the build folder BUILD; then $bench is its
#                           binaries' folder, $work a temporary folder removed at exit, and
#                           windows are offscreen;
#   run_bench OUT NAME [ARG...]
#                           runs $bench/NAME with its output in $work/OUT and its messages in
#                           $work/OUT.err; when it fails, those go to stderr and the script exits.

bench_setup() {
  setup_build=$1
  bench=$setup_build/bench-bin
  shift
  cmake --build "$setup_build" --target "$@" >/dev/null
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export QT_QPA_PLATFORM=offscreen
}

run_bench() {
  run_out=$1
  run_name=$2
  shift 2
  "$bench/$run_name" "$@" >"$work/$run_out" 2>"$work/$run_out.err" || {
    echo "# $run_name failed:" >&2; tail -n 20 "$work/$run_out.err" >&2; cat "$work/$run_out" >&2; exit 1; }
}
