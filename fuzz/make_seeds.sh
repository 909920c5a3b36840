#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets in fuzz/corpus/TARGET, afresh, from small databases,
# definitions, pictures and exports made with qvtool and make_picture, journals of changes cut
# short made with write_journal, pictures of the formats that Qt writes made with write_pictures,
# and a few packed DIBs of every depth, journals and GIF files written byte by byte below.
#
#   fuzz/make_seeds.sh BUILD_DIR
#
# BUILD_DIR is a build folder in which the targets qvtool, make_picture, write_journal and
# write_pictures are built. Every seed is a few kilobytes at most, so that the fuzzers start from
# small inputs.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
qvtool="$1/tools/qvtool/qvtool"
make_picture="$1/examples/make_picture"
write_pictures="$1/fuzz/write_pictures"
write_journal="$1/fuzz/write_journal"
here="$(cd "$(dirname "$0")" && pwd)"
corpus="$here/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for t in tree database journal layout store dib bmp text picture; do
  rm -rf "${corpus:?}/$t"
  mkdir -p "$corpus/$t"
done

# Writes its arguments, bytes in hexadecimal ("42 4d ..."), to standard output.
bytes() {
  local b
  for b in "$@"; do printf "\\x$b"; done
}
# A 32-bit little-endian number as bytes.
le32() {
  printf '%02x %02x %02x %02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255))
}
# A database as one input of the database target: the data file's length, the data file, the
# index file.
pack_database() {
  bytes $(le32 "$(stat -c %s "$1.DB")")
  cat "$1.DB" "$1.IDX"
}

# A small address book: text fields, a check box and a picture field; records added, one
# deleted (a free block in the data file and a released picture), a second index.
"$qvtool" form new "$work/small.qv" --title "Small" --label "Addresses" \
  --edit "Name" --edit "City" --check "Card" --bitmap "Photo" >/dev/null
"$qvtool" create "$work/small.qv" >/dev/null
cp "$work/small.DB" "$work/empty.DB"
cp "$work/small.IDX" "$work/empty.IDX"
cp "$work/small.qvn" "$corpus/store/empty.qvn"
"$make_picture" "$work/tiny.bmp" 4 4
"$make_picture" "$work/small.bmp" 9 6
"$qvtool" import "$work/small" - --csv >/dev/null <<CSV
Name,City,Card,Photo
Abernathy,Marrowby,1,@$work/tiny.bmp
Bellweather,Hollin Cross,0,@$work/small.bmp
Carrow,Fenwick Hythe,1,0
Dunmore,Marrowby,0,@$work/tiny.bmp
Eddowes,Saltmere,1,0
CSV
"$qvtool" delete "$work/small" Bellweather "Hollin Cross" 0 "$("$qvtool" list "$work/small" |
  awk -F'|' '$1 == "Bellweather" { print $4 }')" >/dev/null
"$qvtool" index define "$work/small" ByCity City Name >/dev/null

# A larger one whose tree has more than one level: sixty records.
"$qvtool" form new "$work/many.qv" --edit "Key" --edit "Value" >/dev/null
"$qvtool" create "$work/many.qv" >/dev/null
for i in $(seq 100 159); do printf "k%s\tvalue of %s\t\r\n" "$i" "$i"; done |
  "$qvtool" import "$work/many" - >/dev/null

cp "$work/small.IDX" "$corpus/tree/small.idx"
cp "$work/many.IDX" "$corpus/tree/two-levels.idx"
cp "$work/empty.IDX" "$corpus/tree/empty.idx"
for db in small many empty; do pack_database "$work/$db" > "$corpus/database/$db"; done
# Journals of changes cut short, each after its data file, without the device and inode numbers
# (the target sets them), in the earlier layout ("QVJ1") that recovery still reads: one whose
# change appended a record and overwrote the header with the same bytes, the index file not
# loaded; one with a known, empty directory and nothing to undo.
# (After the tree and database seeds: closing after an abandoned change rebuilds the index file.)
journal_seed() {  # name data-file-bytes... < journal
  local name="$1"
  shift
  { bytes $(le32 "$(cat "$@" | wc -c)"); cat "$@" -; } > "$corpus/journal/$name"
}
small_size="$(stat -c %s "$work/small.DB")"
journal_header() {  # data-size directory-count
  printf 'QVJ1'
  bytes $(le32 0) $(le32 0) $(le32 0) $(le32 0) $(le32 "$1") 00 02 \
    "$(printf %02x $(($2 & 255)))" "$(printf %02x $(($2 >> 8)))"
}
printf '\x0b\x00Zeller\x00Q\x00\x00\x00' > "$work/appended"
{ journal_header "$small_size" 65535; bytes $(le32 0) $(le32 4); head -c 4 "$work/small.DB"; } |
  journal_seed appended-record "$work/small.DB" "$work/appended"
