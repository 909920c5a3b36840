#!/usr/bin/env bash
# Takes the README's screenshots: the frame with its File menu open, the designer with a form
# drawn through the menus, mouse and keyboard as a user draws it, then the sample database of
# examples/ browsed with its table beside the form, and its Export Data dialog. Runs the program
# under a virtual X server (Xvfb), drives it with xdotool and captures with ImageMagick; installs
# all three when they are missing. Writes docs/frame.png, docs/designer.png, docs/styles.png,
# docs/database.png and docs/export.png. The program keeps its settings in a scratch folder,
# never the user's.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh

need=()
for tool in Xvfb:xvfb xdotool:xdotool import:imagemagick; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || need+=("${tool##*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${need[@]}"
fi

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-run --target quorvane qvtool make_picture

work=$(mktemp -d)
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$work/config
sleep 2

# Starts the program in the scratch folder, with the files given; `frame` is its window.
start() {
  (cd "$work" && exec "$root/build-run/app/shell/quorvane" "$@") >/dev/null 2>&1 &
  program=$!
  frame=
  for _ in $(seq 50); do
    frame=$(xdotool search --name '^Quorvane$' 2>/dev/null | head -1 || true)
    [ -n "$frame" ] && break
    sleep 0.2
  done
  [ -n "$frame" ] || { echo "The program did not show its frame." >&2; exit 1; }
}
start

# Without a window manager the keyboard goes where it is sent.
focus() { xdotool windowfocus --sync "$frame"; sleep 0.3; }
key() { xdotool key --delay 40 "$@"; sleep 0.4; }
typed() { xdotool type --delay 25 "$1"; sleep 0.3; }
# The dialog that opens on a Define command: its text, then OK.
name() { sleep 0.6; typed "$1"; key Return; focus; }
# The screen over a window, so that its open menus show too.
shot() {
  eval "$(xdotool getwindowgeometry --shell "${2:-$frame}")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$root/docs/$1"
}
mkdir -p docs

# The frame: File open on its first item, whose help stands in the status line.
focus
key alt+f
shot frame.png
key Escape Escape

# A new definition. Its first control, a black rectangle, shows where the form surface starts.
key alt+f Down Right Return
key alt+d t
sleep 0.6
key Tab Down Down Down Return
focus
import -window "$frame" "$work/probe.png"
read -r ox oy < <(convert "$work/probe.png" -crop +0+30 +repage txt:- | awk -F'[,: ]+' '
  /#000000/ && $1 > 1 { key = $1 "," $2; black[key] = 1 }
  END {
    best = ""
    for (k in black) {
      split(k, p, ",")
      x = p[1]; y = p[2]
      if (black[(x + 9) "," (y + 9)] && !black[(x - 1) "," y] && !black[x "," (y - 1)]) {
        if (best == "" || y < by || (y == by && x < bx)) { best = k; bx = x; by = y }
      }
    }
    print bx, by + 30
  }')
[ -n "$ox" ] || { echo "Could not find the form surface." >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$frame")"
ox=$((ox + X)); oy=$((oy + Y))
key alt+d d   # Delete: the probe goes

# Every new control stands at the surface's top-left, 50 x 25: drag it by its middle to (x, y),
# then its right edge to width w and its bottom edge to height h.
place() {
  local x=$1 y=$2 w=$3 h=$4
  xdotool mousemove $((ox + 25)) $((oy + 12)) mousedown 1 mousemove $((ox + x + 25)) $((oy + y + 12)) mouseup 1
  sleep 0.2
  xdotool mousemove $((ox + x + 48)) $((oy + y + 12)) mousedown 1 \
    mousemove $((ox + x + w + 2)) $((oy + y + 12)) mouseup 1
  sleep 0.2
  xdotool mousemove $((ox + x + 25)) $((oy + y + 23)) mousedown 1 \
    mousemove $((ox + x + 25)) $((oy + y + h + 2)) mouseup 1
  sleep 0.2
}
key alt+d t; name "Last name:";  place 16 20 90 22
key alt+d e; name "Last name";   place 110 16 160 24
key alt+d t; name "First name:"; place 16 56 90 22
key alt+d e; name "First name";  place 110 52 160 24
key alt+d t; name "Phone:";      place 16 92 90 22
key alt+d e; name "Phone";       place 110 88 120 24
key alt+d c; name "Member";      place 110 126 120 24
key alt+d b; name "Photo";       place 300 16 150 134
key alt+d i; sleep 0.6; key ctrl+a; typed "Contacts"; key Return; focus
# The phone field selected, with its outline.
xdotool mousemove $((ox + 150)) $((oy + 100)) click 1
sleep 0.5
shot designer.png

# The Styles dialog of the selected field.
key alt+d s
sleep 0.6
dialog=$(xdotool search --name 'Edit Control' | head -1)
shot styles.png "$dialog"
key Escape

# The sample database: the fifth record by Primary, "5 of 36 - Primary" at the right of the
# status line, and the table beside the form with that record selected.
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
examples/make_sample.sh build-run "$work/sample" >/dev/null
start "$work/sample/sample.qv"
sleep 1
focus
key ctrl+f ctrl+n ctrl+n ctrl+n ctrl+n
key ctrl+t
sleep 0.5
shot database.png
key ctrl+t

# The Export Data dialog: File, Export..., a new file's name typed.
key alt+f Down Down Down Down Down Down Return
sleep 1
typed "$work/sample/addresses.txt"
key Return
sleep 1
dialog=$(xdotool search --name '^Export Data$' | head -1)
[ -n "$dialog" ] || { echo "The Export Data dialog did not open." >&2; exit 1; }
# The dialog beside the form, so that both show.
eval "$(xdotool getwindowgeometry --shell "$frame")"
xdotool windowmove "$dialog" $((X + 470)) $((Y + 90))
sleep 0.5
shot export.png
echo "Wrote docs/frame.png, docs/designer.png, docs/styles.png, docs/database.png and docs/export.png."
