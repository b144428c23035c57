#!/usr/bin/env python3
"""Archives made and read by Python's zipfile, for the archive interoperability tests.

make ARCHIVE OUTDIR
    Writes ARCHIVE with stored and deflated entries, a Zip64 entry, and names with a path and
    non-ASCII characters. OUTDIR receives names.txt (one UTF-8 name per line) and, for the
    entry on line i (from 0), i.bin with the bytes it holds.

inspect ARCHIVE OUTDIR
    Checks every CRC, writes each entry's bytes to OUTDIR/i.bin and prints one line per entry:
    index, name, compression method, compressed size, size, flag bits, and the size of the
    entry's bytes deflated by zlib at levels 0 to 9 (raw deflate, as zip entries hold them).
"""
import os
import sys
import zipfile
import zlib


def document(seed, size):
    """Deterministic text with repeats and non-ASCII characters."""
    words = ["<Reference id=\"", "\" name=\"Pièce ", "\"/>\n", "€", "Ünïcødé", "axis"]
    out, length, state = [], 0, seed
    while length < size:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((words[state % len(words)] + str(state % 997)).encode())
        length += len(out[-1])
    return b"".join(out)[:size]


def make(archive, outdir):
    entries = [
        ("plain.txt", document(1, 120), zipfile.ZIP_STORED, False),
        ("dir/sub/Doc.kelvo", document(2, 40000), zipfile.ZIP_DEFLATED, False),
        ("Pièce/Ünïcødé €.3DRep", document(3, 5000), zipfile.ZIP_DEFLATED, False),
        ("zip64/forced.bin", document(4, 3000), zipfile.ZIP_DEFLATED, True),
    ]
    with zipfile.ZipFile(archive, "w") as zf:
        for name, data, method, zip64 in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 17, 10, 30, 0))
            info.compress_type = method
            with zf.open(info, "w", force_zip64=zip64) as entry:
                entry.write(data)
    with open(os.path.join(outdir, "names.txt"), "w", encoding="utf-8") as names:
        for i, (name, data, _, _) in enumerate(entries):
            names.write(name + "\n")
            with open(os.path.join(outdir, "%d.bin" % i), "wb") as out:
                out.write(data)


def raw_deflate_size(data, level):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -zlib.MAX_WBITS, 8)
    return len(compressor.compress(data) + compressor.flush())


def inspect(archive, outdir):
    with zipfile.ZipFile(archive) as zf:
        bad = zf.testzip()
        if bad is not None:
            print("bad entry", bad)
            return 1
        for i, info in enumerate(zf.infolist()):
            data = zf.read(info)
            with open(os.path.join(outdir, "%d.bin" % i), "wb") as out:
                out.write(data)
            sizes = " ".join(str(raw_deflate_size(data, level)) for level in range(10))
            print("%d\t%s\t%d\t%d\t%d\t%d\t%s" % (i, info.filename, info.compress_type,
                                                  info.compress_size, info.file_size,
                                                  info.flag_bits, sizes))
    return 0


if __name__ == "__main__":
    command, archive, outdir = sys.argv[1:4]
    sys.exit(make(archive, outdir) if command == "make" else inspect(archive, outdir))
