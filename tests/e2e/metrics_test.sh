#!/usr/bin/env bash
# The metrics served from the running program, read by the real scrapers of a
# team: the text passes promtool, its counters match the CSV rows, a Prometheus
# server scraping every second stores the series with the Chinese label intact,
# and the node exporter's textfile collector reads the .prom file without error.
# A reload to a port someone else holds gives one notice, the rows go on, and
# the port is served once it is free. At exit the file is gone.
source "$(dirname "$0")/lib.sh"

first_port=9101 second_port=9102 prometheus_port=9090 exporter_port=9100
label='机房 "A"'
mkdir "$case_dir/metrics"
write_config() {  # PORT
  { printf '%s\r\n' 'interval_ms = 500' 'timeout_ms = 300' 'enable_log = true' \
      "target = $label|127.0.0.1|150" 'target = Silent|127.0.0.3:443' \
      "metrics_port = $1" 'metrics_file = metrics/morvane.prom'; } > "$case_dir/config.ini.tmp"
  mv "$case_dir/config.ini.tmp" "$case_dir/config.ini"
}
write_config "$first_port"

pids=()
finish() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
}
trap 'finish; cleanup' EXIT

start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
# The label's folder: the quotes cannot be in a file name.
echo_dir=$case_dir/logs/'机房 _A_'
wait_for 60 all_answered "$case_dir/logs" "$(basename "$echo_dir")" || fail "the loopback target never answered: $(ls "$case_dir/logs")"

scrape() {  # PORT [FILE]: the metrics into FILE (default: stdout); fails unless 200
  curl -sf --max-time 5 -o "${2:-/dev/stdout}" "http://127.0.0.1:$1/metrics"
}
served() { scrape "$1" /dev/null; }
wait_for 30 served "$first_port" || fail "nothing served on $first_port"

# The text itself.
scrape "$first_port" "$case_dir/scrape.prom"
promtool check metrics < "$case_dir/scrape.prom" || fail "promtool rejects the scrape: $(head -20 "$case_dir/scrape.prom")"
grep -q '^morvane_target_up{target="机房 \\"A\\"",host="127.0.0.1",probe="icmp"} 1$' "$case_dir/scrape.prom" ||
  fail "no up series for the Chinese label: $(grep target_up "$case_dir/scrape.prom")"
grep -q '^morvane_target_up{target="Silent",host="127.0.0.3:443",probe="tcp"} 0$' "$case_dir/scrape.prom" ||
  fail "the silent TCP target is not down: $(grep target_up "$case_dir/scrape.prom")"
! grep -q '^morvane_last_rtt_seconds{target="Silent"' "$case_dir/scrape.prom" || fail "a lost sample served as a number"

# The counters against the log: each within one round of the rows written.
value() { grep -F "$1{target=\"$2\"" "$3" | awk '{ print $NF }'; }
within_a_round() {  # WHAT SERVED ROWS
  local d=$(($2 - $3))
  note "$1: $2 served, $3 rows"
  [ "${d#-}" -le 1 ] || fail "$1: $2 served against $3 rows"
}
scrape "$first_port" "$case_dir/counts.prom"
silent_rows=$(csv_rows "$case_dir/logs/Silent" | wc -l)
silent_lost=$(csv_rows "$case_dir/logs/Silent" | grep -c ',TIMEOUT$' || true)
echo_rows=$(csv_rows "$echo_dir" | wc -l)
echo_lost=$(csv_rows "$echo_dir" | grep -c ',TIMEOUT$' || true)
within_a_round "Silent probes" "$(value morvane_probes_total Silent "$case_dir/counts.prom")" "$silent_rows"
within_a_round "Silent lost" "$(value morvane_probes_lost_total Silent "$case_dir/counts.prom")" "$silent_lost"
within_a_round "$label probes" "$(value morvane_probes_total '机房 \"A\"' "$case_dir/counts.prom")" "$echo_rows"
within_a_round "$label lost" "$(value morvane_probes_lost_total '机房 \"A\"' "$case_dir/counts.prom")" "$echo_lost"

# A Prometheus server scraping every second.
cat > "$case_dir/prometheus.yml" <<YML
global:
  scrape_interval: 1s
scrape_configs:
  - job_name: morvane
    static_configs:
      - targets: ['127.0.0.1:$first_port']
YML
prometheus --config.file="$case_dir/prometheus.yml" --storage.tsdb.path="$case_dir/tsdb" \
  --web.listen-address="127.0.0.1:$prometheus_port" > "$case_dir/prometheus.log" 2>&1 &
