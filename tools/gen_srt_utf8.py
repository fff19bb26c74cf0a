#!/usr/bin/env python3
"""Generates map/files/mdb_srt_utf8_data.cpp: the complete "KELVOR SRT" image
of the built-in "UTF8 Sort" (id 19, version 2, code page 65001), which the
sort-order module reads for UTF-8 map texts and, one 16-bit unit per
character, for the wide texts of the user interface.

Source: the Default Unicode Collation Element Table (allkeys.txt) and
UnicodeData.txt of Debian's `unicode-data` package (/usr/share/unicode).

Image layout (little-endian):
  header (37 bytes): length, "KELVOR SRT", format 1, descriptor table 1
  (one 16-byte entry: name position, name length, descriptor position,
  data length) and an empty table 2; the name; the 92-byte descriptor with
  sort flags 0x6302 (three levels of 16, 10 and 6 bits), then
    T1  255 records of 5 bytes for code points 1..255,
    T2  expansion elements of 4 bytes,
    T4  the page index of pages 1..0xE01 (4-byte block offsets into T5,
        0xFFFFFFFF for a page without records),
    T5  256 records of 5 bytes for each covered page.
A record is a flags byte (bits 0-1: 1 letter, 2 decimal digit; bits 4-6:
elements - 1) and one element; an element packs level 0 in bits 0-15,
level 1 in bits 16-25 and level 2 in bits 26-31. With more than one element
the level-0 field holds the 1-based T2 index of the first.

Weights from the table's collation elements:
  - level 0: the table's primaries in their order, renumbered densely:
    primaries up to SPACE keep their value (SPACE 0x0209), those between
    SPACE and DIGIT ZERO follow from 0x020A, and from DIGIT ZERO on they run
    densely from 0x0F62 (so "a" is 0x0F6C);
  - a primary element followed by elements that carry only a secondary
    (combining marks) becomes one element: the marks' secondaries choose its
    level-1 weight: one mark with secondary s gives s + 0x10 (grave accent:
    0x35), longer mark runs get dense values above 0x130 in the order of
    their secondary sequences;
  - other level-1 weights: 0x20 stays, s above it becomes s + 0x10;
  - level 2: the tertiary weight; variable elements (the table's '*': space,
    punctuation, symbols) take it lowered by one (SPACE: 1);
  - expansions longer than 8 elements keep their first 8;
  - multi-character entries (contractions) are not used: this character
    mode has none;
  - a code point of a covered page that the table does not list (not
    assigned) gets the two elements of an unassigned code point:
    0xFBC0 + (cp >> 15) and (cp & 0x7FFF) | 0x8000, level 1 0x20, level 2 2;
    the ideographs of the implicit ranges are weighted by the reader itself
    and have empty records.
Covered pages: every page from 1 to 0xFF that the table lists characters
of except the Braille patterns (0x28, 256 symbols with primaries of their
own between SPACE and DIGIT ZERO, where the renumbering has no room for
them), the supplementary letter pages 0x100 and 0x102-0x104, the
mathematical letter pages 0x1D4-0x1D7, the enclosed alphanumerics 0x1F1 and
the tag and variation-selector pages 0xE00-0xE01: 82 pages, 20,992 records.
Code points of pages without records (Braille, Hangul syllables, private
use, ...) are weighted by the reader as unassigned code points.

Usage: python3 tools/gen_srt_utf8.py [UCD folder] > map/files/mdb_srt_utf8_data.cpp
"""
import os
import re
import struct
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"

SORT_ID = 19
SORT_VERSION = 2
CODE_PAGE = 65001
IMAGE_FLAGS = 0x6302
NAME = b"UTF8 Sort"
FIRST_PAGE, LAST_PAGE = 1, 0xE01
EXTRA_PAGES = [0x100, 0x102, 0x103, 0x104, 0x1D4, 0x1D5, 0x1D6, 0x1D7, 0x1F1, 0xE00, 0xE01]
SPACE_PRIMARY = 0x0209
ZERO_PRIMARY_NEW = 0x0F62
IMPLICIT = [(0x4E00, 0x9FBB), (0x3400, 0x4DBF), (0x20000, 0x2A6D6)]
MAX_ELEMENTS = 8
BRAILLE_PAGE = 0x28


