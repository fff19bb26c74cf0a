#!/usr/bin/env python3
"""Generates text/uni_cp_data.cpp: the table code pages of text/uni_cnvt.cpp.

The Windows code pages come from Python's codecs (the published mappings of
code pages 437, 874, 932, 936, 949, 950, 1250-1254, 1256 and 1257); the map
labels' private 8-bit set 65000 is described by MAP_LABEL_SET below.

Per page:
  - first code: codes below it are the same value in UTF-16 (0x80 for the
    single-byte pages, 0x81 for the double-byte ones, 0 for 65000);
  - direct: the UTF-16 value of each single-byte code from the first code on
    (0xFFFF = no character);
  - double-byte pages: the lead-byte flags, and per lead byte the range of
    trail bytes with a character and where its values start in one array of
    UTF-16 values (0xFFFF = no character); a double-byte code is
    lead * 256 + trail;
  - double-byte pages, for writing: a two-level index by UTF-16 value, blocks
    of 64 values, block 0 shared by every empty block; each entry is the code
    (0 = none). A character with several codes gets the codec's encoding.
Single-byte pages are written by searching their direct table.

Usage: python3 tools/gen_code_pages.py > text/uni_cp_data.cpp
"""
import sys

# Order of UNI_code_page_table.
PAGES = [437, 874, 932, 936, 949, 950, 1250, 1251, 1253, 1254, 1256, 1257, 65000, 1252]
CODEC = {936: "gbk"}
# Lead bytes of the double-byte pages as Windows defines them.
LEAD_BYTES = {
    932: list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)),
    936: list(range(0x81, 0xFF)),
    949: list(range(0x81, 0xFF)),
    950: list(range(0x81, 0xFF)),
}
# Code page 65000: (first code, last code, first UTF-16 value).
MAP_LABEL_SET = [
    (0x10, 0x10, 0x00A0),
    (0x20, 0x23, 0x20), (0x25, 0x2F, 0x25), (0x3A, 0x3B, 0x3A), (0x3F, 0x3F, 0x3F),
    (0x41, 0x5A, 0x41), (0x5F, 0x5F, 0x5F), (0x7F, 0x7F, 0x7F),
    (0x30, 0x39, 0xE100),
    (0x80, 0x97, 0xE000),
    (0x9A, 0xA0, 0xE01A),
    (0xA2, 0xB8, 0xE022),
    (0xBC, 0xBD, 0xE03C),
]
NONE = 0xFFFF
BLOCK = 64


def decode_one(codec, raw):
    """The single BMP character raw decodes to, or None."""
    try:
        s = raw.decode(codec)
    except UnicodeDecodeError:
        return None
    if len(s) != 1 or ord(s) > 0xFFFE:
        return None
    return ord(s)


def single_byte_page(cp):
    if cp == 65000:
        table = [NONE] * 256
        for lo, hi, u in MAP_LABEL_SET:
            for code in range(lo, hi + 1):
                table[code] = u + code - lo
        return {"first": 0, "direct": table}
    codec = CODEC.get(cp, "cp%d" % cp)
    for b in range(0x80):
        assert decode_one(codec, bytes([b])) == b, (cp, b)
    direct = [decode_one(codec, bytes([b])) for b in range(0x80, 0x100)]
    return {"first": 0x80, "direct": [NONE if u is None else u for u in direct]}


