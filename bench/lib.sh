# Shared part of the benchmarks. Source it; it defines functions and reads the common
# options. Every compared command runs as a whole process under GNU time (wall time and
# peak resident memory), the commands take turns run by run so that a slow phase of the
# machine hits them all alike, and the table shows median and minimum of every command and
# the ratios of both to the reference command's (median to median, minimum to minimum),
# with the load of the machine before and after the table's runs.
#
# Common options (the scripts pass "$@" to bench_options):
#   --runs N          runs of every command (at least 7; default 7)
#   --cold            empty the page cache before every timed run (needs root): the disk
#   --tmpfs           every file of the bench (sources, media, targets, the Wine prefix) on
#                     a RAM file system, so that only the programs' own cost is measured:
#                     a tmpfs mounted by the script for the bench (as root), otherwise a
#                     folder in /dev/shm; the table says which
#   --sizes "A B"     the data sizes in MB to measure (default: the script's own)
#
# A command NAME is two functions: prep_NAME (untimed: clears or fills its target) and an
# array CMD_NAME (the process that is timed). bench_compare NAME... runs them in turns.

bench_runs=7
bench_cold=no
bench_tmpfs=no
bench_sizes=""
bench_floor=""       # where the bench's files are, for the tables
bench_mounted=""     # the tmpfs the bench mounted, if it did

bench_options() {
  while [ $# -gt 0 ]; do
    case $1 in
      --runs) bench_runs=$2; shift 2 ;;
      --cold) bench_cold=yes; shift ;;
      --tmpfs) bench_tmpfs=yes; shift ;;
      --sizes) bench_sizes=$2; shift 2 ;;
      *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
  done
  if [ "$bench_runs" -lt 7 ]; then
    echo "--runs: at least 7 runs make a median worth reporting" >&2
    exit 2
  fi
  if [ "$bench_cold" = yes ] && [ ! -w /proc/sys/vm/drop_caches ]; then
    echo "--cold needs root (it writes /proc/sys/vm/drop_caches)" >&2
    exit 2
  fi
  if [ "$bench_cold" = yes ] && [ "$bench_tmpfs" = yes ]; then
    echo "--cold and --tmpfs exclude each other: a RAM file system has no cache to empty" >&2
    exit 2
  fi
  bench_need /usr/bin/time time
}

# bench_workdir NAME: makes the bench's work folder, bench_work; with --tmpfs on a RAM file
# system. Call it without a subshell: it sets bench_work, bench_floor and bench_mounted.
# bench_release_workdir removes it again (and the mount).
bench_workdir() {
  local name=$1
  if [ "$bench_tmpfs" = yes ]; then
    bench_work=$(mktemp -d "${TMPDIR:-/var/tmp}/wx-$name.XXXXXX")
    if [ "$(id -u)" = 0 ] && mount -t tmpfs -o mode=0700 tmpfs "$bench_work" 2>/dev/null; then
      bench_mounted=$bench_work
      bench_floor="on a tmpfs mounted at $bench_work"
    else
      rmdir "$bench_work"
      bench_work=$(mktemp -d "/dev/shm/wx-$name.XXXXXX")
      bench_floor="on tmpfs /dev/shm (no mount possible)"
    fi
  else
    bench_work=$(mktemp -d "${TMPDIR:-/var/tmp}/wx-$name.XXXXXX")
    bench_floor="on $(df --output=fstype "$bench_work" | tail -1) ($(df --output=source "$bench_work" | tail -1))"
  fi
}
bench_release_workdir() {
  [ -n "${bench_work:-}" ] || return 0
  if [ -n "$bench_mounted" ]; then
    umount "$bench_mounted" 2>/dev/null || umount -l "$bench_mounted"
    rmdir "$bench_mounted"
  else
    rm -rf "$bench_work"
  fi
}

# The load of the machine (1, 5 and 15 minutes), which the figures must be read with.
bench_load() { cut -d' ' -f1-3 /proc/loadavg; }

# bench_ratio A B: A / B with two decimals, "-" when B is 0.
bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }

# bench_need FILE PACKAGE: installs the Debian package when FILE is missing.
bench_need() {
  [ -e "$1" ] && return 0
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "installing $2 for the benchmark"
  $sudo apt-get update -qq >/dev/null && $sudo apt-get install -y -qq "$2" >/dev/null ||
    { echo "could not install $2" >&2; exit 1; }
}

