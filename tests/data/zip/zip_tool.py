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

odd OUTDIR
    Writes the archives that other tools read and careless readers refuse or read differently,
    built byte by byte (bytes before and after, an archive in the comment of another, counts,
    local names, disks and offsets that contradict the central directory): one NAME.zip each.

read ARCHIVE
    Prints what Python's zipfile makes of ARCHIVE: "refused" when it cannot open it, else one
    line per entry: its name, then the CRC-32 of its bytes in hex, or "refused".
"""
import os
import struct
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


def local_header(name, data, stored, crc, method):
    return struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, 0, method, 0, 0x21, crc, len(stored),
                       len(data), len(name), 0) + name


def central_record(name, data, stored, crc, method, offset):
    return struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 20, 0, method, 0, 0x21, crc,
                       len(stored), len(data), len(name), 0, 0, 0, 0, 0, offset) + name


def archive(entries, count=None, comment=b"", disk=0, directory_offset=None, directory_size=None,
            local_names=None, zip64_disks=None, local_offset=0):
    """An archive of (name, bytes, deflated) entries, with the records changed as asked.

    local_offset is where the archive says its first local header lies (a part of a split
    archive whose entries lie on an earlier disk has none in its own file)."""
    locals_, central = b"", b""
    for i, (name, data, deflated) in enumerate(entries):
        name = name.encode()
        stored = data
        if deflated:
            compressor = zlib.compressobj(6, zlib.DEFLATED, -zlib.MAX_WBITS)
            stored = compressor.compress(data) + compressor.flush()
        method = 8 if deflated else 0
        crc = zlib.crc32(data)
        local_name = name if local_names is None or local_names[i] is None else local_names[i]
        central += central_record(name, data, stored, crc, method, local_offset + len(locals_))
        locals_ += local_header(local_name, data, stored, crc, method) + stored
    if local_offset:
        locals_ = b""
    count = len(entries) if count is None else count
    offset = len(locals_) if directory_offset is None else directory_offset
    size = len(central) if directory_size is None else directory_size
    tail = b""
    if zip64_disks is not None:
        at = len(locals_) + len(central)
        tail = struct.pack("<4sQHHIIQQQQ", b"PK\x06\x06", 44, 45, 45, 0, 0, count, count,
                           size, offset)
        tail += struct.pack("<4sIQI", b"PK\x06\x07", 0, at, zip64_disks)
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", disk, disk, count, count, size, offset,
                      len(comment))
    return locals_ + central + tail + end + comment


def odd(outdir):
    texts = [("Manifest.xml", b"<Manifest>" + b"<Root/>" * 40 + b"</Manifest>", True),
             ("Product.kelvo", b"<Product id=\"1\"/>\n" * 30, True),
             ("notes.txt", b"stored bytes", False)]
    inner = archive([("inner.txt", b"the archive in the comment", False)])
    cases = {
        "before-and-after": b"#!/bin/sh\nexit 0\n" * 40 + archive(texts, comment=b"note")
                            + b"trailing bytes" * 20,
        "archive-in-comment": archive(texts[:2], comment=inner),
        "undercounted": archive(texts, count=2),
        "local-name-differs": archive(texts, local_names=[None, b"Other.kelvo", None]),
        "local-name-missing": archive(texts, local_names=[None, b"", None]),
        "split-part": archive(texts, disk=1, local_offset=1000),
        "split-zip64": archive(texts, zip64_disks=2),
        "directory-offset-past-end": archive(texts, directory_offset=1 << 30),
        "directory-size-past-end": archive(texts, directory_size=1 << 20),
    }
    for name, data in cases.items():
        with open(os.path.join(outdir, name + ".zip"), "wb") as out:
            out.write(data)
    return 0


def read(path):
    try:
        zf = zipfile.ZipFile(path)
    except (zipfile.BadZipFile, OSError, ValueError, NotImplementedError):
        print("refused")
        return 0
    with zf:
        for info in zf.infolist():
            try:
                print("%s\t%08x" % (info.filename, zlib.crc32(zf.read(info))))
            except (zipfile.BadZipFile, OSError, ValueError, NotImplementedError, EOFError,
                    zlib.error):
                print("%s\trefused" % info.filename)
    return 0


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "odd":
        sys.exit(odd(sys.argv[2]))
    if command == "read":
        sys.exit(read(sys.argv[2]))
    archive_path, outdir = sys.argv[2:4]
    sys.exit(make(archive_path, outdir) if command == "make" else inspect(archive_path, outdir))
