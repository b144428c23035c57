#!/usr/bin/env bash
# Remakes the seed corpora of the fuzz targets in fuzz/corpus/<target>/ from the tests' own
# documents (tests/data), the sample archive that `kelvo sample` writes (its documents and its
# extension) and a few archives, base64 texts and number texts made here. Every seed starts
# with the choice bytes its target reads first (see the comment at the top of each target).
# The inputs of past findings, kept as finding-* beside the seeds, are left as they are.
#
#   fuzz/make_corpus.sh path/to/kelvo
set -euo pipefail
cd "$(dirname "$0")/.."
kelvo=${1:?usage: fuzz/make_corpus.sh path/to/kelvo}
corpus=fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for target in ZELLightXmlReader_fuzz ZELCodePage_fuzz ZELKelvoSpecificExtensionCodec_fuzz \
              ZELLightXmlInputKelvoArchive_fuzz ZELKelvoValueList_fuzz \
              ZELKelvoLightTranslatorServices_fuzz; do
  mkdir -p "$corpus/$target"
  # The inputs of past findings (finding-*) stay.
  find "$corpus/$target" -type f ! -name 'finding-*' -delete
done

# seed TARGET NAME PREFIX FILE: the file's bytes after the prefix (printf escapes).
seed() {
  { printf -- "$3"; cat "$4"; } > "$corpus/$1/$2"
}
# text TARGET NAME TEXT: a seed of the text alone (printf escapes).
text() {
  printf -- "$3" > "$corpus/$1/$2"
}

"$kelvo" sample "$work/sample.kelvo" >/dev/null
mkdir "$work/sample"
python3 - "$work/sample.kelvo" "$work/sample" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    # The representation is kept as Representation_1.3DRep.
    for name, kept in (("Manifest.xml", "Manifest.xml"), ("Product.kelvo", "Product.kelvo"),
                       ("Part_1.3DRep", "Representation_1.3DRep"),
                       ("SampleAnnotations.bin", "SampleAnnotations.bin")):
        with open(sys.argv[2] + "/" + kept, "wb") as out:
            out.write(archive.read(name))
EOF

# XML documents: the reader (whole, and in chunks of 1, 6 and 128 bytes) and the readers of
# the format.
documents=(tests/data/core/sample.xml tests/data/extensions/*.xml
           "$work/sample/Manifest.xml" "$work/sample/Product.kelvo" "$work/sample/Representation_1.3DRep")
for document in "${documents[@]}"; do
  name=$(basename "$document")
  seed ZELLightXmlReader_fuzz "$name" '\0' "$document"
  seed ZELLightXmlReader_fuzz "chunked-$name" '\3\0\5\177' "$document"
  seed ZELKelvoLightTranslatorServices_fuzz "$name" '' "$document"
done

# Extensions: as binary forms (checksum made to match) and as texts.
for document in tests/data/extensions/*.xml; do
  name=$(basename "$document" .xml)
  "$kelvo" encode FuzzExtension "$document" "$work/$name.bin" >/dev/null
  seed ZELKelvoSpecificExtensionCodec_fuzz "$name.bin" '\1' "$work/$name.bin"
  seed ZELKelvoSpecificExtensionCodec_fuzz "$name.xml" '\0' "$document"
done

# Archives: the sample, the tests' archives and a few forms made with Python's zipfile.
seed ZELLightXmlInputKelvoArchive_fuzz sample.kelvo '\100' "$work/sample.kelvo"
for archive in tests/data/zip/*.zip; do
  seed ZELLightXmlInputKelvoArchive_fuzz "$(basename "$archive")" '\177' "$archive"
done
python3 - "$work" <<'EOF'
import sys, warnings, zipfile
warnings.simplefilter("ignore")  # the duplicate name is meant
work = sys.argv[1]
doc = b'<?xml version="1.0"?><Doc a="1">caf\xc3\xa9 \xe2\x82\xac</Doc>'
forms = {
    "stored.zip": [("Manifest.xml", doc, zipfile.ZIP_STORED)],
    "deflated.zip": [("Manifest.xml", doc, zipfile.ZIP_DEFLATED),
                     ("caf\u00e9.3DRep", doc * 3, zipfile.ZIP_DEFLATED),
                     ("empty.xml", b"", zipfile.ZIP_STORED)],
    "duplicate.zip": [("a.xml", doc, zipfile.ZIP_STORED), ("a.xml", b"<b/>", zipfile.ZIP_STORED)],
    "empty.zip": [],
}
for name, entries in forms.items():
    with zipfile.ZipFile(work + "/" + name, "w") as archive:
        for entry, data, method in entries:
            archive.writestr(zipfile.ZipInfo(entry), data, compress_type=method)
with zipfile.ZipFile(work + "/zip64.zip", "w") as archive:
    with archive.open(zipfile.ZipInfo("Manifest.xml"), "w", force_zip64=True) as entry:
        entry.write(doc)
EOF
for archive in stored deflated duplicate empty zip64; do
  seed ZELLightXmlInputKelvoArchive_fuzz "$archive.zip" '\3' "$work/$archive.zip"
done

# Base64 texts, and the pixel data of the sample's image inside its document.
text ZELCodePage_fuzz empty ''
text ZELCodePage_fuzz padded-1 'QQ=='
text ZELCodePage_fuzz padded-2 'QUI='
text ZELCodePage_fuzz unpadded 'QUJD'
text ZELCodePage_fuzz spaced ' QU\tJD\r\nRA== '
text ZELCodePage_fuzz alphabet 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'
text ZELCodePage_fuzz garbage 'QU!D'
text ZELCodePage_fuzz bytes '\0\1\2\377\376\375'

# Number texts and value lists.
i=0
for number in '1 2 3' '  12.5 7' '3 -1 7 ' '1 x 3 ' '-0 1e308 4.9e-324' '0x1.8p1 inf -nan' \
              '2147483647 -2147483648 2147483648' '1e 1e+ .5 5.' '\t5 \v6\n7' \
              '0.1000000000000000055511151231257827 0.3333333333 1e-320' 'nan(abc) infinity -INF' \
              '+.5e-3 00012 -0x 0x'; do
  text ZELKelvoValueList_fuzz "numbers-$i" "$number"
  i=$((i + 1))
done
