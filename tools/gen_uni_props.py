#!/usr/bin/env python3
"""Generates text/uni_props_data.cpp: the three-stage character property
tables of the Basic Multilingual Plane (general category, bidirectional class,
simple case mappings) that text/uni_props.cpp reads.

The tables hold the properties as of Unicode 4.0.0:
  - assigned characters and case mappings come from the Unicode Character
    Database of Debian's `unicode-data` package (/usr/share/unicode), limited
    by DerivedAge.txt to the characters assigned by version 4.0; a case
    mapping whose other side came later is dropped;
  - the general category and bidirectional class of characters that already
    existed in Unicode 3.2 are taken from Python's frozen 3.2.0 database
    (unicodedata.ucd_3_2_0), which predates the reclassifications of 4.0.1
    and later ('+' and '-' ET, '/' ES, U+200B a space separator); the few
    4.0.0 changes to those characters are in FIXES_4_0 below;
  - characters added in 4.0 take the current database's values.

Record layout (32 bits): bits 0-4 category, bit 16 has an upper-case
mapping, bit 17 has a lower-case mapping, bits 18-26 signed case delta
(lower = c + delta, upper = c - delta; -1 escapes to the special cases in
uni_props.cpp), bits 27-30 bidirectional class 0-14 (15 escapes).

Usage: python3 tools/gen_uni_props.py [UCD folder] > text/uni_props_data.cpp
"""
import os
import sys
import unicodedata

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
OLD = unicodedata.ucd_3_2_0

CATEGORIES = {
    "Cn": 0, "Lu": 1, "Ll": 2, "Lt": 3, "Lm": 4, "Lo": 5, "Mn": 6, "Me": 7, "Mc": 8,
    "Nd": 9, "Nl": 10, "No": 11, "Zs": 12, "Zl": 13, "Zp": 14, "Cc": 15, "Cf": 16,
    "Co": 18, "Cs": 19, "Pd": 20, "Ps": 21, "Pe": 22, "Pc": 23, "Po": 24, "Sm": 25,
    "Sc": 26, "Sk": 27, "So": 28, "Pi": 29, "Pf": 30,
}
BIDI = {
    "L": 0, "R": 1, "AL": 2, "EN": 3, "ES": 4, "ET": 5, "AN": 6, "CS": 7, "NSM": 8,
    "BN": 9, "B": 10, "S": 11, "WS": 12, "ON": 13, "LRE": 14, "LRO": 15, "RLE": 16,
    "RLO": 17, "PDF": 18,
}
BIDI_NONE = 19

# Category and bidi class changes that Unicode 4.0.0 made to characters of 3.2.
FIXES_4_0 = {
    0x180E: ("Zs", "WS"),   # MONGOLIAN VOWEL SEPARATOR became a space separator
    0x00AD: ("Cf", "BN"),   # SOFT HYPHEN became a format character
}

# The special cases that uni_props.cpp answers for the escape delta -1.
LOWER_SPECIAL = {0x0130: -199, 0x2126: -7517, 0x212A: -8383, 0x212B: -8262}
for base in (0x1F88, 0x1F98, 0x1FA8):
    for c in range(base, base + 8):
        LOWER_SPECIAL[c] = -8
for c in (0x1FBC, 0x1FCC, 0x1FFC):
    LOWER_SPECIAL[c] = -9
UPPER_SPECIAL = {0x00B5: 743, 0x017F: -300, 0x1FBE: -7205}
for base in (0x1F80, 0x1F90, 0x1FA0):
    for c in range(base, base + 8):
        UPPER_SPECIAL[c] = 8
for c in (0x1FB3, 0x1FC3, 0x1FF3):
    UPPER_SPECIAL[c] = 9


