#!/bin/sh
# Upload benchmark: our factory-record upload against nginx on loopback (TLS with session
# tickets), beside `openssl s_time -new` against the same server (a new connection and a full
# handshake each time, which is what an upload costs without session resumption). Runs take
# turns in this one invocation. Prints table rows
#     name | ours | peer | ratio
# with times per record (ours) or per connection (s_time) as "median [first-third quartile]"
# in ms, and ratio = peer / ours on the medians (above 1: ours is faster; the aim is 1.5, the
# upload at 1.5 times the rate of new handshakes). Comment lines start with "#".
#   1. the whole upload run: each record filed before the next is sent, files synced as they go;
#   2. the requests alone, resuming the TLS session;
#   3. the requests alone, a full handshake each (resumption off): the handshake limit;
#   4. factory record appends at 100,000 lines beside a fresh file's (record_append_bench):
#      ms per append, ratio = ours / peer here (the goal in the row's name), no server needed.
# Usage: bench/oemid/run.sh [BUILD_DIR [RUNS [RECORDS]]]   (default build, 7 runs, 1000 records)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-7}
records=${3:-1000}
PATH=$PATH:/usr/sbin:/sbin

cmake --build "$build" --target upload_bench record_append_bench >/dev/null
# The record appends need no server: measured first, so a missing nginx cannot cost the row.
"$build/bench-bin/record_append_bench" 100000

# The peers, installed when missing; nginx as a program only, its service masked and disabled.
if ! command -v nginx >/dev/null || ! command -v openssl >/dev/null; then
  "$root/scripts/setup.sh" run nginx-light openssl >&2
fi

bench=$build/bench-bin/upload_bench
work=$(mktemp -d)
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A free loopback port.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost -days 1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
cat > "$work/nginx.conf" <<CONF
daemon off; master_process off; worker_processes 1;
pid $work/nginx.pid; error_log $work/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $work/body; proxy_temp_path $work/proxy; fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi; scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $work/cert.pem; ssl_certificate_key $work/key.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_session_tickets on;
    ssl_session_cache shared:quillon:1m;
    location / { default_type application/json; return 200 '{"ret":200}'; }
  }
}
CONF
nginx -p "$work" -c "$work/nginx.conf" -e "$work/startup.log" &
nginx_pid=$!
i=0
until openssl s_client -connect "127.0.0.1:$port" </dev/null >/dev/null 2>&1; do
  i=$((i + 1)); [ "$i" -lt 100 ] || { echo "# nginx did not start" >&2; cat "$work/error.log" >&2; exit 1; }
  sleep 0.1
done

# ours MODE FILE [ARGS]: one upload_bench run, appends microseconds per record to FILE.
ours() {
  mode=$1; file=$2; shift 2
  line=$("$bench" "$mode" 127.0.0.1 "$port" "$records" "$@")
  echo "$line" | awk -v n="$records" '{ printf "%.1f\n", $4 * 1e6 / n }' >> "$file"
}
# peer FILE: s_time -new for 3 seconds, appends microseconds of wall time per connection.
peer() {
  t0=$(date +%s%N)
  out=$(openssl s_time -connect "127.0.0.1:$port" -new -www / -time 3 2>&1)
  t1=$(date +%s%N)
  n=$(echo "$out" | awk '/connections in .*real seconds/ { print $1 }')
  echo "$t0 $t1 $n" | awk '{ printf "%.1f\n", ($2 - $1) / 1000 / $3 }' >> "$1"
}
stats() { # FILE: median, first and third quartile
  sort -n "$1" | awk '
    function at(q,  i) { i = 1 + q * (NR - 1); return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
    { v[NR] = $1 } END { print at(0.5), at(0.25), at(0.75) }'
}
row() { # NAME OURS_FILE PEER_FILE
  set -- "$1" $(stats "$2") $(stats "$3")
  awk -v n="$1" -v a="$2" -v al="$3" -v ah="$4" -v b="$5" -v bl="$6" -v bh="$7" 'BEGIN {
    printf "%s, ms per record | %.3f [%.3f-%.3f] | %.3f [%.3f-%.3f] | %.2f\n", n, a/1000, al/1000, ah/1000, b/1000, bl/1000, bh/1000, b/a
    printf "# %s: %.0f records/s against %.0f new handshakes/s\n", n, 1e6/a, 1e6/b }'
}

echo "# upload against nginx on loopback, $records records a run, $runs runs each, taking turns"
i=0
while [ "$i" -lt "$runs" ]; do
  if [ $((i % 2)) -eq 0 ]; then
    ours run "$work/run"; ours posts "$work/resumed"; ours posts "$work/full" --no-resume; peer "$work/peer"
  else
    peer "$work/peer"; ours posts "$work/full" --no-resume; ours posts "$work/resumed"; ours run "$work/run"
  fi
  i=$((i + 1))
done
row "upload run, filed as it goes" "$work/run" "$work/peer"
row "upload requests, session resumed" "$work/resumed" "$work/peer"
row "upload requests, full handshakes" "$work/full" "$work/peer"