def load_ducet():
    table = {}
    pattern = re.compile(r"\[([.*])([0-9A-F]+)\.([0-9A-F]+)\.([0-9A-F]+)\]")
    with open(os.path.join(UCD, "allkeys.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line or line.startswith("@"):
                continue
            cps, rest = line.split(";", 1)
            cps = cps.split()
            if len(cps) != 1:
                continue  # contractions: none in this character mode
            elements = [(v == "*", int(p, 16), int(s, 16), int(t, 16)) for v, p, s, t in pattern.findall(rest)]
            table[int(cps[0], 16)] = elements
    return table


def load_categories():
    cats = {}
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="ascii") as f:
        first = None
        for line in f:
            fields = line.split(";")
            code = int(fields[0], 16)
            if fields[1].endswith(", First>"):
                first = code
                continue
            if fields[1].endswith(", Last>"):
                for c in range(first, code + 1):
                    cats[c] = fields[2]
                continue
            cats[code] = fields[2]
    return cats


def is_implicit(cp):
    return any(a <= cp <= b for a, b in IMPLICIT)


def merge_marks(elements):
    """[(variable, p, s, t, marks)]: secondary-only elements folded into the
    primary element before them."""
    out = []
    for v, p, s, t in elements:
        if p == 0 and s != 0 and out and out[-1][1] != 0:
            out[-1][4].append(s)
        else:
            out.append((v, p, s, t, []))
    return out[:MAX_ELEMENTS]


def main():
    ducet = load_ducet()
    cats = load_categories()
    listed = {p for p in range(FIRST_PAGE, 0x100) if any((p << 8 | i) in ducet for i in range(256))}
    pages = sorted((listed - {BRAILLE_PAGE}) | set(EXTRA_PAGES))
    assert len(pages) == 82, len(pages)
    covered = list(range(1, 256)) + [p << 8 | i for p in pages for i in range(256)]

    merged = {cp: merge_marks(ducet[cp]) for cp in covered if cp in ducet}

    # Level 0: dense renumbering anchored at SPACE and DIGIT ZERO.
    primaries = sorted({e[1] for els in merged.values() for e in els if e[1]})
    zero = ducet[0x30][0][1]
    assert ducet[0x20][0][1] == SPACE_PRIMARY
    pmap = {}
    below = [p for p in primaries if p <= SPACE_PRIMARY]
    middle = [p for p in primaries if SPACE_PRIMARY < p < zero]
    upper = [p for p in primaries if p >= zero]
    for p in below:
        pmap[p] = p
    for i, p in enumerate(middle):
        pmap[p] = SPACE_PRIMARY + 1 + i
    assert SPACE_PRIMARY + 1 + len(middle) <= ZERO_PRIMARY_NEW, len(middle)
    for i, p in enumerate(upper):
        pmap[p] = ZERO_PRIMARY_NEW + i
    assert ZERO_PRIMARY_NEW + len(upper) < 0xFB40

    # Level 1: single values and mark runs.
    def single(s):
        return s if s in (0, 0x20) else s + 0x10

    runs = sorted({(e[2],) + tuple(e[4]) for els in merged.values() for e in els
                   if e[4] and not (e[2] == 0x20 and len(e[4]) == 1)})
    base = max(single(s) for s in range(0x20, 0x121)) + 1
    smap = {r: base + i for i, r in enumerate(runs)}
    assert base + len(runs) <= 0x3FF, len(runs)

    def secondary(e):
        if not e[4]:
            return single(e[2])
        if e[2] == 0x20 and len(e[4]) == 1:
            return single(e[4][0])
        return smap[(e[2],) + tuple(e[4])]

    def tertiary(e):
        return max(e[3] - 1, 1) if e[0] and e[3] else e[3]

    def pack(p, s, t):
        assert p < 0x10000 and s < 0x400 and t < 0x40
        return p | s << 16 | t << 26

    t2 = []
    t2_index = {}

    def expansion(words):
        key = tuple(words)
        if key not in t2_index:
            t2_index[key] = len(t2) + 1
            t2.extend(words)
        return t2_index[key]

    def record(cp):
        cat = cats.get(cp, "Cn")
        cls = 1 if cat.startswith("L") else 2 if cat == "Nd" else 0
        if cp in merged:
            words = [pack(pmap.get(e[1], 0), secondary(e), tertiary(e)) for e in merged[cp]]
        elif is_implicit(cp):
            return bytes(5)
        else:
            words = [pack(0xFBC0 + (cp >> 15), 0x20, 2), pack((cp & 0x7FFF) | 0x8000, 0x20, 2)]
        flags = cls | (len(words) - 1) << 4
        if len(words) == 1:
            return struct.pack("<BI", flags, words[0])
        return struct.pack("<BI", flags, expansion(words))

    t1 = b"".join(record(cp) for cp in range(1, 256))
    t5 = b"".join(record(cp) for cp in covered[255:])
    assert len(t2) < 0x10000
    t2b = b"".join(struct.pack("<I", w) for w in t2)
    t4 = b""
    block = {p: i * 256 * 5 for i, p in enumerate(pages)}
    for p in range(FIRST_PAGE, LAST_PAGE + 1):
        t4 += struct.pack("<I", block.get(p, 0xFFFFFFFF))

    header_len = 37
    entry_pos = header_len
    name_pos = entry_pos + 16
    desc_pos = (name_pos + len(NAME) + 3) & ~3
    desc_len = 92
    t1_off = desc_len
    t2_off = t1_off + len(t1)
    t4_off = t2_off + len(t2b)
    t5_off = t4_off + len(t4)
    data_len = t5_off + len(t5)

    header = bytearray(header_len)
    struct.pack_into("<H10sH", header, 0, header_len, b"KELVOR SRT", 1)
    struct.pack_into("<HIH", header, 0x15, 1, entry_pos, 16)
    struct.pack_into("<HIH", header, 0x1D, 0, 0, 16)
    entry = struct.pack("<IIII", name_pos, len(NAME), desc_pos, data_len)
    desc = struct.pack("<HHHHI" + "I" * 20, desc_len, SORT_ID, SORT_VERSION, CODE_PAGE, IMAGE_FLAGS,
                       t1_off, len(t1), 5, 0,
                       t2_off, len(t2b), 4, 0,
                       0, 0,
                       FIRST_PAGE, LAST_PAGE,
                       t4_off, len(t4), 4, 0,
                       t5_off, len(t5), 5, 0)
    assert len(desc) == desc_len
    image = bytes(header) + entry + NAME + bytes(desc_pos - name_pos - len(NAME)) + desc + t1 + t2b + t4 + t5

    out = sys.stdout
    out.write("// Generated by tools/gen_srt_utf8.py from the Default Unicode Collation\n")
    out.write("// Element Table and the Unicode Character Database; do not edit.\n")
    out.write("// The complete \"KELVOR SRT\" image of the built-in \"UTF8 Sort\": %d bytes,\n" % len(image))
    out.write("// %d expansion elements, %d covered pages.\n" % (len(t2), len(pages)))
    out.write("#include <cstdint>\n\n")
    out.write("extern const char MDB_srt_utf8_image_bytes[];\n")
    out.write("extern const uint32_t MDB_srt_utf8_image_size;\n")
    out.write("const uint32_t MDB_srt_utf8_image_size = %d;\n" % len(image))
    out.write("alignas(4) const char MDB_srt_utf8_image_bytes[%d] =\n" % (len(image) + 1))
    safe = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ")
    for i in range(0, len(image), 40):
        chunk = image[i:i + 40]
        text = "".join(chr(b) if b in safe else "\\%03o" % b for b in chunk)
        out.write('    "%s"\n' % text)
    out.write(";\n")


if __name__ == "__main__":
    main()