# Before every timed run: writes back what the last run left, with --cold empties the page
# cache, and then waits until the freed memory has settled. On a virtual machine with free
# page reporting (virtio_balloon) the guest hands freed pages back to the host about two
# seconds after they were freed; a page the guest takes again after that costs a fault in
# the host, and one it takes while the handing back is under way can wait for it. Without
# the wait a command that starts to write at once (NSIS, tar) would fill pages that are
# still backed and one that starts later (setup.exe behind its windows) pages that are not:
# here 200 MB read right after the drop took 50 ms, and 200 ms when read two seconds later.
# The wait is needed with a warm cache too, since every prep deletes the last run's output:
# there NSIS wrote 200 MB in 0.09-0.13 s when it started at once, and in 0.10-0.42 s when it
# started as late after the deletion as setup.exe does. BENCH_SETTLE_S=0 runs every command
# at once instead, nearer to a machine without a host, where no page costs more than
# another, but with that difference between early and late ones.
bench_drop_cache() {
  sync
  [ "$bench_cold" = yes ] && echo 3 >/proc/sys/vm/drop_caches
  [ -d /sys/module/page_reporting ] && sleep "${BENCH_SETTLE_S:-3}"
  return 0
}

# bench_time NAME: one untimed prep_NAME, then CMD_NAME timed as a process. Appends
# "seconds peak_kib" to the variable RES_NAME.
bench_time() {
  local name=$1 out
  "prep_$name"
  bench_drop_cache
  local -n cmd="CMD_$name" res="RES_$name"
  out=$(mktemp)
  # GNU time gives the peak memory; its wall time has only 10 ms steps, so the clock is
  # read around it (the same small start-up cost for every command).
  local start end
  start=$(date +%s%N)
  if ! /usr/bin/time -f "%M" -o "$out" "${cmd[@]}" >/dev/null 2>"$out.err"; then
    echo "$name failed:" >&2
    cat "$out.err" >&2
    rm -f "$out" "$out.err"
    exit 1
  fi
  end=$(date +%s%N)
  res+="$(awk -v ns=$((end - start)) '{printf "%.4f %s", ns / 1e9, $1}' <(tail -1 "$out"))"$'\n'
  rm -f "$out" "$out.err"
  # A command's result is checked after it ran (check_NAME, when there is one), so that a
  # fast but wrong command cannot win.
  if declare -F "check_$name" >/dev/null; then "check_$name"; fi
}