def double_byte_page(cp):
    codec = CODEC.get(cp, "cp%d" % cp)
    first = 0x81
    for b in range(first):
        u = decode_one(codec, bytes([b]))
        assert u is None or u == b, (cp, b)
    leads = set(LEAD_BYTES[cp])
    direct = []
    for b in range(first, 0x100):
        u = None if b in leads else decode_one(codec, bytes([b]))
        direct.append(NONE if u is None else u)
    lo, hi, base, values = [1] * 256, [0] * 256, [0] * 256, []
    for lead in range(256):
        if lead not in leads:
            continue
        row = {t: decode_one(codec, bytes([lead, t])) for t in range(0x01, 0x100)}
        trails = [t for t, u in row.items() if u is not None]
        if not trails:
            continue
        lo[lead], hi[lead], base[lead] = trails[0], trails[-1], len(values)
        for t in range(trails[0], trails[-1] + 1):
            values.append(NONE if row[t] is None else row[t])
    assert len(values) < 0x10000

    # Writing: every character with a code gets the codec's own encoding of it.
    codes = {}
    for i, u in enumerate(direct):
        if u != NONE:
            codes.setdefault(u, []).append(first + i)
    for lead in range(256):
        for t in range(lo[lead], hi[lead] + 1):
            u = values[base[lead] + t - lo[lead]]
            if u != NONE:
                codes.setdefault(u, []).append(lead * 256 + t)
    chosen = {}
    for u, cands in codes.items():
        try:
            raw = chr(u).encode(codec)
            enc = raw[0] if len(raw) == 1 else raw[0] * 256 + raw[1]
        except UnicodeEncodeError:
            enc = None
        chosen[u] = enc if enc in cands else min(cands)
    index = [0] * (0x10000 // BLOCK)
    blocks = [0] * BLOCK  # block 0: empty
    for blk in range(0x10000 // BLOCK):
        row = [chosen.get(blk * BLOCK + i, 0) for i in range(BLOCK)]
        if any(row):
            index[blk] = len(blocks) // BLOCK
            blocks.extend(row)
    assert len(blocks) // BLOCK < 0x10000
    return {"first": first, "direct": direct, "leads": sorted(leads), "lo": lo, "hi": hi,
            "base": base, "values": values, "index": index, "blocks": blocks,
            "pairs": len(chosen)}


def emit_array(out, ctype, name, values, per_line=20):
    out.write("static const %s %s[%d] = {\n" % (ctype, name, len(values)))
    for i in range(0, len(values), per_line):
        out.write(",".join(str(v) for v in values[i:i + per_line]) + ",\n")
    out.write("};\n")


def main():
    out = sys.stdout
    out.write("// Generated by tools/gen_code_pages.py from the published code-page mappings\n"
              "// and the map-label character set; do not edit.\n"
              "// The table code pages that text/uni_cnvt.cpp reads and writes.\n"
              '#include "text/uni_cnvt.h"\n\n')
    records = []
    for cp in PAGES:
        p = double_byte_page(cp) if cp in LEAD_BYTES else single_byte_page(cp)
        emit_array(out, "uint16_t", "cp%d_direct" % cp, p["direct"])
        rec = {"cp": cp, "first": p["first"], "count": len(p["direct"]),
               "direct": "cp%d_direct" % cp}
        if "leads" in p:
            flags = [1 if b in p["leads"] else 0 for b in range(256)]
            emit_array(out, "uint8_t", "cp%d_lead" % cp, flags, 32)
            emit_array(out, "uint8_t", "cp%d_lo" % cp, p["lo"], 32)
            emit_array(out, "uint8_t", "cp%d_hi" % cp, p["hi"], 32)
            emit_array(out, "uint16_t", "cp%d_base" % cp, p["base"], 16)
            emit_array(out, "uint16_t", "cp%d_map" % cp, p["values"])
            emit_array(out, "uint16_t", "cp%d_rev_index" % cp, p["index"], 32)
            emit_array(out, "uint16_t", "cp%d_rev_code" % cp, p["blocks"])
            rec.update(lead="cp%d_lead" % cp, lo="cp%d_lo" % cp, hi="cp%d_hi" % cp,
                       base="cp%d_base" % cp, map="cp%d_map" % cp,
                       rev_index="cp%d_rev_index" % cp, rev_code="cp%d_rev_code" % cp)
            sys.stderr.write("code page %d: %d characters with a double- or high single-byte code\n"
                             % (cp, p["pairs"]))
        out.write("\n")
        records.append(rec)
    out.write("const UNI_code_page UNI_code_page_table[UNI_CODE_PAGE_COUNT] = {\n")
    for r in records:
        fields = [str(r["cp"]), r["direct"], "0x%02X" % r["first"], str(r["count"])]
        for key in ("lead", "lo", "hi", "base", "map", "rev_index", "rev_code"):
            fields.append(r.get(key, "nullptr"))
        out.write("    {%s},\n" % ", ".join(fields))
    out.write("};\n")


if __name__ == "__main__":
    main()
