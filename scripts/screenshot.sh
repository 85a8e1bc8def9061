#!/usr/bin/env bash
# Makes the README's picture of the main window after a search: the built
# program runs on a virtual display (Xvfb) with a home, settings and catalogue
# of its own, searches three made-up engines whose result pages a small web
# server on 127.0.0.1 serves, and shows their answers side by side. Nothing
# leaves the machine, and the user's own settings and catalogue are not used.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default: docs/screenshot.png)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
output=${1:-docs/screenshot.png}
case "$output" in /*) ;; *) output="$repo/$output" ;; esac

scripts/install-packages.sh xvfb xauth imagemagick xdotool fonts-dejavu-core python3
if [ ! -x build/sondera ] || [ ! -x build/sondera-catalogue ] || [ ! -f build/sites.dat ]; then
  scripts/setup.sh
fi

width=1280
height=800
work=$(mktemp -d)
pids=()
cleanup() {
  # Last started, first stopped.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# --- The engines' result pages, served on loopback. ---
mkdir -p "$work/www"
page() { # folder, engine name, colour, result titles...
  local host=$1 dir="$work/www/$1" name=$2 colour=$3
  shift 3
  mkdir -p "$dir"
  {
    cat <<EOF
<!doctype html><html><head><meta charset="utf-8"><title>$name</title>
<style>
body{font-family:"DejaVu Sans",sans-serif;margin:0;color:#222;background:#fff}
header{background:$colour;color:#fff;padding:10px 16px;font-size:20px;font-weight:bold}
form{padding:10px 16px;border-bottom:1px solid #ddd}
input{width:70%;font:14px "DejaVu Sans",sans-serif;padding:4px}
.stats{color:#666;font-size:12px;padding:6px 16px}
.r{padding:8px 16px}
.r a{color:#1a0dab;font-size:15px;text-decoration:none}
.r .u{color:#006621;font-size:12px}
.r p{margin:3px 0 0;font-size:13px;color:#444}
</style></head><body>
<header>$name</header>
<form><input id="q" name="q"></form>
<div class="stats" id="stats"></div>
EOF
    local n=0
    for title in "$@"; do
      n=$((n + 1))
      cat <<EOF
<div class="r"><a href="#">$title</a><div class="u">$host.example.org/${title// /-}</div>
<p>About <b class="t"></b>: $title, with pictures, timings and what to look for.</p></div>
EOF
    done
    cat <<'EOF'
<script>
const q = new URLSearchParams(location.search).get("q") || "";
document.getElementById("q").value = q;
document.getElementById("stats").textContent = "Results for \u201c" + q + "\u201d";
for (const b of document.querySelectorAll(".t")) b.textContent = q;
</script></body></html>
EOF
  } >"$dir/index.html"
}
page stellar "Stellar Index" "#2b5797" "Total solar eclipse of 2027" "Eclipse path maps" "Photographing the corona" \
  "Why eclipses are rare" "Safe viewing glasses"
page orbit "Orbit Search" "#1e7145" "Eclipse calculator" "Saros cycles explained" "Eclipse timings by city" \
  "Moon shadow speed" "History of eclipse records"
page deepsky "Deep Sky Archive" "#9f00a7" "Corona images archive" "Baily's beads gallery" "Solar prominences" \
  "Eclipse expedition logs" "Spectra taken during totality"

cat >"$work/serve.py" <<'EOF'
import functools, http.server, sys
root, port_file, log_file = sys.argv[1:4]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        with open(log_file, "a") as log:
            log.write(self.path + "\n")
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
import os; os.replace(port_file + ".part", port_file)
server.serve_forever()
EOF
touch "$work/requests.log"
python3 "$work/serve.py" "$work/www" "$work/port" "$work/requests.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
base="http://127.0.0.1:$port"

# --- A portable copy of the program with a catalogue of those engines. ---
mkdir -p "$work/bin" "$work/home/.config/Veltrana" "$work/home/.local/share" "$work/home/.cache" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
ln build/sondera "$work/bin/sondera" 2>/dev/null || cp build/sondera "$work/bin/sondera"
cp build/sites.dat "$work/bin/sites.dat"
site() { # id, title, keyword, folder
  echo "      <site id=\"$1\" title=\"$2\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" keyword=\"$3\">$base/$4/?q=seekTerm</site>"
}
fav_id="{0C7DC23F-AD55-4E01-8AA8-02A3476B86F9}"
astro_id="{6E0E2F5A-7A51-4C1B-9E55-3C1B2F0A9D11}"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<sites>'
  echo "  <section id=\"$fav_id\" title=\"Favourites\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"
  echo "    <section id=\"$astro_id\" title=\"Astronomy\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" keyword=\"astro\">"
  site "{A1B2C3D4-0001-4000-8000-000000000001}" "Stellar Index" si stellar
  site "{A1B2C3D4-0002-4000-8000-000000000002}" "Orbit Search" os orbit
  site "{A1B2C3D4-0003-4000-8000-000000000003}" "Deep Sky Archive" dsa deepsky
  echo '    </section>'
  echo '  </section>'
  echo '</sites>'
} >"$work/favourites.xml"
build/sondera-catalogue encrypt "$work/favourites.xml" "$work/bin/favourites.dat"

# The window fills the virtual screen, the Astronomy category is open and
# three panes show side by side.
cat >"$XDG_CONFIG_HOME/Veltrana/Sondera.conf" <<EOF
[General]
WindowGeometry="0,0,$width,$height"
TreeColumnWidth=260
ExpandedCategories="$fav_id;$astro_id"
SideBySidePanes=3
EOF

# --- The virtual display and the program. ---
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(tr -d '\n' <"$work/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu LANG=C.UTF-8 NO_AT_BRIDGE=1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
# Chromium's sandbox refuses to run as root.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

# A text that begins with a category's keyword is searched at once.
"$work/bin/sondera" "astro total solar eclipse" >"$work/sondera.log" 2>&1 &
pids+=($!)

loaded() { grep -c -E '^/(stellar|orbit|deepsky)/\?q=' "$work/requests.log" || true; }
for _ in $(seq 300); do [ "$(loaded)" -ge 3 ] && break; sleep 0.2; done
if [ "$(loaded)" -lt 3 ]; then
  echo "The result pages were not all requested; the program said:" >&2
  cat "$work/sondera.log" >&2
  exit 1
fi

# The first result tab, then its pages side by side.
window=$(xdotool search --sync --onlyvisible --name '^Sondera$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 2
xdotool key --clearmodifiers ctrl+Tab
sleep 1
xdotool key --clearmodifiers ctrl+backslash
sleep 4

mkdir -p "$(dirname "$output")"
import -window root "$work/shot.png"
convert "$work/shot.png" -strip -define png:compression-level=9 "$output"
if [ "$(stat -c %s "$output")" -gt 300000 ]; then
  # Few colours are enough for a window of text and flat areas.
  convert "$work/shot.png" -strip -colors 256 -define png:compression-level=9 "PNG8:$output"
fi
echo "$output ($(stat -c %s "$output") bytes)"