# bench_compare TITLE NAME...: runs every command bench_runs times in turns and prints a
# table; the first command is the reference of the ratios.
bench_compare() {
  local title=$1 name run load_before
  shift
  for name in "$@"; do
    declare -g "RES_$name="
  done
  load_before=$(bench_load)
  for ((run = 1; run <= bench_runs; run++)); do
    # Turns rotate as well, so that no command always runs first after the set-up.
    local k=$(((run - 1) % $#))
    local order=("${@:k+1}" "${@:1:k}")
    for name in "${order[@]}"; do bench_time "$name"; done
  done
  bench_title "$title"
  printf '  load before %s, after %s\n' "$load_before" "$(bench_load)"
  printf '  %-34s %9s %9s %9s %9s %9s\n' command "median s" "min s" "med/med" "min/min" \
    "peak MiB"
  local ref_med="" ref_min=""
  for name in "$@"; do
    unset -n res label
    local -n res="RES_$name" label="LABEL_$name"
    local med min peak
    med=$(bench_median "$name")
    min=$(awk 'NF {print $1}' <<<"$res" | sort -n | head -1)
    peak=$(awk 'NF && $2 > m {m = $2} END {printf "%.1f", m / 1024}' <<<"$res")
    [ -n "$ref_med" ] || { ref_med=$med; ref_min=$min; }
    printf '  %-34s %9.3f %9.3f %9s %9s %9s\n' "${label:-$name}" "$med" "$min" \
      "$(bench_ratio "$med" "$ref_med")" "$(bench_ratio "$min" "$ref_min")" "$peak"
  done
}

# bench_title TITLE: the heading of a table, with the runs, the cache and the file system.
bench_title() {
  printf '\n%s (%d runs each, %s%s)\n' "$1" "$bench_runs" \
    "$([ "$bench_cold" = yes ] && echo "cold cache" || echo "warm cache")" \
    "${bench_floor:+, files $bench_floor}"
}

# bench_median NAME: the median seconds of NAME's runs so far.
bench_median() {
  local -n runs="RES_$1"
  awk 'NF {print $1}' <<<"$runs" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

# bench_mixed_files DIR MB COUNT: COUNT files of random bytes, MB in all, of mixed sizes:
# sizes in the ratio 1:4:9:...:COUNT² in a shuffled order, so that at 200 MB and 29 files
# the smallest has about 24 KB and the largest about 20 MB.
bench_mixed_files() {
  local dir=$1 mb=$2 count=$3
  mkdir -p "$dir"
  python3 - "$dir" "$mb" "$count" <<'PY'
import os, random, sys
folder, mb, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
weights = [(i + 1) ** 2 for i in range(count)]
rng.shuffle(weights)
total = mb * 1024 * 1024
for i, w in enumerate(weights):
    size = max(4096, total * w // sum(weights))
    with open(os.path.join(folder, "teil%02d.dat" % (i + 1)), "wb") as f:
        while size > 0:
            n = min(size, 1 << 20)
            f.write(os.urandom(n))
            size -= n
PY
}

# bench_medium TOOL DIR MB: an installation medium in DIR whose archive holds the text file
# and 29 files of random bytes of mixed sizes, MB in all, below \WWEIHERIXD\DLL, with the
# demo's documents and initial data set; the source files stay in DIR.src.
bench_medium() {
  local tool=$1 dir=$2 mb=$3 root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local src=$dir.src
  rm -rf "$dir" "$src"
  mkdir -p "$src"
  bench_mixed_files "$src/DLL" "$mb" 29
  cp -r "$root/data/demo/dokumente" "$root/data/demo/daten" "$src/"
  printf '\\WWEIHERIXD\\TDB\\text.txt\ttext.txt\n' >"$src/archiv.lst"
  local f
  for f in "$src"/DLL/*; do
    printf '\\WWEIHERIXD\\DLL\\%s\tDLL/%s\n' "${f##*/}" "${f##*/}" >>"$src/archiv.lst"
  done
  "$tool" medium build --texts "$root/data/texte.tsv" "$src" "$dir" >/dev/null
}

# bench_data_folder DIR MB VARIANT: the 24 data files of a data folder, about MB in all;
# VARIANT dense: records of random bytes; tails: a tenth of each record used, the rest
# zero, as in records with long empty text fields.
bench_data_folder() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, sys
folder, mb, variant = sys.argv[1], int(sys.argv[2]), sys.argv[3]
os.makedirs(folder, exist_ok=True)
files = {"STAMM.DAT": 11770, "SAMMR.DAT": 83, "FUTTER.DAT": 93, "FISCH.DAT": 45,
         "ARBEIT.DAT": 41, "KALK.DAT": 99, "FETT.DAT": 87, "TRANSP.DAT": 512,
         "TEICHDAT.DAT": 7969, "CHRONIK.DAT": 15400, "PROTDAT.DAT": 254, "PROTDAT.IX1": 243,
         "PROTDAT.IX2": 201, "PROTDAT.IX3": 201, "PROTDAT.IX4": 187, "PROTDAT.IX5": 201,
         "PP.DAT": 1198, "NAMENDAT.DAT": 462, "NAMENDAT.IX1": 125, "NAMENDAT.IX2": 495,
         "WASDAT.DAT": 104, "WASDAT.IX1": 135, "WASDAT.IX2": 175, "ERRTEXT.DAT": 266}
# Sizes differ as in real data: the pond and chronicle files are large, indexes small.
weights = {name: (40 if length > 5000 else 4 if length > 400 else 1) for name, length in files.items()}
total = mb * 1024 * 1024
# Of the first (header) record of an indexed file a set keeps 14 bytes, as the program
# itself writes no more there.
indexed = {"PROTDAT", "NAMENDAT", "WASDAT"}
for name, length in files.items():
    count = max(1, total * weights[name] // sum(weights.values()) // length)
    with open(os.path.join(folder, name), "wb") as f:
        if name.split(".")[0] in indexed:
            f.write(os.urandom(14) + bytes(length - 14))
            count -= 1
        for _ in range(0, count, 256):
            n = min(256, count - _)
            if variant == "dense":
                f.write(os.urandom(length * n))
            else:
                used = max(3, length // 10)
                f.write(b"".join(os.urandom(used) + bytes(length - used) for _ in range(n)))
PY
}
