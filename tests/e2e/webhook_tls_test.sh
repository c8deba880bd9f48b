#!/usr/bin/env bash
# Messages over HTTPS go through Windows' own certificate checks: a channel whose server has a
# certificate from a trusted authority gets them; one whose authority is unknown gets nothing (the
# program connects, turns the certificate down and sends no request) and is told once in the tray.
#
# How a test authority becomes trusted under Wine 8 (measured with WinHTTP):
# - crypt32 builds the "Root" store in each process, at its first use, from the first host
#   certificate file it finds, /etc/ssl/certs/ca-certificates.crt on Debian. So this script runs
#   in a mount namespace of its own, where that file is the system's bundle plus the test's
#   authority (mount --bind); the Wine session started outside it serves the program all the same.
# - What a process imports stays in HKLM\Software\Microsoft\SystemCertificates\Root\Certificates
#   as volatile keys (never written to the prefix's files) until the session ends, and every later
#   process of the session trusts it, in this namespace or not. The unknown authority is therefore
#   a second one that no bundle ever holds, and the trusted one's key (its SHA-1 thumbprint) is
#   deleted at the end, so that the session's later tests do not trust it.
# - Wine's SSL policy matches the host only against the DNS names of subjectAltName, Windows the IP
#   address too: the servers' certificates name 127.0.0.1 both ways.
# - Under Wine an untrusted certificate ends WinHttpSendRequest with ERROR_WINHTTP_SECURE_CHANNEL_ERROR
#   (12157, after an internal ERROR_WINHTTP_SECURE_INVALID_CA) and no SECURE_FAILURE callback;
#   Windows gives ERROR_WINHTTP_SECURE_FAILURE (12175).
if [ "${MORVANE_TLS_MOUNTS:-}" != 1 ]; then
  MORVANE_TLS_MOUNTS=1 exec unshare -m --propagation private -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"

robot_py=$(cd "$(dirname "$0")" && pwd)/tools/chat_robot.py
trusted_port=18443 unknown_port=18444 token=tlsTOKEN
system_bundle=/etc/ssl/certs/ca-certificates.crt
[ -f "$system_bundle" ] || fail "no certificate bundle at $system_bundle"

