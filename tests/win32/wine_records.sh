#!/usr/bin/env bash
# fwflash-cli.exe's records under Wine, in a SQLite file of the Windows build's own SQLite:
# two stations with serial numbers, then a second run that goes on counting, each device
# checked byte for byte; a run whose store is locked too long, so that its record waits in
# the spool under %LOCALAPPDATA%\fwflash\ until --report delivers it; --report and
# --report --csv read back (and the Linux build reads the same file alike); the refusals.
# Run by run-wine-tests.sh with COM1 and COM2 mapped to $FWFLASH_WINE_COM1 and _COM2
# (empty directories until now).
set -euo pipefail
build=${FWFLASH_BUILD_DIR:?the Linux build with fwflash-vdev and fwflash-cli}
exe=${FWFLASH_WINE_CLI:?fwflash-cli.exe}
declare -A ports=([COM1]=${FWFLASH_WINE_COM1:?} [COM2]=${FWFLASH_WINE_COM2:?})
work=$(mktemp -d /tmp/fwflash-wine-records.XXXXXX)
source "$(dirname "$0")/wine_devices.sh"
store=$work/line.sqlite
lock_pid=
cleanup() {
  stop_devices
  [ -n "$lock_pid" ] && kill "$lock_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

serial_of() {  # PORT OUTPUT: the serial number of PORT's result line
  sed -n "s/^$1: ok, 600 bytes in [0-9.]* s, serial \([0-9]*\)\$/\1/p" <<<"$2"
}
# The base image with SERIAL as u32le at 0x100 is what device NAME received in conversation N.
expect_image() {  # NAME N SERIAL
  python3 - "$work/base.bin" "$work/$1-$2.bin" "$3" <<'EOF' || fail "$1 did not receive the base image with serial $3 at 0x100"
import struct, sys
base, sent, serial = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read(), int(sys.argv[3])
sys.exit(sent != base[:0x100] + struct.pack('<I', serial) + base[0x104:])
EOF
}

# 600 bytes of code with a blank placeholder for the serial number at 0x100.
python3 -c "
import random, sys
image = bytearray(random.Random(16).randrange(1, 255) for _ in range(600))
image[0x100:0x104] = bytes(4)
open(sys.argv[1], 'wb').write(image)" "$work/base.bin"
record=(--firmware "$(windows_path "$work/base.bin")" --record "$(windows_path "$store")")
serials=(--serial-at 0x100 --serial-format u32le)

echo "-- refusals: exit 2 before any port opens (COM1 is an empty directory: exit 3 if opened)"
refuse() {  # refuse TEXT OPTIONS...: exit 2 and TEXT on standard error
  local text=$1 status=0 out; shift
  out=$(cli --port COM1 "$@" 2>&1) || status=$?
  [ "$status" = 2 ] || fail "exit $status, not 2, for $*: $out"
  grep -qF "$text" <<<"$out" || fail "no \"$text\" for $*: $out"
  ! grep -q 's3cret' <<<"$out" || fail "the password shows: $out"
}
# A server that asks for TLS is refused before any connection: this build has none.
refuse "sslmode=require asks for TLS, and this build has no TLS" \
  --firmware "$(windows_path "$work/base.bin")" --record 'postgresql://line:s3cret@db.example/line?sslmode=require'
refuse "this build has no TLS" --report --record 'postgresql://line:s3cret@db.example/line?sslmode=verify-full'
refuse "no.sqlite" "${record[@]:0:2}" --record 'C:\no\such\folder\no.sqlite'
refuse "blank" "${record[@]}" --serial-at 0x10 --serial-format u32le
[[ $(cli --help) == *"a PostgreSQL server (postgresql://"* ]] || fail "--help does not offer a PostgreSQL server"

echo "-- two stations with serial numbers, then a second run that goes on counting"
start_device COM1; start_device COM2
out=$(cli --port COM1 --port COM2 "${record[@]}" "${serials[@]}" --serial-first 7000 --product wine-probe) ||
  fail "the first run failed: $out"
echo "$out" | grep -v ' % '
wait_for_conversation COM1 1; wait_for_conversation COM2 1
one=$(serial_of COM1 "$out") two=$(serial_of COM2 "$out")
[ "$(printf '%s\n' "$one" "$two" | sort -n | paste -sd ' ')" = "7000 7001" ] || fail "serials '$one' '$two', not 7000 and 7001"
expect_image COM1 1 "$one"; expect_image COM2 1 "$two"
stop_devices
start_device COM1
out=$(cli --port COM1 "${record[@]}" "${serials[@]}" --product wine-probe) ||
  fail "the second run failed: $out"
wait_for_conversation COM1 1
[ "$(serial_of COM1 "$out")" = 7002 ] || fail "the second run's serial is not 7002: $out"
expect_image COM1 1 7002
stop_devices

echo "-- a store locked too long: the record waits in the spool under %LOCALAPPDATA%"
wine cmd /c 'echo %LOCALAPPDATA%' >"$work/local" 2>/dev/null
local_app_data=$(tr -d '\r\n' <"$work/local")  # C:\users\NAME\AppData\Local
[[ $local_app_data == [Cc]:\\* ]] || fail "%LOCALAPPDATA% is \"$local_app_data\""
local_app_data=${local_app_data:3}
spool_dir=${WINEPREFIX:?}/drive_c/${local_app_data//\\//}/fwflash
rm -rf "$spool_dir"
mkfifo "$work/unlock"
python3 -c "
import sqlite3, sys
store = sqlite3.connect(sys.argv[1], isolation_level=None)
store.execute('BEGIN IMMEDIATE')
print('locked', flush=True)
open(sys.argv[2]).readline()
store.execute('COMMIT')" "$store" "$work/unlock" >"$work/lock.out" &
lock_pid=$!
exec 7<>"$work/unlock"
for _ in $(seq 200); do grep -q locked "$work/lock.out" && break; sleep 0.05; done
grep -q locked "$work/lock.out" || fail "the store could not be locked"
start_device COM1
out=$(cli --port COM1 "${record[@]}" --product wine-probe) || fail "the run failed: $out"
echo "$out" | grep -v ' % '
grep -q '^COM1: ok, 600 bytes' <<<"$out" || fail "no result line"
grep -q 'locked; records wait in the spool until the store answers' <<<"$out" || fail "the store's problem was not reported"
grep -q '^summary: 1 passed, 0 failed; 1 record waits in the spool' <<<"$out" || fail "the summary does not count the spooled record"
[ -f "$spool_dir/spool.sqlite" ] || fail "no spool at $spool_dir/spool.sqlite"
echo >&7; exec 7>&-
wait "$lock_pid"; lock_pid=
stop_devices

echo "-- --report delivers the spool first; the text and the CSV read back"
out=$(cli --report --record "$(windows_path "$store")" 2>&1) || fail "--report failed: $out"
echo "$out"
grep -q '1 record delivered from the spool' <<<"$out" || fail "--report did not deliver the spool"
grep -q '^4 devices: 4 passed, 0 failed' <<<"$out" || fail "the report does not count 4 devices"
grep -q '^Serial numbers: 7000 to 7002' <<<"$out" || fail "the report's serial range is wrong"
timeout 60 wine "$exe" --report --csv --record "$(windows_path "$store")" >"$work/wine.csv" ||
  fail "--report --csv failed"
python3 - "$work/wine.csv" "$work/base.bin" <<'EOF' || fail "the CSV is wrong"
import csv, io, struct, sys, zlib
raw = open(sys.argv[1], 'rb').read()
base = open(sys.argv[2], 'rb').read()
assert not raw.startswith(b'\xef\xbb\xbf'), 'a byte-order mark'
assert raw.count(b'\r\n') == 5 and raw.count(b'\n') == 5, 'not 5 lines ending in CRLF'
rows = list(csv.reader(io.StringIO(raw.decode('utf-8'), newline='')))
assert rows[0] == ('id,start,end,pc,port,product,fwflash_version,firmware_size,firmware_crc32,'
                   'image_crc32,serial,result,step,byte,bytes,seconds,sync_acknowledged,'
                   'messages,job_sha256,fields,protocol,baud').split(','), rows[0]
records = [dict(zip(rows[0], row)) for row in rows[1:]]
assert [r['serial'] for r in records][:3] in (['7000', '7001', '7002'], ['7001', '7000', '7002']), records
assert records[3]['serial'] == '', records[3]
for r in records:
    assert (r['product'], r['result'], r['bytes'], r['step']) == ('wine-probe', 'ok', '600', ''), r
    assert r['port'] in ('COM1', 'COM2') and r['end'].endswith('Z'), r
    assert r['firmware_crc32'] == '0x%08X' % zlib.crc32(base), r
    image = base if not r['serial'] else base[:0x100] + struct.pack('<I', int(r['serial'])) + base[0x104:]
    assert r['image_crc32'] == '0x%08X' % zlib.crc32(image), r
EOF
"$build/fwflash-cli" --report --csv --record "$store" | cmp -s - "$work/wine.csv" ||
  fail "the Linux build reads the Windows build's records otherwise"
[ "$(sqlite3 "$store" 'PRAGMA integrity_check')" = ok ] || fail "the store fails its integrity check"
echo "records, serial numbers, the spool and the reports work under Wine"
