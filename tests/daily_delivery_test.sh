#!/usr/bin/env bash
# The daily reminder recipes of the README and kvdb(1), run as a user's machine runs them, each
# with a scratch HOME holding ~/KV.DAT:
#   - the login-shell line in ~/.profile, through a login shell;
#   - the cron entry, in cron's bare environment (no terminal, a short PATH): its output, which
#     cron mails, is one UTF-8 line ended by LF, and nothing at all when nothing is due;
#   - the systemd timer's command (the service's ExecStart, kvdb-notify): the line in the
#     journal (standard output) always, and through notify-send when a desktop session has one;
#     nothing when nothing is due; exit 1 with one line on standard error without a database.
# The recipes here are the README's, word for word; change both together.
#
#   tests/daily_delivery_test.sh KVDB DELIVERY_BUILD_DIR
set -euo pipefail
kvdb=$1
delivery=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "daily delivery test: $*" >&2; exit 1; }

bin=$scratch/bin              # where kvdb is found, as it would be once installed
mkdir -p "$bin"
ln -s "$kvdb" "$bin/kvdb"

home=$scratch/home
mkdir -p "$home"
run_kvdb() { (cd "$home" && "$kvdb" "$@" > /dev/null); }
run_kvdb create
run_kvdb schedule set 1 --text "Clean dryer vent" --every 365 --due +2

# The login-shell recipe, after the line of Debian's own ~/.profile that puts ~/bin on PATH
# (the login shell's /etc/profile sets PATH anew; here kvdb is found in ~/bin).
mkdir -p "$home/bin"
ln -s "$kvdb" "$home/bin/kvdb"
cat > "$home/.profile" <<'PROFILE'
if [ -d "$HOME/bin" ] ; then PATH="$HOME/bin:$PATH"; fi
[ -f "$HOME/KV.DAT" ] && kvdb remind --line "$HOME/KV.DAT"
PROFILE
expected="Clean dryer vent: due in 2 days on $(date -d +2days +%m/%d/%y)"
login=$(env -i HOME="$home" PATH="$bin:/usr/bin:/bin" bash --login -c true 2>&1)
[ "$login" = "$expected" ] || fail "the login line said '$login', not '$expected'"

# The cron recipe (crontab -e: 0 8 * * * kvdb remind --line "$HOME/KV.DAT"), in cron's
# environment: HOME, a short PATH (with kvdb's folder, as the README says), no terminal.
cron_command='kvdb remind --line "$HOME/KV.DAT"'
mail=$(env -i HOME="$home" PATH="$bin:/usr/bin:/bin" SHELL=/bin/sh sh -c "$cron_command" < /dev/null)
[ "$mail" = "$expected" ] || fail "cron would mail '$mail', not '$expected'"
env -i HOME="$home" PATH="$bin:/usr/bin:/bin" sh -c "$cron_command" < /dev/null | od -c |
    grep -q '\\r' && fail "cron's mail holds a carriage return"

# The timer's command: the service runs kvdb-notify with HOME set.
service=$delivery/kvdb-reminder.service
grep -qx "ExecStart=$delivery/kvdb-notify" "$service" || fail "the service does not run kvdb-notify"
notify=$delivery/kvdb-notify
journal=$(env -i HOME="$home" PATH="/usr/bin:/bin" "$notify")
[ "$journal" = "$expected" ] || fail "without notify-send the journal got '$journal'"

# With a desktop session and notify-send (a stand-in that notes what it was given).
fake=$scratch/fake
mkdir -p "$fake"
cat > "$fake/notify-send" <<FAKE
#!/bin/sh
printf '%s|' "\$@" > "$scratch/notified"
FAKE
chmod +x "$fake/notify-send"
journal=$(env -i HOME="$home" PATH="$fake:/usr/bin:/bin" DBUS_SESSION_BUS_ADDRESS=unix:path=/nowhere "$notify")
[ "$journal" = "$expected" ] || fail "with notify-send the journal got '$journal'"
[ "$(cat "$scratch/notified")" = "--app-name=kvdb|Maintenance due|$expected|" ] ||
    fail "notify-send was given '$(cat "$scratch/notified")'"

# A session without a desktop does not call notify-send.
rm -f "$scratch/notified"
env -i HOME="$home" PATH="$fake:/usr/bin:/bin" "$notify" > /dev/null
[ ! -e "$scratch/notified" ] || fail "notify-send was called without a desktop session"

# Nothing due: no output anywhere, exit 0, no notification.
run_kvdb schedule clear 1
for recipe in login cron timer; do
    case $recipe in
        login) out=$(env -i HOME="$home" PATH="$bin:/usr/bin:/bin" bash --login -c true 2>&1) ;;
        cron) out=$(env -i HOME="$home" PATH="$bin:/usr/bin:/bin" sh -c "$cron_command" 2>&1) ;;
        timer) out=$(env -i HOME="$home" PATH="$fake:/usr/bin:/bin" \
                         DBUS_SESSION_BUS_ADDRESS=unix:path=/nowhere "$notify" 2>&1) ;;
    esac
    [ -z "$out" ] || fail "with nothing due, the $recipe recipe printed '$out'"
done
[ ! -e "$scratch/notified" ] || fail "notify-send was called with nothing due"

# No database: the timer's command fails with one line on standard error (the journal).
rm -f "$home/KV.DAT"
if env -i HOME="$home" PATH="/usr/bin:/bin" "$notify" > "$scratch/out" 2> "$scratch/err"; then
    fail "kvdb-notify succeeded without a database"
fi
[ ! -s "$scratch/out" ] || fail "kvdb-notify wrote to standard output without a database"
[ "$(wc -l < "$scratch/err")" -eq 1 ] || fail "without a database: $(cat "$scratch/err")"
# The login line stays quiet without a database.
out=$(env -i HOME="$home" PATH="$bin:/usr/bin:/bin" bash --login -c true 2>&1)
[ -z "$out" ] || fail "the login line printed '$out' without a database"
echo "daily delivery: login line, cron entry and timer command behave as the README says"