# ---- Two authorities, each with a server certificate for 127.0.0.1.
tls=$case_dir/tls
mkdir "$tls"
authority() {  # NAME: NAME.pem and NAME.key, a CA for two days
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Morvane test $1" -keyout "$tls/$1.key" \
    -out "$tls/$1.pem" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
server_cert() {  # NAME CA: NAME.pem and NAME.key for 127.0.0.1, signed by CA
  openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout "$tls/$1.key" -out "$tls/$1.csr" 2>/dev/null
  printf '%s\n' 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1' extendedKeyUsage=serverAuth basicConstraints=CA:FALSE \
    >"$tls/$1.ext"
  openssl x509 -req -days 2 -in "$tls/$1.csr" -CA "$tls/$2.pem" -CAkey "$tls/$2.key" -CAcreateserial \
    -extfile "$tls/$1.ext" -out "$tls/$1.pem" 2>/dev/null
}
authority trusted_ca && authority unknown_ca || fail "openssl could not make the authorities"
server_cert trusted_server trusted_ca && server_cert unknown_server unknown_ca || fail "openssl could not sign"
cat "$system_bundle" "$tls/trusted_ca.pem" >"$tls/bundle.crt"
mount --bind "$tls/bundle.crt" "$system_bundle" || fail "cannot bind the test bundle over $system_bundle"
thumbprint=$(openssl x509 -in "$tls/trusted_ca.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
root_key="HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$thumbprint"

cat >"$case_dir/config.ini" <<INI
x = 60
y = 50
interval_ms = 500
timeout_ms = 200
enable_log = true
log_dir = logs
target = One|127.0.0.4
target = Stays|127.0.0.1
webhook = json|https://127.0.0.1:$trusted_port/hook
webhook = dingtalk|https://127.0.0.1:$unknown_port/robot/send?access_token=$token
INI

table=morvane_webhook_tls
drop() { nft -f - <<NFT
add table inet $table
add chain inet $table in { type filter hook input priority 0; }
add rule inet $table in ip daddr $1 icmp type echo-request drop
NFT
}
undrop() { nft delete table inet "$table" 2>/dev/null || true; }
pids=()
spy_pid=
finish() {
  undrop
  local pid
  for pid in "${pids[@]}" $spy_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  pids=()
  spy_pid=
  stop_morvane
  "$wine" reg delete "$root_key" /f >/dev/null 2>&1 || true
}
trap 'finish; cleanup' EXIT

start_robot() {  # NAME KIND PORT CERT: a stand-in speaking only HTTPS, writing to NAME.jsonl
  python3 "$robot_py" --kind "$2" --port "$3" --tls "$tls/$4.pem" "$tls/$4.key" --log "$case_dir/$1.jsonl" \
    >"$case_dir/$1.out" 2>&1 &
  pids+=($!)
  wait_for 30 grep -q "^ready $3\$" "$case_dir/$1.out" || fail "the $1 robot did not start: $(cat "$case_dir/$1.out")"
  touch "$case_dir/$1.jsonl"
}
start_robot trusted json $trusted_port trusted_server
start_robot unknown dingtalk $unknown_port unknown_server
requests() { jq -s '[.[] | select(.path)] | length' "$case_dir/$1.jsonl"; }
handshakes() { jq -s '[.[] | select(.tls_handshake or .tls_error)] | length' "$case_dir/$1.jsonl"; }
downs() { jq -s '[.[] | select(.path) | .body.events[] | select(.target == "One" and (.kind == "down" or .kind == "up")) | .kind] | join(" ")' -r "$case_dir/trusted.jsonl"; }

start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
answered() { [ "$(csv_rows "$case_dir/logs/One" | grep -c ',OK$')" -ge 2 ]; }
wait_for 60 answered || fail "One never answered"
notices=$case_dir/notices.txt
"$wine" "$tools_dir/window_info.exe" tray-info 200 >"$notices" 2>/dev/null &
spy_pid=$!
spy_ready() { grep -q '^ready' "$notices" 2>/dev/null; }
wait_for 60 spy_ready || fail "the stand-in for the notification area did not start"
refused() { tr -d '\r' <"$notices" | grep -E '钉钉 \(127\.0\.0\.1(:[0-9]+)?\)' || true; }
refusal_told() { [ -n "$(refused)" ]; }

drop 127.0.0.4
down_sent() { [ "$(downs)" = down ]; }
wait_for 60 down_sent || fail "One's down did not come over HTTPS to the trusted channel: $(cat "$case_dir/trusted.jsonl")"
wait_for 60 refusal_told || fail "no notice of the untrusted channel: $(tr -d '\r' <"$notices")"
note "notice: $(refused)"
grep -q 证书 <<<"$(refused)" || fail "the notice does not say the certificate was the matter: $(refused)"
[ "$(requests unknown)" = 0 ] || fail "a request reached the server with the unknown authority"
[ "$(handshakes unknown)" -ge 1 ] || fail "the program never connected to the server with the unknown authority"

# The next message: delivered where trusted, and the untrusted channel is not told again.
undrop
up_sent() { [ "$(downs)" = "down up" ]; }
wait_for 60 up_sent || fail "One's up did not come to the trusted channel: $(downs)"
sleep 3
[ "$(refused | wc -l)" = 1 ] || fail "the untrusted channel was told more than once: $(refused)"
[ "$(requests unknown)" = 0 ] || fail "a request reached the server with the unknown authority"
! tr -d '\r' <"$notices" | grep -qF "$token" || fail "a notice shows the channel's token: $(refused)"

"$wine" "$tools_dir/window_info.exe" close >/dev/null 2>&1 || fail "cannot ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
finish
"$wine" reg query "$root_key" >/dev/null 2>&1 && fail "the test authority is still trusted in the session"
echo "webhook tls test passed"
