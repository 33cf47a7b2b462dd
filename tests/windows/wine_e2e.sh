#!/bin/sh
# wine_e2e.sh: runs the Windows builds of objtidy and memomerge under Wine
# on real trees and lists, and compares what they write byte for byte.
#
#   tests/windows/wine_e2e.sh BUILD_DIR
#
# BUILD_DIR is the MinGW build (src/objtidy/objtidy.exe and
# src/memomerge/memomerge.exe below it). The Wine prefix is kept in
# BUILD_DIR/wine-prefix (or $HP48_WINEPREFIX) and made on the first run.
# Exits 0 when every case passed, 1 when one failed, 77 (skipped) when Wine
# or the programs are missing.
set -u

build=${1:?usage: wine_e2e.sh BUILD_DIR}
build=$(cd "$build" 2>/dev/null && pwd) || {
  echo "SKIP: no Windows build directory $1"
  exit 77
}
objtidy=$build/src/objtidy/objtidy.exe
memomerge=$build/src/memomerge/memomerge.exe
if ! command -v wine >/dev/null 2>&1; then
  echo "SKIP: wine is not installed (apt-get install wine wine64)"
  exit 77
fi
if [ ! -f "$objtidy" ] || [ ! -f "$memomerge" ]; then
  echo "SKIP: $objtidy or $memomerge is missing: cross-build them first"
  exit 77
fi

export WINEPREFIX="${HP48_WINEPREFIX:-$build/wine-prefix}"
# Wine reads Linux file names in the locale's character set: UTF-8 here,
# so that names beyond ASCII are the names the tests made.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all
# No prompts to fetch Mono or Gecko while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="

# A private prefix in which dot-files are ordinary files: by default Wine
# gives every name that begins with a dot the hidden attribute.
if [ ! -f "$WINEPREFIX/.hp48-ready" ]; then
  echo "preparing the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.hp48-ready"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/hp48-wine.XXXXXX")
