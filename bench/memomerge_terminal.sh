#!/bin/sh
# memomerge_terminal.sh: how much drawing the progress screen costs: the same
# merge of two long lists timed without a terminal and in an 80 x 25 tmux
# pane.
#
#   bench/memomerge_terminal.sh path/to/memomerge [entries per list]
#
# Each list holds ascending five-digit addresses: the old list from 00000,
# the GX list from 0BDC0 (48576), so most addresses are in both and every
# pass writes its screen lines for one update.
set -eu
memomerge=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
entries=${2:-1000000}
work=$(mktemp -d /tmp/memomerge-bench-XXXXXX)
socket=memomerge-bench-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

awk -v n="$entries" 'BEGIN { for (i = 0; i < n; i++)
  printf "$ %05Xh old entry %07d with some text to fill the line\r\n", i, i }' \
  > "$work/MEMO.LST"
awk -v n="$entries" 'BEGIN { for (i = 0; i < n; i++)
  printf "$ %05Xh gx entry %07d with its text, then a tag RPL%05d\r\n", \
    i + 48576, i, i % 100000 }' > "$work/NEWMEMO.GX"

now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.3f", a - b }'; }

cd "$work"
start=$(now)
setsid "$memomerge" < /dev/null > /dev/null 2>&1
headless=$(since "$start")
cp MEMO.NEW MEMO.NEW.headless

cat > pane.sh <<PANE
start=\$(date +%s.%N)
"$memomerge"
echo \$? > status.part
awk -v a="\$(date +%s.%N)" -v b="\$start" 'BEGIN { printf "%.3f", a - b }' > elapsed
mv status.part status
exec sleep 600
PANE
printf 'set -g status off\nset -g default-terminal tmux-256color\n' > tmux.conf
tmux -L "$socket" -f tmux.conf new-session -d -s bench -x 80 -y 25 -c "$work" \
  "sh ./pane.sh"
while [ ! -f status ]; do sleep 0.1; done
in_tmux=$(cat elapsed)

cmp -s MEMO.NEW MEMO.NEW.headless && same=yes || same=NO
echo "records: $(wc -l < MEMO.NEW), exit code in tmux: $(cat status)," \
  "MEMO.NEW the same: $same"
echo "without a terminal: ${headless}s"
echo "in an 80x25 tmux pane: ${in_tmux}s"
echo "ratio: $(awk -v a="$in_tmux" -v b="$headless" 'BEGIN { printf "%.2f", a / b }')"