def read_ages():
    """Version string of every assigned BMP code point."""
    ages = {}
    with open(os.path.join(UCD, "DerivedAge.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            rng, age = [x.strip() for x in line.split(";")]
            lo, _, hi = rng.partition("..")
            lo = int(lo, 16)
            hi = int(hi, 16) if hi else lo
            for c in range(lo, min(hi, 0xFFFF) + 1):
                ages[c] = tuple(int(x) for x in age.split("."))
    return ages


def read_unicode_data():
    """(category, bidi, upper, lower) of every BMP code point listed, with the
    First/Last ranges expanded."""
    data = {}
    first = None
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            c = int(fields[0], 16)
            if c > 0xFFFF:
                break
            rec = (fields[2], fields[4],
                   int(fields[12], 16) if fields[12] else None,
                   int(fields[13], 16) if fields[13] else None)
            if fields[1].endswith(", First>"):
                first = c
                continue
            if fields[1].endswith(", Last>"):
                for x in range(first, c + 1):
                    data[x] = rec
                continue
            data[c] = rec
    return data


def build_records():
    ages = read_ages()
    data = read_unicode_data()

    def in_4_0(c):
        return c in ages and ages[c] <= (4, 0)

    records = []
    wanted_lower, wanted_upper = {}, {}
    for c in range(0x10000):
        if not in_4_0(c) or c not in data:
            records.append((0, BIDI_NONE, None, None))
            continue
        cat, bidi, upper, lower = data[c]
        if ages[c] <= (3, 2) and not (0xD800 <= c <= 0xDFFF):
            cat = OLD.category(chr(c))
            bidi = OLD.bidirectional(chr(c)) or bidi
        if c in FIXES_4_0:
            cat, bidi = FIXES_4_0[c]
        if upper is not None and not in_4_0(upper):
            upper = None
        if lower is not None and not in_4_0(lower):
            lower = None
        records.append((CATEGORIES[cat], BIDI[bidi], upper, lower))
        if upper is not None:
            wanted_upper[c] = upper
        if lower is not None:
            wanted_lower[c] = lower
    return records, wanted_lower, wanted_upper


def encode(c, rec):
    cat, bidi, upper, lower = rec
    word = cat
    if upper is not None:
        word |= 1 << 16
    if lower is not None:
        word |= 1 << 17
    deltas = set()
    if lower is not None:
        deltas.add(lower - c)
    if upper is not None:
        deltas.add(c - upper)
    delta = 0
    if deltas:
        delta = deltas.pop() if len(deltas) == 1 else -1
        if not -256 <= delta <= 255:
            delta = -1
    word |= (delta & 0x1FF) << 18
    word |= (bidi if bidi <= 14 else 15) << 27
    return word


def decode_lower(c, word):
    """The lower-case mapping the runtime computes from a record."""
    if not word & (1 << 17):
        return c
    delta = (word >> 18) & 0x1FF
    delta = delta - 512 if delta & 0x100 else delta
    if delta == -1:
        delta = LOWER_SPECIAL.get(c, 0)
    r = c + delta
    return c if (delta < 0 and r == 0) or not 0 <= r <= 0xFFFF else r


def decode_upper(c, word):
    if not word & (1 << 16):
        return c
    delta = (word >> 18) & 0x1FF
    delta = delta - 512 if delta & 0x100 else delta
    delta = UPPER_SPECIAL.get(c, 0) if delta == -1 else -delta
    r = c + delta
    return c if (delta < 0 and r == 0) or not 0 <= r <= 0xFFFF else r


def main():
    records, wanted_lower, wanted_upper = build_records()
    words = [encode(c, rec) for c, rec in enumerate(records)]

    # Every mapping must come out of the runtime rules unchanged.
    bad = [c for c in range(0x10000)
           if decode_lower(c, words[c]) != wanted_lower.get(c, c)
           or decode_upper(c, words[c]) != wanted_upper.get(c, c)]
    if bad:
        sys.exit("case mappings the tables cannot express: " +
                 " ".join("U+%04X" % c for c in bad))

    # Stage 3: distinct pairs of records; stage 2: distinct blocks of 16 pair
    # indices; stage 1: one block index per 32 characters.
    pair_index, stage3 = {}, []
    block_index, stage2 = {}, []
    stage1 = []
    for blk in range(2048):
        pairs = []
        for p in range(16):
            c = blk * 32 + p * 2
            pair = (words[c], words[c + 1])
            if pair not in pair_index:
                pair_index[pair] = len(stage3)
                stage3.extend(pair)
            pairs.append(pair_index[pair])
        pairs = tuple(pairs)
        if pairs not in block_index:
            block_index[pairs] = len(stage2)
            stage2.extend(pairs)
        stage1.append(block_index[pairs])
    assert len(stage2) <= 0xFFFF and len(stage3) <= 0xFFFF

    out = sys.stdout
    out.write("// Generated by tools/gen_uni_props.py from the Unicode Character Database\n"
              "// (Unicode 4.0.0 properties of the BMP); do not edit.\n"
              "// Character property tables read by text/uni_props.cpp:\n"
              "//   record = stage3[stage2[stage1[c >> 5] | ((c >> 1) & 15)] | (c & 1)].\n"
              "#include <cstdint>\n\n")

    def emit(ctype, name, values, per_line, fmt):
        out.write("extern const %s %s[%d];\n" % (ctype, name, len(values)))
        out.write("const %s %s[%d] = {\n" % (ctype, name, len(values)))
        for i in range(0, len(values), per_line):
            out.write("  " + ",".join(fmt % v for v in values[i:i + per_line]) + ",\n")
        out.write("};\n\n")

    emit("uint16_t", "UNI_props_stage1", stage1, 16, "%d")
    emit("uint16_t", "UNI_props_stage2", stage2, 16, "%d")
    emit("uint32_t", "UNI_props_stage3", stage3, 8, "0x%08X")


if __name__ == "__main__":
    main()