journal_header "$small_size" 0 | journal_seed empty-directory "$work/small.DB"
# And journals as the engine writes them, with the directory of each database's indexes.
"$write_journal" "$work/small" "$corpus/journal/small-adding"
"$write_journal" "$work/many" "$corpus/journal/two-levels-adding"
cp "$work/small.qv" "$corpus/layout/small.qv"
cp "$work/many.qv" "$corpus/layout/two-fields.qv"
cp "$work/small.qvn" "$corpus/store/small.qvn"
cp "$work/tiny.bmp" "$work/small.bmp" "$corpus/bmp/"
tail -c +15 "$work/small.bmp" > "$corpus/dib/24-bits"

# Packed DIBs of the other depths, 2 x 2 pixels, and each also as a .bmp file.
header() {  # width height bits compression colours-used [header size]
  bytes $(le32 "${6:-40}") $(le32 "$1") $(le32 "$2") 01 00 "$(printf %02x "$3")" 00 \
        $(le32 "$4") 00 00 00 00 00 00 00 00 00 00 00 00 $(le32 "$5") 00 00 00 00
}
{ header 2 2 1 0 2; bytes 00 00 00 00 ff ff ff 00 40 00 00 00 80 00 00 00; } > "$corpus/dib/1-bit"
{ header 2 -2 4 0 3; bytes 10 20 30 00 40 50 60 00 70 80 90 00 01 00 00 00 20 00 00 00; } \
  > "$corpus/dib/4-bits-top-down"
{ header 2 2 8 0 2; bytes 00 00 ff 00 ff 00 00 00 00 01 00 00 01 00 00 00; } > "$corpus/dib/8-bits"
{ header 2 2 16 3 0; bytes 00 f8 00 00 e0 07 00 00 1f 00 00 00 00 f8 1f 00 e0 07 ff ff; } \
  > "$corpus/dib/16-bits-masks"
{ header 2 2 32 0 0; bytes 01 02 03 00 04 05 06 00 07 08 09 00 0a 0b 0c 00; } > "$corpus/dib/32-bits"
for dib in "$corpus"/dib/*; do
  info=$((40 + $(od -An -tu4 -j32 -N4 "$dib") * 4))
  case "$(basename "$dib")" in 16-bits-masks) info=52 ;; 24-bits) info=40 ;; esac
  { bytes 42 4d $(le32 $((14 + $(stat -c %s "$dib")))) 00 00 00 00 $(le32 $((14 + info))); cat "$dib"; } \
    > "$corpus/bmp/$(basename "$dib").bmp"
done

# Pictures for bitmap fields: every form that Qt writes, a .bmp file, and two GIF files: one
# 2 x 1 picture (red, blue), and the same as two frames, the first interlaced with blue
# transparent, the second with a table of its own.
"$write_pictures" "$corpus/picture"
cp "$work/tiny.bmp" "$corpus/picture/"
gif_screen() { bytes 47 49 46 38 39 61 02 00 01 00 80 00 00 ff 00 00 00 00 ff; }
gif_pixels() { bytes 02 02 44 0a 00; }  # LZW: clear, 0, 1, end
{ gif_screen; bytes 2c 00 00 00 00 02 00 01 00 00; gif_pixels; bytes 3b; } \
  > "$corpus/picture/one.gif"
{ gif_screen
  bytes 21 f9 04 01 0a 00 01 00 2c 00 00 00 00 02 00 01 00 40; gif_pixels
  bytes 21 f9 04 08 0a 00 00 00 2c 00 00 00 00 02 00 01 00 80 00 ff 00 ff ff ff; gif_pixels
  bytes 3b
} > "$corpus/picture/two-frames.gif"

# Exports of the small database in every delimited form and in CSV, each after the two bytes
# that pick the reader: the first the format and delimiter, the second the field count (4).
export_seed() {  # name prefix-byte qvtool-options...
  local name="$1" prefix="$2"
  shift 2
  { bytes "$prefix" 03; "$qvtool" export "$work/small" - "$@"; } > "$corpus/text/$name"
}
export_seed csv 00 --csv
export_seed tab 01
export_seed blank 03 --space
export_seed crlf 05 --crlf --terminator
export_seed comma 07 --delimiter ,
export_seed bars 09 --delimiter "||"
export_seed tildes 0b --delimiter "~~"
export_seed end-field 0d --delimiter END-FIELD --terminator

echo "seeds in $corpus: $(find "$corpus" -type f | wc -l) files, $(du -sh "$corpus" | cut -f1)"