tmux_sockets=""
cleanup() {
  for socket in $tmux_sockets; do
    tmux -L "$socket" kill-server >/dev/null 2>&1
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  done
  rm -f "$WINEPREFIX/dosdevices/t:"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Drive T: is the test tree, so that a walk from a drive's root walks only
# what the test made.
tree=$work/t
cwd=$work/cwd
mkdir -p "$tree" "$cwd"
ln -sfn "$tree" "$WINEPREFIX/dosdevices/t:"

passed=0
failed=0
skipped=0
case_failed=0
current=""

begin() {
  current=$1
  case_failed=0
  rm -rf "$tree" "$cwd"
  mkdir -p "$tree" "$cwd"
}
fail() {
  echo "FAIL $current: $*"
  case_failed=1
}
skip() {
  echo "SKIP $current: $*"
  skipped=$((skipped + 1))
}
end() {
  if [ "$case_failed" -eq 0 ]; then
    echo "ok   $current"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
}

# Runs objtidy.exe in the current directory with the given arguments;
# standard output goes to $cwd/out, the exit code to $rc.
objtidy() {
  timeout 120 wine "$objtidy" "$@" >"$cwd/out" 2>"$cwd/err" </dev/null
  rc=$?
}

# Writes the bytes given as hexadecimal pairs to the file $1.
bytes() {
  file=$1
  shift
  for h in "$@"; do
    # shellcheck disable=SC2059
    printf "\\$(printf %o "0x$h")"
  done >"$file"
}

# HP48 objects as a calculator stores them: "HPHP48-", version E, object.
library() {  # the library DEMO, number 1000, 149 bytes
  bytes "$1" 48 50 48 50 34 38 2D 45 40 2B A0 12 00 04 44 45 4D 4F 04 E8 03
}
program() {
  bytes "$1" 48 50 48 50 34 38 2D 45 9D 2D A0 C2 02 00 00
}

# Lines with CR LF, as the programs write them; arguments are taken as text,
# backslashes included.
lines() {
  for l in "$@"; do printf '%s\r\n' "$l"; done
}

# Compares the file $1 with the lines that follow, byte for byte.
expect_file() {
  file=$1
  shift
  lines "$@" >"$work/expected"
  if ! cmp -s "$work/expected" "$file"; then
    fail "$(basename "$file") differs:
--- expected
$(od -c "$work/expected" | head -20)
--- got
$(od -c "$file" 2>&1 | head -20)"
  fi
}

# The same, with the lines in any order: a listing comes in the file
# system's own order.
expect_file_sorted() {
  file=$1
  shift
  lines "$@" | LC_ALL=C sort >"$work/expected"
  LC_ALL=C sort "$file" >"$work/got"
  if ! cmp -s "$work/expected" "$work/got"; then
    fail "$(basename "$file") differs (sorted):
--- expected
$(od -c "$work/expected" | head -20)
--- got
$(od -c "$work/got" | head -20)"
  fi
}

expect_rc() {
  [ "$rc" -eq "$1" ] || fail "exit code $rc, expected $1; output: $(head -c 300 "$cwd/out")"
}

expect_exists() {
  for f in "$@"; do [ -e "$f" ] || fail "missing $f"; done
}

expect_absent() {
  for f in "$@"; do [ ! -e "$f" ] || fail "unexpected $f"; done
}

# The fatal line: the number as three digits, any code location.
expect_fatal_line() {
  printf 'Runtime error %s at ' "$1" >"$work/prefix"
  n=$(wc -c <"$work/prefix")
  if ! head -c "$n" "$cwd/out" | cmp -s - "$work/prefix" ||
     ! LC_ALL=C grep -qE "^Runtime error $1 at [0-9A-F]{4}:[0-9A-F]{4}\.$(printf '\r')\$" "$cwd/out" ||
     [ "$(wc -l <"$cwd/out")" -ne 1 ]; then
    fail "expected only the fatal line for $1, got: $(od -c "$cwd/out" | head -5)"
  fi
}

# --- objtidy -------------------------------------------------------------

# A library and a program in a tree with a subdirectory: the report shows
# the paths with backslashes, the lists are written in the current
# directory, everything with CR LF.
begin "objtidy reports backslash paths and writes both lists"
mkdir -p "$tree/HP/Sub Dir"
library "$tree/HP/DEMO.HP"
program "$tree/HP/Sub Dir/GAME.DAT"
printf 'not an object\r\n' >"$tree/HP/NOTES.TXT"
cd "$cwd" && objtidy 'T:\HP'
expect_rc 0
expect_file_sorted "$cwd/out" \
  'T:\HP\DEMO.HP [E] : (04B20) :     DEMO.LIB' \
  'T:\HP\Sub Dir\GAME.DAT [E] : (D9D20) :     GAME.PRG'
expect_file "$cwd/HP-LIBS.LST" 'DEMO.LIB : L1000 (149b) : DEMO' \
  'One library file found.'
expect_file "$cwd/HP-DBL.LST" 'No duplicate file found.'
expect_exists "$tree/HP/DEMO.LIB" "$tree/HP/Sub Dir/GAME.PRG" \
  "$tree/HP/NOTES.TXT"
expect_absent "$tree/HP/DEMO.HP" "$tree/HP/Sub Dir/GAME.DAT"
end

# The start directory as typed, and where the walk starts from it: a
# drive letter alone is that drive's root, no argument the root of the
# current drive, a dot the current directory.
begin "objtidy start directories: drive letters, root, dot, letter case"
while IFS='|' read -r from argument first_line; do
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/HP"
  library "$tree/HP/DEMO.HP"
  cd "$from" || fail "no directory $from"
  if [ -z "$argument" ]; then objtidy; else objtidy "$argument"; fi
  expect_rc 0
  expect_file "$cwd/out" "$first_line"
  [ -f "$tree/HP/DEMO.LIB" ] || fail "argument '$argument': DEMO.HP not renamed"
  rm -f "$tree/HP/HP-LIBS.LST" "$tree/HP/HP-DBL.LST"
done <<EOF
$cwd|T:|T:\\HP\\DEMO.HP [E] : (04B20) :     DEMO.LIB
$cwd|T:\\|T:\\HP\\DEMO.HP [E] : (04B20) :     DEMO.LIB
$cwd|T:\\HP|T:\\HP\\DEMO.HP [E] : (04B20) :     DEMO.LIB
$cwd|T:\\HP\\|T:\\HP\\DEMO.HP [E] : (04B20) :     DEMO.LIB
$cwd|t:\\hp|t:\\hp\\DEMO.HP [E] : (04B20) :     DEMO.LIB
$tree/HP|.|.\\DEMO.HP [E] : (04B20) :     DEMO.LIB
$tree/HP||\\HP\\DEMO.HP [E] : (04B20) :     DEMO.LIB
EOF
end

# The command tail as DOS reads it: the first run of characters above the
# blank, whatever follows; quotes are characters of the name. cmd passes
# the line on as typed.
begin "objtidy takes the first word of the command tail, quotes and all"
exe=$(winepath -w "$objtidy" 2>/dev/null)
mkdir -p "$tree/HP"
library "$tree/HP/DEMO.HP"
cd "$cwd" && timeout 60 wine cmd /c "$exe    T:\\HP   extra words" \
  >"$cwd/out" 2>/dev/null </dev/null
expect_file "$cwd/out" 'T:\HP\DEMO.HP [E] : (04B20) :     DEMO.LIB'
timeout 60 wine cmd /c "$exe \"T:\\HP\"" >"$cwd/out" 2>/dev/null </dev/null
expect_fatal_line 003
end

# Read-only, hidden and system files are passed over, objects or not; an
# archive-only file and a dot-file are processed; a hidden directory is
# walked into.
begin "objtidy skips read-only, hidden and system files"
mkdir -p "$tree/HP/HIDDIR"
for name in RO HID SYS ARC; do library "$tree/HP/$name.HP"; done
library "$tree/HP/.HPRC"
library "$tree/HP/HIDDIR/IN.HP"
cd "$cwd"
wine attrib +r 'T:\HP\RO.HP' >/dev/null 2>&1
wine attrib +h 'T:\HP\HID.HP' >/dev/null 2>&1
wine attrib +s 'T:\HP\SYS.HP' >/dev/null 2>&1
wine attrib +a 'T:\HP\ARC.HP' >/dev/null 2>&1
wine attrib +h 'T:\HP\HIDDIR' >/dev/null 2>&1
attributes=$(wine attrib 'T:\HP\*' 2>/dev/null | tr -d '\r')
if ! printf '%s\n' "$attributes" | grep -q 'H.*HID\.HP$' ||
   ! printf '%s\n' "$attributes" | grep -q 'S.*SYS\.HP$'; then
  skip "this file system keeps no hidden or system attribute for Wine (no user extended attributes): $attributes"
else
  objtidy 'T:\HP'
  expect_rc 0
  expect_file_sorted "$cwd/out" \
    'T:\HP\ARC.HP [E] : (04B20) :      ARC.LIB' \
    'T:\HP\.HPRC [E] : (04B20) : .LIB' \
    'T:\HP\HIDDIR\IN.HP [E] : (04B20) :       IN.LIB'
  expect_exists "$tree/HP/RO.HP" "$tree/HP/HID.HP" "$tree/HP/SYS.HP" \
    "$tree/HP/ARC.LIB" "$tree/HP/.LIB" "$tree/HP/HIDDIR/IN.LIB"
  tail -c 26 "$cwd/HP-LIBS.LST" | grep -q '^3 libraries found\.' ||
    fail "HP-LIBS.LST does not end with 3 libraries found."
  end
fi

# Links are never followed. Wine shows a Unix link to a directory as a
# reparse point, and one to a file as the file it names, so neither may be
# entered or read: the files they lead to stay as they are, inside the
# tree or out of it, and a directory linked twice is walked once.
begin "objtidy never follows links, out of the tree or within it"
mkdir -p "$tree/HP/REAL" "$work/outside"
library "$tree/HP/REAL/IN.HP"
library "$tree/HP/MINE.HP"
library "$work/outside/OUT.HP"
library "$work/outside/LINKED.HP"
ln -s "$work/outside" "$tree/HP/OUTDIR"
ln -s "$tree/HP/REAL" "$tree/HP/INDIR"
ln -s "$work/outside/LINKED.HP" "$tree/HP/FILELINK.HP"
cd "$cwd" && objtidy 'T:\HP'
expect_rc 0
expect_file_sorted "$cwd/out" \
  'T:\HP\MINE.HP [E] : (04B20) :     MINE.LIB' \
  'T:\HP\REAL\IN.HP [E] : (04B20) :       IN.LIB'
expect_exists "$work/outside/OUT.HP" "$work/outside/LINKED.HP" \
  "$tree/HP/REAL/IN.LIB"
[ -L "$tree/HP/FILELINK.HP" ] || fail "the link FILELINK.HP was moved"
rm -rf "$work/outside"
end

# Two files wanting the same name: the second one listed stays where it
# is and is listed as a duplicate. Windows names are case-insensitive, so
# "b.hp" and "B.XX" want the same name too.
begin "objtidy lists duplicates, letter case ignored as Windows does"
mkdir -p "$tree/HP"
library "$tree/HP/A.HP"
library "$tree/HP/A.XX"
cd "$cwd" && objtidy 'T:\HP'
expect_rc 0
if [ -e "$tree/HP/A.HP" ]; then kept=A.HP; moved=A.XX; else kept=A.XX; moved=A.HP; fi
expect_file "$cwd/out" \
  "T:\\HP\\$moved [E] : (04B20) :        A.LIB" \
  "T:\\HP\\$kept [E] : (04B20) :        A.LIB" \
  '        [Double]'
expect_file "$cwd/HP-DBL.LST" "T:\\HP\\$kept" 'One duplicate file found.'
expect_file "$cwd/HP-LIBS.LST" 'A.LIB : L1000 (149b) : DEMO' \
  'A.LIB : L1000 (149b) : DEMO' '2 libraries found.'
expect_exists "$tree/HP/A.LIB" "$tree/HP/$kept"
rm -rf "${tree:?}/HP"
mkdir -p "$tree/HP"
library "$tree/HP/b.hp"
library "$tree/HP/B.XX"
objtidy 'T:\HP'
expect_rc 0
grep -q 'One duplicate file found\.' "$cwd/HP-DBL.LST" ||
  fail "b.hp and B.XX did not collide: $(cat "$cwd/HP-DBL.LST")"
[ "$(ls "$tree/HP" | wc -l)" -eq 2 ] || fail "expected two files: $(ls "$tree/HP")"
end

# Failures end the run with the fatal line and its number as exit code.
begin "objtidy fatal failures: missing start directory, taken intermediate name, read-only list"
mkdir -p "$tree/HP"
library "$tree/HP/DEMO.HP"
printf 'from an earlier run\r\n' >"$cwd/HP-LIBS.LST"
cd "$cwd"
for missing in 'T:\NOPE' 'T:\HP\DEMO.HP' 'T:\NOPE\DEEPER'; do
  objtidy "$missing"
  expect_rc 3
  expect_fatal_line 003
done
expect_file "$cwd/HP-LIBS.LST" 'from an earlier run'
# DEMO.$$$ beside DEMO.HP: the intermediate name is taken.
printf 'x' >"$tree/HP/DEMO.\$\$\$"
objtidy 'T:\HP'
expect_rc 5
lines 'T:\HP\DEMO.HP [E] : (04B20) :     ' | head -c 34 >"$work/expected"
head -c 34 "$cwd/out" | cmp -s - "$work/expected" || fail "report line: $(od -c "$cwd/out" | head -4)"
tail -c +35 "$cwd/out" >"$cwd/fatal" && mv "$cwd/fatal" "$cwd/out"
expect_fatal_line 005
expect_exists "$tree/HP/DEMO.HP" "$tree/HP/DEMO.\$\$\$"
rm -f "$tree/HP/DEMO.\$\$\$"
# A read-only list from an earlier run may not be emptied.
wine attrib +r 'HP-LIBS.LST' >/dev/null 2>&1
objtidy 'T:\HP'
expect_rc 5
expect_fatal_line 005
expect_exists "$tree/HP/DEMO.HP"
wine attrib -r 'HP-LIBS.LST' >/dev/null 2>&1
end

# Names that Windows paths handle specially: a device name with an
# extension, a path far longer than 260 characters, letters beyond ASCII
# (written to a redirected report as UTF-8).
begin "objtidy takes device names, long paths and Unicode names as they are"
deep="$tree/HP"
deep_dos='T:\HP'
i=0
while [ $i -lt 12 ]; do
  deep="$deep/directory-with-a-long-name-$i"
  deep_dos="$deep_dos\\directory-with-a-long-name-$i"
  i=$((i + 1))
done
mkdir -p "$deep" "$tree/U"
library "$tree/HP/con.log"
library "$deep/LONG.DAT"
library "$tree/U/Übersicht.hp"
library "$tree/U/𝄞Clef.hp"  # beyond the BMP: a surrogate pair in UTF-16
cd "$cwd" && objtidy 'T:\HP'
expect_rc 0
expect_file_sorted "$cwd/out" \
  'T:\HP\con.log [E] : (04B20) :      con.LIB' \
  "$deep_dos\\LONG.DAT [E] : (04B20) :     LONG.LIB"
expect_exists "$tree/HP/con.LIB" "$deep/LONG.LIB"
objtidy 'T:\U'
expect_rc 0
expect_file_sorted "$cwd/out" \
  'T:\U\Übersicht.hp [E] : (04B20) : Übersicht.LIB' \
  'T:\U\𝄞Clef.hp [E] : (04B20) : 𝄞Clef.LIB'
expect_exists "$tree/U/Übersicht.LIB" "$tree/U/𝄞Clef.LIB"
end

# A break (Ctrl-C reaches a Windows program under Wine as SIGINT) ends the
# run between two files: exit code 255, no message, every report line
# whole, no file left under its intermediate name.
begin "objtidy ends on Ctrl-C with exit code 255 and no file half moved"
mkdir -p "$tree/MANY"
library "$tree/MANY/F0.HP"
i=1
while [ $i -le 400 ]; do cp "$tree/MANY/F0.HP" "$tree/MANY/F$i.HP"; i=$((i + 1)); done
cd "$cwd"
wine "$objtidy" 'T:\MANY' >"$cwd/out" 2>/dev/null </dev/null &
pid=$!
waited=0
while [ -z "$(ls "$tree/MANY" | grep -m1 'LIB$')" ] && [ $waited -lt 300 ]; do
  sleep 0.05
  waited=$((waited + 1))
done
kill -INT "$pid" 2>/dev/null
wait "$pid"
rc=$?
if [ "$(ls "$tree/MANY" | grep -c 'HP$')" -eq 0 ]; then
  skip "the run was over before the break arrived"
else
  expect_rc 255
  if grep -q 'Runtime error' "$cwd/out"; then fail "a fatal line was written"; fi
  [ -z "$(ls "$tree/MANY" | grep '\$\$\$')" ] || fail "a file was left under its intermediate name"
  if [ -s "$cwd/out" ] && [ "$(tail -c 2 "$cwd/out" | od -An -c | tr -d ' ')" != '\r\n' ]; then
    fail "the last report line is cut"
  fi
  renamed=$(ls "$tree/MANY" | grep -c 'LIB$')
  reported=$(grep -c 'LIB.$' "$cwd/out")
  [ "$renamed" -eq "$reported" ] || fail "$renamed files renamed, $reported reported"
  end
fi

# A disk that takes nothing more (Linux's /dev/full, which Wine reports
# as a full disk) is error 101: for the report on standard output and for
# MEMO.NEW.
begin "a full disk is error 101, for the report and for MEMO.NEW"
mkdir -p "$tree/HP"
library "$tree/HP/DEMO.HP"
cd "$cwd"
timeout 120 wine "$objtidy" 'T:\HP' >/dev/full 2>/dev/null </dev/null
rc=$?
expect_rc 101
lines '$ 00100h one' >"$cwd/MEMO.LST"
lines '$ 00200h two' >"$cwd/NEWMEMO.GX"
ln -s /dev/full "$cwd/MEMO.NEW"
timeout 60 setsid wine "$memomerge" </dev/null >"$cwd/out" 2>/dev/null
rc=$?
expect_rc 101
expect_fatal_line 101
end

# --- memomerge -----------------------------------------------------------

worked_lists() {
  lines '$ 00100h one' '$ 00200h two' '$ 00300h three' >"$cwd/MEMO.LST"
  lines '$ 00180h four' '$ 00200h five' '$ 25000h six' >"$cwd/NEWMEMO.GX"
}
worked_result() {
  lines '$ 00100h one #00100h Old  ' \
    '$ 00180h four ADDED RPL  #00080h Added' \
    '$ 00200h twoRPL  #00080h Updt ' \
    '$ 00300h three #00100h Old  ' \
    '$ 25000h six ADDED RPL  #24D00h ERROR'
}

# Without a console (no terminal: Wine gives the program none) the merge
# runs with no screen: nothing on standard output, MEMO.NEW as ever.
begin "memomerge without a console merges the worked example"
worked_lists
cd "$cwd" && timeout 60 setsid wine "$memomerge" </dev/null >"$cwd/out" 2>/dev/null
rc=$?
expect_rc 0
expect_file "$cwd/out"
worked_result >"$work/worked"
cmp -s "$work/worked" "$cwd/MEMO.NEW" || fail "MEMO.NEW: $(od -c "$cwd/MEMO.NEW" | head -12)"
end

begin "memomerge with a missing list ends with error 2 and leaves MEMO.NEW alone"
lines '$ 00100h one' >"$cwd/NEWMEMO.GX"
printf 'kept\r\n' >"$cwd/MEMO.NEW"
cd "$cwd" && timeout 60 setsid wine "$memomerge" </dev/null >"$cwd/out" 2>/dev/null
rc=$?
expect_rc 2
expect_fatal_line 002
expect_file "$cwd/MEMO.NEW" 'kept'
end

# On a console (Wine's, drawn into a tmux pane): keys typed before the run
# starts are waiting at its first record, so the pass stops, the question
# is asked, and the answer decides. An extended key gives 0 and then its
# scan code; the 0 is the key that stopped the pass, and the scan code of
# Shift+F6 (89, "Y") answers yes at once.
if ! command -v tmux >/dev/null 2>&1; then
  begin "memomerge on a console"
  skip "tmux is not installed"
else
  pane() { tmux -L "$tmux_socket" capture-pane -p -t hp48 2>/dev/null; }
  console_case=0
  wait_for_row() {  # row text
    tries=0
    while [ $tries -lt 600 ]; do
      [ "$(pane | sed -n "$1p" | sed 's/ *$//')" = "$2" ] && return 0
      sleep 0.05
      tries=$((tries + 1))
    done
    return 1
  }
  while IFS='|' read -r name typed_first answer outcome; do
    begin "memomerge on a console: $name"
    worked_lists
    rm -f "$cwd/rc"
    # A server of its own for each case: one that is shutting down takes
    # no new session.
    console_case=$((console_case + 1))
    tmux_socket=hp48-wine-$$-$console_case
    tmux_sockets="$tmux_sockets $tmux_socket"
    LC_ALL=C.UTF-8 tmux -L "$tmux_socket" new-session -d -s hp48 -x 80 -y 25 \
      "cd '$cwd'; sleep 1; LANG=C.UTF-8 WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all wine '$memomerge'; echo \$? >rc; sleep 60"
    sleep 0.3
    # shellcheck disable=SC2086
    tmux -L "$tmux_socket" send-keys -t hp48 $typed_first
    if [ -n "$answer" ]; then
      wait_for_row 8 'Abort now ?  [Y/N]' || fail "no question on row 8: $(pane | head -9)"
      rule=$(pane | sed -n 1p)
      [ "$rule" = "$(printf '%80s' '' | sed 's/ /═/g')" ] || fail "row 1 is not the double rule: $rule"
      tmux -L "$tmux_socket" send-keys -t hp48 "$answer"
    fi
    wait_for_row 1 'Done.' || fail "no Done. on row 1: $(pane | head -9)"
    tries=0
    while [ ! -s "$cwd/rc" ] && [ $tries -lt 300 ]; do sleep 0.05; tries=$((tries + 1)); done
    [ "$(cat "$cwd/rc" 2>/dev/null)" = 0 ] || fail "exit code $(cat "$cwd/rc" 2>/dev/null)"
    [ -z "$(pane | sed 1d | tr -d ' \n')" ] || fail "the screen holds more than Done.: $(pane | head -9)"
    worked_result >"$work/worked"
    case $outcome in
      complete)
        cmp -s "$work/worked" "$cwd/MEMO.NEW" || fail "MEMO.NEW is not the whole merge: $(od -c "$cwd/MEMO.NEW" | head -8)"
        ;;
      aborted)
        size=$(wc -c <"$cwd/MEMO.NEW" 2>/dev/null || echo none)
        if [ "$size" = none ] || [ "$size" -ge "$(wc -c <"$work/worked")" ] ||
           ! head -c "$size" "$work/worked" | cmp -s - "$cwd/MEMO.NEW"; then
          fail "MEMO.NEW is not the start of the merge: $(od -c "$cwd/MEMO.NEW" | head -8)"
        fi
        ;;
    esac
    tmux -L "$tmux_socket" kill-server >/dev/null 2>&1
    end
  done <<'EOF'
