#!/usr/bin/env bash
# The Debian package built by scripts/package, unpacked into a scratch root
# (dpkg -x, as dpkg -i would lay it out) and started headless through
# kalvorin-start with HOME set to an empty directory: the program directory
# ~/kalvorin is made from the stock data, the menu and the F8 manual show,
# and a second start keeps every file that is already there.
#   tests/package/test_package.sh BUILD_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
deb=$(KAL_BUILD_DIR=$build "$top/scripts/package" | tail -n 1)
[ -f "$deb" ] || { echo "no package: $deb" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
home=$scratch/home
mkdir -p "$root" "$home"
dpkg -x "$deb" "$root"

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in usr/bin/kalvorin-start usr/bin/kalvorin \
         usr/lib/kalvorin/kalvorin usr/lib/kalvorin/setup usr/lib/kalvorin/kalwb2 usr/lib/kalvorin/kalSB2 \
         usr/share/applications/kalvorin.desktop usr/share/icons/hicolor/48x48/apps/kalvorin.png \
         usr/share/kalvorin/data/handbuch/menue.txt usr/share/kalvorin/data/BUCHST1.ZAT \
         usr/share/man/man1/kalvorin.1.gz usr/share/man/man1/kalvorin-start.1.gz \
         usr/share/doc/kalvorin/copyright; do
  [ -e "$root/$f" ] || fail "$f missing from the package"
done
desktop-file-validate "$root/usr/share/applications/kalvorin.desktop" || fail "desktop entry"
dpkg-deb -f "$deb" Depends | grep -q ghostscript || fail "Depends lacks ghostscript"
# The console fonts are built in: no font package (and what it pulls in).
! dpkg-deb -f "$deb" Depends | grep -q console-setup || fail "Depends still names console-setup"
# Every program carries the hardening of dpkg-buildflags: fortified calls,
# read-only relocations bound at start.
# (readelf's output goes to a file first: grep -q would stop reading early
# and fail the pipe.)
for p in kalvorin setup kalwb2 kalSB2; do
  bin=$root/usr/lib/kalvorin/$p
  readelf -d -lW --dyn-syms "$bin" > "$scratch/elf.txt"
  grep -q 'BIND_NOW' "$scratch/elf.txt" || fail "$p: no bindnow"
  grep -q 'GNU_RELRO' "$scratch/elf.txt" || fail "$p: no relro"
  grep -q '__[a-z_]*_chk' "$scratch/elf.txt" || fail "$p: no fortified functions"
done
grep -q "GNU GENERAL PUBLIC LICENSE" "$top/LICENSE" || fail "no licence text"
grep -q "^License: GPL-3+" "$root/usr/share/doc/kalvorin/copyright" || fail "copyright names no GPL-3+"
# The installed program answers as a Linux program does.
"$root/usr/bin/kalvorin" --version > "$scratch/version.txt" || fail "--version failed"
grep -q "^kalvorin (KALVORIN-DIAGNOSTIK) " "$scratch/version.txt" || fail "--version"
"$root/usr/bin/kalvorin" --help > "$scratch/help.txt" || fail "--help failed"
grep -q -- "--export-csv" "$scratch/help.txt" || fail "--help lacks --export-csv"
zcat "$root/usr/share/man/man1/kalvorin.1.gz" > "$scratch/man.txt"
grep -q 'check\\-timing' "$scratch/man.txt" || fail "man page lacks --check-timing"

# First start: no Drucker.dat yet, so the setup reminder wants Return; F8 on
# the menu, ESC, end.
printf 'type {Enter}\ntype {F8}\ntype {Esc}\ntype E\n' > "$scratch/script.txt"
HOME=$home "$root/usr/bin/kalvorin-start" --headless --script "$scratch/script.txt" \
  --screens "$scratch/screens.log" > "$scratch/out.txt" 2>&1 || fail "first start: $(cat "$scratch/out.txt")"
grep -q "Hauptmenü" "$scratch/screens.log" || fail "no menu"
grep -q "Handbuch - Übersicht und Hauptmenü" "$scratch/screens.log" || fail "no manual page on F8"
grep -q "Und tschüss" "$scratch/screens.log" || fail "no exit screen"
[ -d "$home/kalvorin/erg_inf" ] || fail "no erg_inf"
# Patient data is for the owner only, whatever the umask of the start.
[ "$(stat -c %a "$home/kalvorin")" = 700 ] || fail "program directory not private: $(stat -c %a "$home/kalvorin")"
[ "$(stat -c %a "$home/kalvorin/erg_inf")" = 700 ] || fail "erg_inf not private"
cmp -s "$home/kalvorin/BUCHST1.ZAT" "$root/usr/share/kalvorin/data/BUCHST1.ZAT" || fail "stock data not copied"
[ -d "$home/kalvorin/pcx" ] || fail "no pictures"

# Second start (still without Drucker.dat: Return first): an edited page and
# a result file stay as they are.
printf 'Eigene Seite\nvon der Klinik\n' > "$home/kalvorin/handbuch/menue.txt"
cp "$top/tests/data/golden/letter_reading/MUELLER.N01" "$home/kalvorin/erg_inf/"
printf 'type {Enter}\ntype {F8}\ntype {Esc}\ntype E\n' > "$scratch/script2.txt"
: > "$scratch/screens.log"
HOME=$home "$root/usr/bin/kalvorin-start" --headless --script "$scratch/script2.txt" \
  --screens "$scratch/screens.log" > "$scratch/out.txt" 2>&1 || fail "second start: $(cat "$scratch/out.txt")"
grep -q "Handbuch - Eigene Seite" "$scratch/screens.log" || fail "the edited page was replaced"
cmp -s "$home/kalvorin/erg_inf/MUELLER.N01" "$top/tests/data/golden/letter_reading/MUELLER.N01" || fail "result file changed"

# The export through the installed command.
(cd "$home/kalvorin" && "$root/usr/bin/kalvorin" --export-csv -) > "$scratch/all.csv" || fail "export"
[ "$(wc -l < "$scratch/all.csv")" -eq 5 ] || fail "export rows: $(cat "$scratch/all.csv")"
echo "package test passed: $deb"
