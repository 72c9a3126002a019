#!/usr/bin/env bash
# Tries postern out on this machine without the real service: starts a private dovecot as the service's POP3
# host (user "demo", password "demo pass", three waiting messages) and a small local web site that answers the
# wizard's and the update check's requests, points a fresh settings folder at both, and starts postern.
#
#   scripts/demo.sh            first start: the options window, then the account wizard
#   scripts/demo.sh --ready    language and wizard already done: the local POP3 server listens at once
#
# Run as root after scripts/start.sh has built the program. Mail programs connect to 127.0.0.1 port 1110.
# Everything lives in one temporary folder and ends with the program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
program="$root/build/dev/src/postern"
[ -x "$program" ] || { echo "demo: build the program first (scripts/start.sh)" >&2; exit 1; }

demo=$(mktemp -d /tmp/postern-demo-XXXXXX)
chmod 711 "$demo"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# The service's POP3 host.
pop_port=$(free_port)
mkdir -p "$demo/run" "$demo/state" "$demo/home/Maildir/new" "$demo/home/Maildir/cur" "$demo/home/Maildir/tmp"
for n in 1 2 3; do
    printf 'From: sender%s@mail.example\r\nTo: demo@korvamail.example\r\nSubject: Demo message %s\r\n\r\nHello, this is message %s.\r\n.line that starts with a dot\r\n' \
        "$n" "$n" "$n" > "$demo/home/Maildir/new/$((1700000000 + n)).M$n.demo"
done
chown -R mail:mail "$demo/home"
printf 'demo:{PLAIN}demo pass\n' > "$demo/passwd"
cat > "$demo/dovecot.conf" <<CONF
base_dir = $demo/run
state_dir = $demo/state
instance_name = postern-demo-$(basename "$demo")
log_path = $demo/dovecot.log
protocols = pop3
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
first_valid_uid = 8
mail_location = maildir:~/Maildir
passdb {
  driver = passwd-file
  args = scheme=PLAIN $demo/passwd
}
userdb {
  driver = static
  args = uid=mail gid=mail home=$demo/home
}
service pop3-login {
  inet_listener pop3 {
    port = $pop_port
  }
  inet_listener pop3s {
    port = 0
  }
}
CONF
dovecot_bin=$(command -v dovecot || echo /usr/sbin/dovecot)
"$dovecot_bin" -F -c "$demo/dovecot.conf" &
pids+=($!)

# The service's web site: every request succeeds.
mkdir -p "$demo/web"
python3 - "$demo/web/script.json" <<'PY'
import base64, json, sys
def body(text): return base64.b64encode(text.encode()).decode()
page = body("<html><body><h1>KorvaMAIL demo site</h1></body></html>")
script = {
    "/program/account-test.php": {"body": body("OK: NEW USER")},
    "/program/account-create.php": {"body": body("OK: CREATED")},
    "/program/version.php": {"body": body("OK: You have the latest version")},
}
for path in ["/faq.php", "/legal.php", "/privacy.php", "/en/", "/de/", "/esp/"]:
    script[path] = {"body": page}
json.dump(script, open(sys.argv[1], "w"))
PY
mkfifo "$demo/web/stdin"
python3 "$root/tests/support/http/http_server.py" "$demo/web" < "$demo/web/stdin" > "$demo/web/port" &
pids+=($!)
exec 9> "$demo/web/stdin" # keeps the web server's input open for as long as the demo runs
for _ in $(seq 50); do grep -q PORT "$demo/web/port" 2>/dev/null && break; sleep 0.1; done
web_port=$(sed -n 's/^PORT //p' "$demo/web/port")

# A fresh settings folder pointing at both.
export XDG_CONFIG_HOME="$demo/config" XDG_CACHE_HOME="$demo/cache"
mkdir -p "$XDG_CONFIG_HOME/KorvaMAIL"
{
    printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n'
    printf '"PopHost"="127.0.0.1:%s"\n"WebHost"="http://127.0.0.1:%s"\n"ListenPort"="1110"\n' "$pop_port" "$web_port"
    if [ "${1:-}" = "--ready" ]; then
        printf '"1"="en"\n"2"="True"\n"3"="0"\n"4"="1"\n"5"="1"\n'
    fi
} > "$XDG_CONFIG_HOME/KorvaMAIL/settings.reg"

cat <<MSG
demo: the service's POP3 host is 127.0.0.1:$pop_port (user "demo", password "demo pass"), its web site 127.0.0.1:$web_port.
demo: point the mail program at 127.0.0.1 port 1110 with that user and password. Close postern to end the demo.
MSG
# In the background so that an interrupt of this script also ends the program and the servers.
"$program" &
pids+=($!)
wait "${pids[-1]}"