a key, then N: the merge goes on to its end|x|n|complete
a key, then Y: the merge stops|x|y|aborted
F1 (0 and 59): its scan code answers nothing; N goes on|F1|n|complete
Shift+F6 (0 and 89): its scan code answers Y|S-F6||aborted
EOF
fi

# A break while the run waits for the answer: the screen keeps the
# question, "^C" and a line end follow at the cursor, the console is given
# back (cursor shown) and the exit code is 255. The break is SIGINT to the
# process, which Wine hands over as a console Ctrl-C event.
if command -v tmux >/dev/null 2>&1; then
  begin "memomerge on a console: a break at the question"
  worked_lists
  rm -f "$cwd/rc" "$cwd/pid"
  tmux_socket=hp48-wine-$$-break
  tmux_sockets="$tmux_sockets $tmux_socket"
  LC_ALL=C.UTF-8 tmux -L "$tmux_socket" new-session -d -s hp48 -x 80 -y 25 \
    "cd '$cwd'; sleep 1; LANG=C.UTF-8 WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all sh -c 'echo \$\$ >pid; exec wine \"$memomerge\"'; echo \$? >rc; sleep 60"
  sleep 0.3
  tmux -L "$tmux_socket" send-keys -t hp48 x
  if wait_for_row 8 'Abort now ?  [Y/N]'; then
    kill -INT "$(cat "$cwd/pid")"
    tries=0
    while [ ! -s "$cwd/rc" ] && [ $tries -lt 200 ]; do sleep 0.05; tries=$((tries + 1)); done
    [ "$(cat "$cwd/rc" 2>/dev/null)" = 255 ] || fail "exit code $(cat "$cwd/rc" 2>/dev/null)"
    [ "$(pane | sed -n 9p | sed 's/ *$//')" = '^C' ] || fail "no ^C on row 9: $(pane | head -10)"
    [ "$(pane | sed -n 8p | sed 's/ *$//')" = 'Abort now ?  [Y/N]' ] || fail "the question is gone: $(pane | head -10)"
    [ "$(tmux -L "$tmux_socket" display -p -t hp48 '#{cursor_flag}')" = 1 ] || fail "the cursor stays hidden"
  else
    fail "no question on row 8: $(pane | head -9)"
  fi
  tmux -L "$tmux_socket" kill-server >/dev/null 2>&1
  end
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
