# The scripted desktop that setup.exe runs on when nobody watches: a private Xvfb display,
# a Wine prefix template with a virtual desktop, and the screenshot service behind the
# driver's `snap` step. tests/e2e/run-scenarios and scripts/run-demo share it. Source this
# file after scripts/lib/wine.sh; it defines functions only.

# Waits until the command succeeds, at most $1 seconds.
wx_wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

# wx_start_xvfb WORKDIR: starts Xvfb on a free display and exports DISPLAY once it accepts
# clients; wx_xvfb_pid is its process, for the caller to end. Fails when it does not start.
wx_start_xvfb() {
  # Xvfb picks a free display itself and names it once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
  wx_xvfb_pid=$!
  wx_wait_until 30 grep -qs "^[0-9]" "$1/display" || return 1
  DISPLAY=:$(head -n1 "$1/display")
  export DISPLAY
}

# wx_desktop_template BASE TEMPLATE [DPI]: makes TEMPLATE, once, from the prefix template
# BASE with a virtual desktop of 1024x768, which draws title bars for the screenshots and
# closes captioned windows at once (plain Xvfb takes about two seconds for each), and with
# the screen's text size DPI (96 unless given: 144 is Windows' "large fonts" of 150 %).
# Runs that start together wait for the one that makes it.
wx_desktop_template() {
  local base=$1 template=$2 dpi=${3:-96}
  (
    flock 9
    wx_template_ready "$template" && exit 0
    wx_wine_prefix "$base" "$template"
    WINEPREFIX="$template" wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default \
      /f >/dev/null 2>&1
    WINEPREFIX="$template" wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default \
      /d 1024x768 /f >/dev/null 2>&1
    if [ "$dpi" != 96 ]; then
      # Wine takes the text size from the user's desktop settings, older programs look in
      # the machine's font settings.
      WINEPREFIX="$template" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
        /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
      WINEPREFIX="$template" wine reg add \
        'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    fi
    WINEPREFIX="$template" wineserver -w
    wx_mark_ready "$template"
  ) 9>"$(dirname "$template")/.$(basename "$template").lock"
}

# wx_snap_service REQUESTS PREFIX WORKDIR: the bash half of `snap`, run in the background.
# A request file in REQUESTS names the picture, which becomes PREFIX<name>.png (the virtual
# desktop, at the top left of the Xvfb screen); the request is deleted once it is taken.
# A picture counts when two in a row are the same, so that half-drawn windows are not kept.
wx_snap_service() {
  local requests=$1 prefix=$2 request shot a=$3/shot-a.rgb b=$3/shot-b.rgb
  while :; do
    for request in "$requests"/*.request; do
      [ -e "$request" ] || continue
      shot=$prefix$(basename "$request" .request).png
      import -window root -depth 8 "rgb:$a"
      for _ in $(seq 20); do
        import -window root -depth 8 "rgb:$b"
        cmp -s "$a" "$b" && break
        mv "$b" "$a"
      done
      convert -size 1280x1024 -depth 8 "rgb:$b" -crop 1024x768+0+0 +repage "$shot"
      echo "  $shot"
      rm -f "$request"
    done
    sleep 0.05
  done
}
