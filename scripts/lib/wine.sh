# Wine prefixes for tests and the demo. Source this file; it defines functions only.
#
# A prefix takes about ten seconds to create, so one template is made per build folder
# and copied for each run that needs a fresh one. Of a prefix's 1.3 GB almost all are
# Windows' program files, which no run changes: a copy links them to the template's and
# copies only the rest (some 10 MB), so that the runs side by side of a test stage need
# no more disk than one.

# Every Wine run of the project is German, as the program's users' Windows is: message box
# buttons ("&Ja", "&Nein") and dates ("14.12.2026 09:20:46") follow the locale that Wine
# starts in. Without de_DE.UTF-8 they would silently be English, so that is an error.
wx_wine_env() {
  export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
  wx_german_locale
}

wx_german_locale() {
  if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
    echo "the German locale de_DE.UTF-8 is missing; scripts/bootstrap generates it" >&2
    return 1
  fi
  export LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
}

# What a template was made with: a prefix made before wine32 was installed lacks the 32-bit
# half of Windows (syswow64) and runs no 32-bit program, so a template of another kind is
# made again. So is one of another Wine version: its first start would update the
# prefix's program files in place, and those are shared with every copy.
wx_wine_kind() {
  local kind=win64
  [ -x /usr/lib/wine/wine ] && kind="win64 with wine32"
  echo "$kind, $(wine --version 2>/dev/null)"
}

# wx_template_ready DIR: whether DIR is a finished template of the installed Wine's kind.
wx_template_ready() {
  [ "$(cat "$1/.wx-ready" 2>/dev/null)" = "$(wx_wine_kind)" ]
}

wx_mark_ready() {
  wx_wine_kind >"$1/.wx-ready"
}

# wx_wine_loader EXE: the Wine loader of the program's width, to start it with. Debian's
# `wine` is the 32-bit loader once wine32 is installed beside wine64; it starts a 64-bit
# program only through a second process, which then is no child of the command: a kill of
# the prefix leaves that command waiting, and a host path needs drive Z:.
wx_wine_loader() {
  local pe machine
  [ -f "$1" ] || { echo wine; return; }
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' ')
  if [ "$machine" = 8664 ] && [ -x /usr/lib/wine/wine64 ]; then
    echo /usr/lib/wine/wine64
  else
    echo wine
  fi
}

# wx_wine_template DIR: makes DIR a ready prefix unless it is one already.
wx_wine_template() {
  local dir=$1
  wx_template_ready "$dir" && return 0
  rm -rf "$dir"
  mkdir -p "$dir"
  wx_wine_env
  WINEPREFIX="$dir" wineboot -i >/dev/null 2>&1
  WINEPREFIX="$dir" wineserver -w
  # Without Wine's own fonts title bars and texts fall back to other fonts.
  mkdir -p "$dir/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/*.ttf "$dir/drive_c/windows/Fonts/" 2>/dev/null || true
  # Z: would show the host's root as a fixed disk to every drive scan.
  rm -f "$dir/dosdevices/z:"
  wx_mark_ready "$dir"
}

# wx_wine_prefix TEMPLATE DIR: a fresh copy of the template at DIR. Windows' program files
# (.dll, .exe, fonts and the like) are hard links to the template's; every other file is a
# copy of its own, since Wine and the programs under test rewrite some in place (win.ini,
# the registry). Where DIR is on another file system than the template, all is copied.
wx_wine_prefix() {
  local template=$1 dir=$2
  wx_wine_template "$template"
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  if cp -al "$template" "$dir" 2>/dev/null; then
    (cd "$dir" && find . -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' \
      -o -iname '*.sys' -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.ax' \
      -o -iname '*.tlb' -o -iname '*.ds' -o -iname '*.ttf' -o -iname '*.ttc' -o -iname '*.fon' \
      -o -iname '*.mui' -o -iname '*.nls' -o -iname '*.msstyles' -o -iname '*.com' -o -iname '*.scr' \) \
      -exec sh -c 'for f; do cp -p "$f" "$f.own" && mv -f "$f.own" "$f"; done' sh {} +)
  else
    rm -rf "$dir"
    cp -a "$template" "$dir"
  fi
  rm -f "$dir/.wx-ready"
}

# wx_wine_drive PREFIX LETTER HOSTDIR: drive LETTER shows HOSTDIR (seen from the next
# start of the wineserver on).
wx_wine_drive() {
  local prefix=$1 letter=$2 host=$3
  mkdir -p "$host"
  ln -sfn "$host" "$prefix/dosdevices/${letter,,}:"
}
