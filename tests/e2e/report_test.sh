#!/usr/bin/env bash
# The tray's day chart command: with a fixture day of twenty labels placed in
# the log folder (86,400 rows each), the item writes today's page with the
# fixture's rows and the program's own (the bench has no browser to open it
# in), and the monitor keeps its rhythm while the page is built.
source "$(dirname "$0")/lib.sh"

cat > "$case_dir/config.ini" <<'INI'
x = 60
y = 50
interval_ms = 500
timeout_ms = 200
enable_log = true
log_dir = logs
target = Local|127.0.0.1|120
target = Second|127.0.0.2|40
INI

day=$(date +%F)
logs=$case_dir/logs
# Local has a full day of fixture rows (host 10.0.0.9, so they can be told from
# the program's own), 19 other labels too; one torn row and one foreign line.
for label in Local "Old 1" "Old 2" "Old 3" "Old 4" "Old 5" "Old 6" "Old 7" "Old 8" "Old 9" "Old 10" "Old 11" \
             "Old 12" "Old 13" "Old 14" "Old 15" "Old 16" "Old 17" "Old 18" "Old 19"; do
  mkdir -p "$logs/$label"
  awk -v day="$day" -v label="$label" 'BEGIN {
      print "timestamp,label,host,rtt_ms,status"
      for (s = 0; s < 86400; s++) {
        rtt = (s % 997 == 0) ? -1 : 10 + s % 9
        printf "%s %02d:%02d:%02d.000,%s,10.0.0.9,%d,%s\n", day, s / 3600, s / 60 % 60, s % 60, label, rtt, rtt < 0 ? "TIMEOUT" : "OK"
      }
      print "not a row"
      printf "%s 12:00:0", day
    }' > "$logs/$label/$day.csv"
  echo >> "$logs/$label/$day.csv"
done

start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
page=$logs/report-$day.html
# A few rows of the program's own first, some of them still in the log's buffer.
sleep 3

ms_now() { date +%s%3N; }
chosen_at=$(ms_now)
page_written() { [ -s "$page" ] && grep -q '</html>' "$page"; }
choose page_written Down Down Down Down Return || fail "the day chart item wrote no page at $page"
written_at=$(ms_now)
note "page written $((written_at - chosen_at)) ms after the menu was opened"

grep -qF '<span id="skipped">40</span>' "$page" || fail "skipped rows: $(grep -o '<span id="skipped">[^<]*' "$page")"
grep -qF '<h2>Local<span class="host">127.0.0.1</span></h2>' "$page" || fail "no section for Local"
grep -qF '<h2>Second<span class="host">127.0.0.2</span></h2>' "$page" || fail "no section for Second"
# Local's rows of another host (the fixture's) are a section of their own.
[ "$(grep -c '<svg class="chart"' "$page")" = 22 ] || fail "expected 22 charts, found $(grep -c '<svg class="chart"' "$page")"
samples_of() { grep -A1 -F "<h2>$1<span class=\"host\">$2</span>" "$page" | grep -o 'data-stat="samples">[0-9]*' | grep -o '[0-9]*$'; }
# Local: at least the program's first few rows, those still buffered at the
# moment of the command included; the fixture's 86,400 under their own host.
local_samples=$(samples_of Local 127.0.0.1)
[ "${local_samples:-0}" -ge 5 ] || fail "Local has $local_samples samples of its own"
fixture_samples=$(samples_of Local 10.0.0.9)
[ "${fixture_samples:-0}" = 86400 ] || fail "Local's fixture rows: $fixture_samples samples"
grep -A1 '<h2>Old 7<' "$page" | grep -qF 'data-stat="samples">86400<' || fail "Old 7 is not whole"
# Every sample of every section is in the page for its detail view, as the
# Windows build deflates and encodes it (read back here with Python's zlib),
# and the page's policy lets its script run by the hash of exactly that text.
python3 - "$page" <<'PY' || fail "the page's samples or its script's hash are not what its sections say"
import base64, hashlib, html, re, sys, zlib
page = open(sys.argv[1], encoding="utf-8").read()

def varints(data):
    value = shift = 0
    for byte in data:
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            yield value
            value = shift = 0

timeline = list(varints(zlib.decompress(base64.b64decode(re.search(r'id="times">([^<]*)<', page).group(1)))))
assert timeline[0] == 1 and timeline[1] == len(timeline) - 3, timeline[:3]
sections = re.findall(r'<section class="target"[^>]*>(.*?)</section>', page, re.S)
checked = 0
for body in sections:
    stated = re.search(r'data-stat="samples">(\d+)<', body)
    data = re.search(r'class="samples">([^<]*)<', body)
    if not stated:
        assert not data, "samples without rows"
        continue
    codes = list(varints(zlib.decompress(base64.b64decode(data.group(1)))))
    assert codes[0] == 1 and codes[1] == timeline[1], codes[:2]
    assert sum(1 for c in codes[2:] if c > 0) == int(stated.group(1)), (stated.group(1), body[:80])
    checked += 1
assert checked == 22, checked
code = page.split("<script>", 1)[1].split("</script>", 1)[0]
digest = base64.b64encode(hashlib.sha256(code.encode("utf-8")).digest()).decode()
assert "script-src 'sha256-%s'" % digest in page
PY

# The rhythm: the program's own rows of Local, from before the command until
# well after the page was written, come every 500 ms (a cycle's stamp is taken
# after its probes, so a little later or earlier).
sleep 2
gone() { ! kill -0 "$morvane_pid" 2>/dev/null; }
choose gone Up Return || fail "the exit command did not end the program"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
midnight=$(date -d "$day 00:00" +%s%3N)
from=$((chosen_at - midnight - 1500)); to=$((written_at - midnight + 1500))
gaps=$(grep ',127.0.0.1,' "$logs/Local/$day.csv" |
  awk -F'[ ,:.]' -v from="$from" -v to="$to" '{ t = (($2 * 60 + $3) * 60 + $4) * 1000 + $5 }
       t >= from && t <= to { if (n++) { g = t - last; if (g > worst) worst = g }; last = t }
       END { print n + 0, worst + 0 }')
read -r rows worst <<<"$gaps"
note "$rows rows of the program around the report, longest gap $worst ms"
[ "$rows" -ge 6 ] || fail "only $rows rows of the program around the report"
[ "$worst" -le 800 ] || fail "a gap of $worst ms in the 500 ms rhythm while the page was built"
echo "report test passed"
