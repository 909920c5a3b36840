#!/usr/bin/env bash
# Makes the sample database with qvtool: a definition of addresses with edit fields, a check box
# and a picture field, three dozen invented people, and one picture drawn by make_picture.
#
#   examples/make_sample.sh BUILD_DIR OUT_DIR
#
# BUILD_DIR is a build folder in which the targets qvtool and make_picture are built; the
# database is OUT_DIR/sample (sample.qv, .DB, .IDX, .qvn), made afresh.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR OUT_DIR" >&2
  exit 2
fi
qvtool="$1/tools/qvtool/qvtool"
make_picture="$1/examples/make_picture"
out="$2"
mkdir -p "$out"
rm -f "$out"/sample.qv "$out"/sample.DB "$out"/sample.IDX "$out"/sample.qvn "$out"/sample.bak \
      "$out"/portrait.bmp

"$qvtool" form new "$out/sample.qv" --title "Addresses" \
  --label "Friends and colleagues" \
  --edit "Last name" --edit "First name" --edit "Street" --edit "Zip code" --edit "City" \
  --edit "Phone" --check "Christmas card" --bitmap "Photo"
"$qvtool" create "$out/sample.qv"
"$make_picture" "$out/portrait.bmp"

# Every name, street and number below is made up. The picture field takes @FILE for a picture.
"$qvtool" import "$out/sample" - --csv <<CSV
Last_name,First_name,Street,Zip_code,City,Phone,Christmas_card,Photo
Abernathy,Lorna,12 Quillfeather Lane,4021,Marrowby,555-0141,1,"@$out/portrait.bmp"
Bellweather,Otis,3 Tansy Court,4188,Hollin Cross,555-0172,0,0
Carrow,Imelda,87 Siskin Road,4302,Fenwick Hythe,555-0110,1,0
Dunmore,Casper,41 Orchard Row,4021,Marrowby,555-0193,0,0
Eddowes,Philippa,9 Lantern Street,4455,Saltmere,555-0128,1,0
Fairclough,Desmond,150 Weir Lane,4188,Hollin Cross,555-0164,1,0
Gallimore,Rosalind,22 Pippin Walk,4302,Fenwick Hythe,555-0137,0,0
Hartigan,Ned,5 Cobble Yard,4570,Brackenholm,555-0185,0,0
Ingleby,Sorrel,77 Heron Way,4455,Saltmere,555-0119,1,0
Jessop,Florian,31 Mill Race,4021,Marrowby,555-0156,0,0
Kettleby,Maud,6 Bramble Close,4570,Brackenholm,555-0102,1,0
Lanyon,Ambrose,18 Causeway,4188,Hollin Cross,555-0147,0,0
Merriweather,Tilda,64 Foundry Street,4302,Fenwick Hythe,555-0171,1,0
Nettleship,Gideon,2 Chapel Steps,4455,Saltmere,555-0133,0,0
Ormerod,Clemency,45 Larch Avenue,4021,Marrowby,555-0190,1,0
Pennycook,Barnaby,11 Tidewater Road,4570,Brackenholm,555-0125,0,0
Quennell,Hester,90 Rookery Lane,4188,Hollin Cross,555-0168,1,0
Rathbone,Emlyn,7 Wharf Street,4455,Saltmere,555-0114,0,0
Sallow,Perpetua,33 Gorse Hill,4302,Fenwick Hythe,555-0182,1,0
Thwaite,Crispin,58 Bellfounders Row,4021,Marrowby,555-0139,0,0
Underhill,Wren,14 Marsh Gate,4570,Brackenholm,555-0107,1,0
Vellacott,Isidore,26 Pound Lane,4188,Hollin Cross,555-0151,0,0
Wainwright,Oriel,3 Kiln Corner,4455,Saltmere,555-0176,1,0
Yelland,Torquil,70 Beacon Road,4302,Fenwick Hythe,555-0120,0,0
Ashdown,Honor,19 Salt Street,4455,Saltmere,555-0161,1,0
Blakeney,Rufus,8 Ferry Lane,4570,Brackenholm,555-0143,0,0
Cordwell,Aurelia,52 Tannery Walk,4021,Marrowby,555-0198,1,0
Drabble,Linus,27 Old Toll Road,4188,Hollin Cross,555-0116,0,0
Fenwick,Marguerite,4 Lych Gate,4302,Fenwick Hythe,555-0187,1,0
Goodacre,Silas,61 Weaver Street,4021,Marrowby,555-0131,1,0
Holloway,Mira,15 Cherry Garth,4570,Brackenholm,555-0159,0,0
Ironside,Bettany,39 Quay Parade,4455,Saltmere,555-0104,1,0
Jellicoe,Fabian,83 Ropewalk,4188,Hollin Cross,555-0179,0,0
Kilbride,Nessa,10 Dovecote Lane,4302,Fenwick Hythe,555-0126,1,0
Loxley,Wystan,47 Granary Court,4021,Marrowby,555-0148,0,0
"Marchbanks, Jr.",Percival,"1 The Green, Flat 2",4570,Brackenholm,555-0113,1,0
CSV

# A second index, by city and then last name.
"$qvtool" index define "$out/sample" Town City Last_name
"$qvtool" check "$out/sample" >/dev/null
