#!/usr/bin/env python3
"""The binary files of the end-to-end scenarios, made and read byte by byte.

tests/e2e/run-scenarios calls one subcommand per file it makes or looks into:

  stamm IN OUT VERSION       IN's master record with VERSION, its unused tail patterned
  version IN OUT VERSION     IN's master record with another VERSION
  club IN OUT NAME           IN's master record with another club name
  ponds OUT CODE...          pond records with these byte 0, the rest patterned
  codes IN OUT CODE...       IN's pond records with other byte 0 (as many as IN has)
  records OUT LENGTH COUNT   COUNT records of LENGTH bytes, each patterned its own way
  stamm-version FILE         prints the version that a master record states
  pond-codes FILE            prints byte 0 of every pond record
  flip-byte FILE OFFSET      one bit of the byte at OFFSET changed, in place
  catalog-count FILE COUNT   the medium catalog's number of entries in use, in place
  catalog-name FILE "K NAME" the name of catalog entry K (code page 1252), in place
  forwarders DLL TARGET      the module definition (.def) of a DLL whose every export, by
                             name or by ordinal alone, forwards to DLL's own at TARGET
  bundle-file BUNDLE NAME OUT  the file NAME that the bundle carries, unpacked into OUT

A file that does not fit ends the command with a message and exit code 1.
"""
import argparse
import lzma
import struct
import sys
import zlib
from pathlib import Path

STAMM = 11770  # a master record
TEICH = 7969  # one pond record
VERSION = 109  # the master record's version: a length byte and 3 characters
CLUB = 0  # the master record's club name: a length byte and 40 characters
CATALOG_ENTRY = 1 + 60 + 2  # length byte, name, block count
CATALOG = 1 + 30 * CATALOG_ENTRY  # the count of entries in use, then 30 entries


def fail(text):
    sys.exit(f"fixtures.py: {text}")


def short(text, capacity):  # length byte, the characters, zeros up to the capacity
    data = text.encode("cp1252")
    if len(data) > capacity:
        fail(f"'{text}' is longer than {capacity}")
    return bytes([len(data)]) + data.ljust(capacity, b"\0")


def code(word):
    value = int(word)
    if not 0 <= value <= 255:
        raise argparse.ArgumentTypeError("codes are numbers from 0 to 255")
    return value


def master_record(path):
    data = bytearray(Path(path).read_bytes())
    if len(data) != STAMM:
        fail(f"{path} is no master record of {STAMM} bytes")
    return data


def stamm(args):
    data = master_record(args.source)
    data[VERSION : VERSION + 4] = short(args.version, 3)
    # The setup reads no further than the version: a pattern behind it shows any byte that
    # a conversion touches where it should not.
    for j in range(2000, STAMM):
        data[j] = (j * 7 + 3) % 256
    Path(args.out).write_bytes(data)


def version(args):
    data = master_record(args.source)
    data[VERSION : VERSION + 4] = short(args.version, 3)
    Path(args.out).write_bytes(data)


def club(args):
    data = master_record(args.source)
    data[CLUB : CLUB + 41] = short(args.name, 40)
    Path(args.out).write_bytes(data)


def ponds(args):
    data = bytearray()
    for r, value in enumerate(args.codes):
        data += bytes([value]) + bytes((j * 13 + r * 101) % 256 for j in range(1, TEICH))
    Path(args.out).write_bytes(data)


def codes(args):
    data = bytearray(Path(args.source).read_bytes())
    if len(data) != len(args.codes) * TEICH:
        fail(f"{args.source} does not hold {len(args.codes)} pond records")
    for r, value in enumerate(args.codes):
        data[r * TEICH] = value
    Path(args.out).write_bytes(data)


def records(args):
    # Record r is the pattern from its (r mod 256)-th byte on: a few slices of one string,
    # so that tens of megabytes take no time to make.
    pattern = bytes((j * 13 + 7) % 256 for j in range(args.length + 256))
    with open(args.out, "wb") as out:
        for r in range(args.count):
            out.write(pattern[r % 256 : r % 256 + args.length])


def stamm_version(args):
    data = Path(args.file).read_bytes()
    print(data[VERSION + 1 : VERSION + 1 + data[VERSION]].decode("cp1252"))


def pond_codes(args):
    print(*Path(args.file).read_bytes()[::TEICH])


def flip_byte(args):
    data = bytearray(Path(args.file).read_bytes())
    if args.offset >= len(data):
        fail(f"{args.file} has only {len(data)} bytes")
    data[args.offset] ^= 0x20
    Path(args.file).write_bytes(data)


def catalog(path):
    data = bytearray(Path(path).read_bytes())
    if len(data) < CATALOG:
        fail(f"no catalog of {CATALOG} bytes")
    return data


def catalog_count(args):
    data = catalog(args.file)
    data[0] = args.count
    Path(args.file).write_bytes(data)


def catalog_name(args):
    # The value as the scenario line has it: the entry's number, a blank, the name.
    data = catalog(args.file)
    number, name = args.value.split(" ", 1)
    k, raw = int(number), name.encode("cp1252")
    if not 1 <= k <= 30 or len(raw) > 60:
        fail("entry 1 to 30, a name of at most 60 characters")
    at = 1 + CATALOG_ENTRY * (k - 1)
    data[at : at + 61] = bytes([len(raw)]) + raw.ljust(60, b"\0")
    Path(args.file).write_bytes(data)