pids+=($!)
query() {  # PROMQL: the API's answer
  curl -sf --max-time 5 "http://127.0.0.1:$prometheus_port/api/v1/query" --data-urlencode "query=$1"
}
stored_for() {  # SECONDS: the series have been scraped for that long
  local answer
  answer=$(query "count_over_time(morvane_probes_total{probe=\"icmp\"}[1m])") || return 1
  [[ $answer =~ \"([0-9]+)\"\]\}\]\} ]] && [ "${BASH_REMATCH[1]}" -ge "$1" ]
}
wait_for 120 stored_for 12 || fail "Prometheus did not store 12 scrapes: $(tail -5 "$case_dir/prometheus.log")"
labels=$(query 'morvane_target_up{probe="icmp"}')
[[ $labels == *'"target":"机房 \"A\""'* ]] || fail "the label did not come back intact: $labels"
increase=$(query "increase(morvane_probes_total{probe=\"icmp\"}[10s])")
[[ $increase =~ \"([0-9.]+)\"\]\}\]\} ]] || fail "no increase: $increase"
note "increase(morvane_probes_total[10s]) = ${BASH_REMATCH[1]} at a 500 ms interval"
awk -v v="${BASH_REMATCH[1]}" 'BEGIN { exit !(v >= 15 && v <= 25) }' || fail "increase over 10 s is ${BASH_REMATCH[1]}, not about 20"
up=$(query 'up{job="morvane"}')
[[ $up == *'"1"]}]'* ]] || fail "the scrape is not up: $up"

# The file, through the node exporter's textfile collector.
wait_for 30 test -s "$case_dir/metrics/morvane.prom" || fail "no metrics file"
promtool check metrics < "$case_dir/metrics/morvane.prom" || fail "promtool rejects the file"
prometheus-node-exporter --collector.disable-defaults --collector.textfile \
  --collector.textfile.directory="$case_dir/metrics" --web.listen-address="127.0.0.1:$exporter_port" \
  > "$case_dir/exporter.log" 2>&1 &
pids+=($!)
exported() { curl -sf --max-time 5 -o "$case_dir/exported.prom" "http://127.0.0.1:$exporter_port/metrics"; }
wait_for 30 exported || fail "the node exporter did not answer: $(tail -5 "$case_dir/exporter.log")"
grep -q '^node_textfile_scrape_error 0$' "$case_dir/exported.prom" ||
  fail "the textfile collector failed: $(grep textfile "$case_dir/exported.prom") $(tail -5 "$case_dir/exporter.log")"
grep -q '^morvane_probes_total{host="127.0.0.1",probe="icmp",target="机房 \\"A\\""}' "$case_dir/exported.prom" ||
  fail "the exporter does not pass the counters on: $(grep morvane_probes_total "$case_dir/exported.prom")"

# A reload to a port held by someone else: one notice, rows go on, served once free.
notices=$case_dir/notices.txt
"$wine" "$tools_dir/window_info.exe" tray-info 400 > "$notices" 2>/dev/null &
pids+=($!)
spy_ready() { grep -q '^ready' "$notices" 2>/dev/null; }
wait_for 60 spy_ready || fail "the stand-in for the notification area did not start"
start_listener 127.0.0.1 "$second_port"
holder=$listener_pid
pids+=($holder)
write_config "$second_port"
told() { tr -d '\r' < "$notices" | grep -F "127.0.0.1:$second_port"; }
wait_for 30 told || fail "no notice of the held port: $(cat "$notices")"
note "notice: $(told)"
[ "$(told | wc -l)" = 1 ] || fail "more than one notice: $(told)"
gone_from_first() { ! served "$first_port"; }
wait_for 10 gone_from_first || fail "the old port still serves after the reload"
rows_before=$(csv_rows "$case_dir/logs/Silent" | wc -l)
kill "$holder"; wait "$holder" 2>/dev/null || true
freed_at=$SECONDS
wait_for 100 served "$second_port" || fail "port $second_port not served within 100 s of being freed"
note "served on $second_port $((SECONDS - freed_at)) s after it was freed"
rows_after=$(csv_rows "$case_dir/logs/Silent" | wc -l)
[ $((rows_after - rows_before)) -ge 10 ] || fail "rows stopped while the port was held ($rows_before -> $rows_after)"
[ "$(told | wc -l)" = 1 ] || fail "the quiet retries told again: $(told)"

# Exit: the file and any temporary are gone.
"$wine" "$tools_dir/window_info.exe" close || fail "could not ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
left=$(ls -A "$case_dir/metrics")
[ -z "$left" ] || fail "left in the metrics folder after exit: $left"
echo "metrics test passed"