def exports(path):
    """The (ordinal, name or None) of every export of a PE file, from its export directory."""
    data = Path(path).read_bytes()
    if data[:2] != b"MZ":
        fail(f"{path} is no Windows program")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe : pe + 4] != b"PE\0\0":
        fail(f"{path} has no PE header")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    pe32_plus = struct.unpack_from("<H", data, optional)[0] == 0x20B
    export_rva = struct.unpack_from("<I", data, optional + (112 if pe32_plus else 96))[0]
    table = optional + optional_size
    places = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(sections)]

    def at(rva):  # the file offset of an address of the image
        for size, address, raw_size, raw in places:
            if address <= rva < address + max(size, raw_size):
                return rva - address + raw
        fail(f"{path}: address {rva:#x} lies in no section")

    directory = at(export_rva)
    base, functions, names, function_table, name_table, ordinal_table = struct.unpack_from(
        "<6I", data, directory + 16
    )
    named = {}
    for i in range(names):
        start = at(struct.unpack_from("<I", data, at(name_table) + 4 * i)[0])
        index = struct.unpack_from("<H", data, at(ordinal_table) + 2 * i)[0]
        named[index] = data[start : data.index(b"\0", start)].decode("ascii")
    for i in range(functions):
        if struct.unpack_from("<I", data, at(function_table) + 4 * i)[0] != 0:
            yield base + i, named.get(i)


def forwarders(args):
    print("EXPORTS")
    for ordinal, name in exports(args.dll):
        if name:
            print(f'  {name} = "{args.target}.{name}" @{ordinal}')
        else:
            print(f'  by_ordinal_{ordinal} = "{args.target}.#{ordinal}" @{ordinal} NONAME')


def lzma_file(stream, x86):
    # 5 bytes of properties (lc, lp and pb in one byte, the dictionary's size), then the
    # data up to its end mark; the x86 filter is the standard one of the .xz tools.
    properties, size = stream[0], struct.unpack_from("<I", stream, 1)[0]
    lzma1 = {"id": lzma.FILTER_LZMA1, "dict_size": size, "lc": properties % 9,
             "lp": properties // 9 % 5, "pb": properties // 45}
    filters = ([{"id": lzma.FILTER_X86}] if x86 else []) + [lzma1]
    decoder = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=filters)
    out = decoder.decompress(stream[5:])
    if not decoder.eof or decoder.unused_data:
        fail("an LZMA stream that does not end with its end mark")
    return out


def bundle_file(args):
    # The layout of docs/formats/bundle.md: the trailer before the signature's padding, the
    # directory it finds (version 2, or 1 without the kinds), the entry of that name and its
    # stream: zlib (kind 0), LZMA (1) or LZMA behind the x86 filter (2).
    data = Path(args.bundle).read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    security = pe + 24 + (144 if magic == 0x20B else 128)
    table, table_size = struct.unpack_from("<II", data, security)
    end = table if table_size else len(data)
    for padding in range(8):
        at = end - padding - 32
        if data[at : at + 8] == b"WXBUNDLE" and not any(data[at + 32 : end]):
            break
    else:
        fail(f"{args.bundle}: no bundle trailer")
    payload, length = struct.unpack_from("<QQ", data, at + 8)
    directory = data[at - length : at]
    version = directory[7]
    count, offset = struct.unpack_from("<I", directory, 8)[0], 12
    for _ in range(count):
        n = directory[offset]
        name = directory[offset + 1 : offset + 1 + n].decode("cp1252")
        fields = offset + 1 + n
        kind = directory[fields] if version == 2 else 0
        fields += 1 if version == 2 else 0
        stream, packed, unpacked = struct.unpack_from("<QQQ", directory, fields)
        if name == args.name:
            start = payload + stream
            packed_bytes = data[start : start + packed]
            if kind == 0:
                out = zlib.decompress(packed_bytes)
            elif kind in (1, 2):
                out = lzma_file(packed_bytes, kind == 2)
            else:
                fail(f"{args.bundle}: {name} is a stream of the unknown kind {kind}")
            if len(out) != unpacked:
                fail(f"{args.bundle}: {name} unpacks to {len(out)} bytes, not {unpacked}")
            Path(args.out).write_bytes(out)
            return
        offset = fields + 8 * 3 + 16
    fail(f"{args.bundle} carries no {args.name}")


def main():
    parser = argparse.ArgumentParser(description="the binary files of the scenarios")
    commands = parser.add_subparsers(dest="command", required=True)

    def command(name, run, *arguments):
        sub = commands.add_parser(name)
        for argument, options in arguments:
            sub.add_argument(argument, **options)
        sub.set_defaults(run=run)

    plain, codes_ = {}, {"type": code, "nargs": "+"}
    command("stamm", stamm, ("source", plain), ("out", plain), ("version", plain))
    command("version", version, ("source", plain), ("out", plain), ("version", plain))
    command("club", club, ("source", plain), ("out", plain), ("name", plain))
    command("ponds", ponds, ("out", plain), ("codes", codes_))
    command("codes", codes, ("source", plain), ("out", plain), ("codes", codes_))
    number = {"type": int}
    command("records", records, ("out", plain), ("length", number), ("count", number))
    command("stamm-version", stamm_version, ("file", plain))
    command("pond-codes", pond_codes, ("file", plain))
    command("flip-byte", flip_byte, ("file", plain), ("offset", {"type": int}))
    command("catalog-count", catalog_count, ("file", plain), ("count", {"type": int}))
    command("catalog-name", catalog_name, ("file", plain), ("value", plain))
    command("forwarders", forwarders, ("dll", plain), ("target", plain))
    command("bundle-file", bundle_file, ("bundle", plain), ("name", plain), ("out", plain))
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
