#!/usr/bin/env python3
"""The UI text table: 8,805 text ids, each with a tag and a built-in English
text.

  gen_ui_texts.py scan DOCS_DIR > tools/ui_texts.tsv
      Reads the text list (the Markdown documents in DOCS_DIR that name text
      ids, tags and English texts), keeps every id, tag and English text they
      name, and fills the rest of the table: the position-format names (ids
      1-36, in alphabetical order), the traffic-event sentences (ids 1118-6941,
      four per event code, empty built-in texts), and for every other id a tag
      and a plain English text of its own. Disagreements found while reading
      are printed to stderr.
  gen_ui_texts.py emit tools/ui_texts.tsv > text/txt_builtin_data.cpp
      Writes the tag table and the block of built-in English texts.

The tsv has one line per id: id, tag, English text, and 'named' for the
entries the text list names (else 'filler'); a tab, newline or backslash in
a text is written as \\t, \\n or \\\\.
"""
import collections
import glob
import os
import re
import sys

ID_COUNT = 8805
TRF_EVENT_FIRST, TRF_EVENT_LAST = 1118, 6941
TRF_OTHER_FIRST, TRF_OTHER_LAST = 6942, 7275
TRF_SUP_INFO_LAST = 7230  # supplementary information texts run from 6946 to here
PRODUCT_NAME = "Vek"

TAG = r"TXT_[A-Za-z0-9_]*[A-Za-z0-9]"
NUM = r"(?<![\w.#+-])(\d{1,4})(?![\w.%])"
QSTR = r'"([^"\n]*)"'
# Words that make the number after them something other than a text id.
NOT_IDS = {"box", "code", "row", "rows", "line", "style", "flags", "kind", "bit", "bits", "type",
           "types", "mode", "answer", "page", "item", "command", "icon", "key", "slot", "index",
           "level", "levels", "state", "column", "case", "step", "part", "field", "button"}


def is_tag(t):
    """Tags have a capital or '_STR' after the prefix; functions do not."""
    return bool(re.fullmatch(TAG, t)) and (re.search(r"[A-Z0-9]", t[4:]) or "_STR" in t)


class Collector:
    def __init__(self):
        self.tag_ids = collections.defaultdict(set)
        self.id_tags = collections.defaultdict(set)
        self.texts = collections.defaultdict(set)  # tag or id -> English texts
        self.tags = set()
        self.where = collections.defaultdict(list)

    def add(self, where, tag=None, ident=None, text=None):
        if ident is not None and not 0 <= ident < ID_COUNT:
            return
        if tag:
            self.tags.add(tag)
        if tag and ident is not None:
            self.tag_ids[tag].add(ident)
            self.id_tags[ident].add(tag)
        key = tag if tag else ident
        if text is not None and key is not None:
            self.texts[key].add(text)
        if key is not None:
            self.where[key].append(where)


def split_cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def scan_line(col, where, line, header):
    """Finds the ids, tags and English texts named on one line."""
    # Table rows: a number cell under a 'text id' / 'id' header followed by a
    # tag cell, and an English text in the cell after the tag.
    if line.startswith("|") and header:
        cells = split_cells(line)
        for i, cell in enumerate(cells):
            m = re.fullmatch(r'[`"]?(%s)[`"]?' % TAG, cell)
            if not m or not is_tag(m.group(1)):
                continue
            tag = m.group(1)
            ident = None
            if i > 0 and i - 1 < len(header) and header[i - 1].lower() in ("text id", "id"):
                if re.fullmatch(r"\d{1,4}", cells[i - 1]):
                    ident = int(cells[i - 1])
            text = None
            if i + 1 < len(cells) and i + 1 < len(header) and \
                    re.search(r"english|^text$", header[i + 1].lower()):
                nxt = cells[i + 1]
                mq = re.match(QSTR, nxt)
                if mq and not re.fullmatch(TAG, mq.group(1)):
                    text = mq.group(1)
                elif nxt.lower() == "empty":
                    text = ""
            col.add(where, tag, ident, text)

    # Inline forms around each tag.
    for m in re.finditer(r'([`"]?)(%s)([`"]?)' % TAG, line):
        tag = m.group(2)
        if not is_tag(tag):
            continue
        before, after = line[:m.start()], line[m.end():]
        ident, text = None, None
        pats_before = [
            r'(?:text(?: id)?|id|ids?|UI text)\s+%s\s*[(,]?\s*$' % NUM,   # text 494 (`TAG`
            r'%s\s*\(\s*$' % NUM,                                         # 7587 (`TAG`
            r'\(\s*%s\s*,\s*$' % NUM,                                     # (350, `TAG`
            r'%s\s+%s\s*\(\s*$' % (NUM, QSTR),                           # 7951 "North" (`TAG`
            r'(?:text(?: id)?|id)\s+%s\s*\(\s*%s\s*,\s*$' % (NUM, QSTR),  # id 8382 ("Active Log", `TAG`
            r'%s\s+$' % NUM,                                             # 7231 `TAG` "..."
        ]
        for p in pats_before:
            mb = re.search(p, before)
            if mb and p is not pats_before[0]:
                # A bare number names a text id only when it is one of the
                # ids above the position formats and is not a row, code ...
                word = re.search(r"(\w+)\W*$", before[:mb.start(1)])
                if int(mb.group(1)) < 37 or (word and word.group(1).lower() in NOT_IDS):
                    mb = None
                elif p is pats_before[-1] and not (
                        m.group(1) == "`" and (int(mb.group(1)) >= 1000 or re.match(r"`?\s+" + QSTR, after))):
                    mb = None
            if mb:
                ident = int(mb.group(1))
                if mb.lastindex and mb.lastindex >= 2:
                    text = mb.group(2)
                break
        if ident is None and m.group(1) == '"':
            mb = re.search(r'%s\s+(?:is\s+)?$' % NUM, before)            # 8773 "TAG"
            if mb:
                ident = int(mb.group(1))
        if ident is None:
            ma = re.match(r'\s*\((\d{1,4})\)', after)
            if ma:
                ident = int(ma.group(1))
        if text is None:
            for p in [r'\s*\(\s*' + QSTR + r'\s*\)',          # ("Scheduled:")
                      r'\s*,\s*English\s+' + QSTR,            # , English "..."
                      r'\s*\(\s*English\s+' + QSTR,
                      r'"?,[^;"]*?\(\s*' + QSTR + r' built in\)']:   # ... ("..." built in)
                ma = re.match(p, after)
                if ma:
                    text = ma.group(1)
                    break
        if text is None and m.group(1) != '"':
            ma = re.match(r'\s+' + QSTR, after)               # `TAG` "Recent Finds"
            if ma and not line.startswith("|"):
                text = ma.group(1)
            elif ma and line.startswith("|") and not re.match(r'\s+"[^"]*"\s*\|', after) is None:
                text = ma.group(1)
        if text is None and m.group(1) == '"':
            ma = re.match(r'\s*,\s*' + QSTR, after)            # "TAG", "New Search"
            if ma and not re.fullmatch(TAG, ma.group(1)):
                text = ma.group(1)
            ma = re.match(r'\s+' + QSTR, after)                # "TAG" "Prefrence"
            if ma and not re.fullmatch(TAG, ma.group(1)) and not line.startswith("|"):
                text = ma.group(1)
        if text is None:
            mb = re.search(QSTR + r'\s*\((?:\d{1,4},\s*)?[`"]?$', before)  # "Edit" (`TAG`
            if mb and not re.fullmatch(TAG, mb.group(1)):
                text = mb.group(1)
        if text is None:
            mb = re.search(r'text(?: id)? \d{1,4} `?$', before)
            if mb:
                ma = re.match(r'`?\s+' + QSTR, after)
                if ma:
                    text = ma.group(1)
        col.add(where, tag, ident, text)

    # A column of English texts that names ids: 6946 "...", 6947 "...".
    if line.startswith("|") and header:
        for i, cell in enumerate(split_cells(line)):
            if i < len(header) and "english" in header[i].lower():
                for m in re.finditer(r'(?<![\w.])(\d{4}) ' + QSTR, cell):
                    col.add(where, None, int(m.group(1)), m.group(2))

    # Ids named with an English text but no tag: UI text 8673 "...".
    for m in re.finditer(r'(UI text|text(?: id)?|id)\s+%s(\s*,)?[ (]*(?:English\s+)?%s' % (NUM, QSTR),
                         line):
        text = m.group(4)
        if re.fullmatch(TAG, text) or (m.group(3) and m.group(1) != "text id"):
            continue
        if not re.search(r"[A-Za-z]", text) or text.startswith("<"):
            continue
        col.add(where, None, int(m.group(2)), text)


def scan(docs):
    col = Collector()
    formats = []
    for path in sorted(glob.glob(os.path.join(docs, "*.md"))):
        name = os.path.basename(path)
        header = None
        lines = open(path, encoding="utf-8").read().split("\n")
        for n, line in enumerate(lines):
            if line.startswith("|"):
                if n + 1 < len(lines) and re.match(r"^\|[-| :]+\|?$", lines[n + 1]):
                    header = split_cells(line)
                    continue
                if re.match(r"^\|[-| :]+\|?$", line):
                    continue
            else:
                header = None
            if header == ["row", "id", "module", "name"]:
                mq = re.search(r'\| "(.+?)"(?: \(|\s*\|)', line)
                if mq:
                    formats.append(mq.group(1).replace('""', '"'))
            if "TXT_" in line or re.search(r"\btext", line):
                scan_line(col, "%s:%d" % (name, n + 1), line, header)
    return col, formats


def report_conflicts(col):
    for tag, ids in sorted(col.tag_ids.items()):
        if len(ids) > 1:
            sys.stderr.write("tag %s has ids %s (%s)\n" % (tag, sorted(ids), col.where[tag][:4]))
    for ident, tags in sorted(col.id_tags.items()):
        if len(tags) > 1:
            sys.stderr.write("id %d has tags %s\n" % (ident, sorted(tags)))
    for key, texts in sorted(col.texts.items(), key=str):
        if len(texts) > 1:
            sys.stderr.write("%s has texts %s (%s)\n" % (key, sorted(texts), col.where[key][:4]))



def tag_words(tag):
    """A plain English text made from a tag: TXT_Border_of_Chart_STR -> Border of Chart."""
    core = re.sub(r"^TXT_", "", tag)
    core = re.sub(r"_(STR|Str|TXT)(_[A-Za-z0-9]+)?$", "", core)
    return re.sub(r"\s+", " ", core.replace("_", " ")).strip()


def format_tag(name):
    return "TXT_" + re.sub(r"[^A-Za-z0-9]", "_", name) + "_STR_M"


def unescape(text):
    return text.replace("\\n", "\n").replace("\\t", "\t")


def event_codes(docs):
    """RDS-TMC event codes of the traffic event catalogue, in order."""
    for path in sorted(glob.glob(os.path.join(docs, "*.md"))):
        m = re.search(r"The codes present are: ([0-9, \-]+)", open(path, encoding="utf-8").read())
        if m:
            codes = set()
            for part in m.group(1).split(","):
                part = part.strip()
                if "-" in part:
                    a, b = map(int, part.split("-"))
                    codes.update(range(a, b + 1))
                elif part:
                    codes.add(int(part))
            return sorted(codes)
    sys.exit("no traffic event catalogue found")


def traffic_category_rows(docs):
    """(id, text, tag) of the traffic category texts: a table whose columns
    are headline, away text, ahead text and description, keyed by category."""
    templates = ["TXT_TRF_TRAFFIC_TEXT_AHEAD_%s_STR_M", "TXT_TRF_TRAFFIC_TEXT_AWAY_DIST_%s_STR_M",
                 "TXT_TRF_TRAFFIC_TEXT_AHEAD_DIST_%s_STR_M", "TXT_TRF_DESC_%s_STR_M"]
    rows = []
    for path in sorted(glob.glob(os.path.join(docs, "*.md"))):
        text = open(path, encoding="utf-8").read()
        if not all(t % "CLOSED" in text for t in templates):
            continue
        for line in text.split("\n"):
            cells = split_cells(line) if line.startswith("|") else []
            if len(cells) == 6 and re.fullmatch(r"[A-Z]+", cells[5]):
                for col, tmpl in enumerate(templates, start=1):
                    m = re.fullmatch(r'(\d{4}) "(.*)"', cells[col])
                    if m:
                        rows.append((int(m.group(1)), m.group(2), tmpl % cells[5]))
    return rows


def id_ranges(docs):
    """`TAG_A` to `TAG_B` (ids A-B: "t1", ..., "tn"): tags between are named
    like the first with its word replaced."""
    out = []
    for path in sorted(glob.glob(os.path.join(docs, "*.md"))):
        for line in open(path, encoding="utf-8"):
            for m in re.finditer(r"`(%s)` to `(%s)` \(ids (\d+)-(\d+): ((?:\"[^\"]*\"(?:, )?)+)\)"
                                 % (TAG, TAG), line):
                first, last = int(m.group(3)), int(m.group(4))
                texts = re.findall(QSTR, m.group(5))
                if len(texts) != last - first + 1 or texts[0].upper() not in m.group(1):
                    continue
                for i, t in enumerate(texts):
                    out.append((first + i, m.group(1).replace(texts[0].upper(), t.upper()), t))
    return out


def build_table(docs):
    col, formats = scan(docs)
    report_conflicts(col)
    table = [None] * ID_COUNT

    def put(ident, tag, text, named=True):
        old = table[ident]
        if old and old[0] != tag:
            sys.exit("id %d: tag %s clashes with %s" % (ident, tag, old[0]))
        if old and old[1] is not None and text is not None and old[1] != text:
            sys.stderr.write("id %d: text %r kept over %r\n" % (ident, old[1], text))
            text = old[1]
        table[ident] = [tag, text if text is not None else (old[1] if old else None), named]

    # Position formats, 1-36, in alphabetical order of their names.
    names = sorted(formats, key=str.lower)
    assert len(names) == 36, names
    for i, name in enumerate(names, start=1):
        put(i, format_tag(name), name)
    # Traffic events: four sentences per event code, empty built-in texts; the
    # ids left at the end of the range are spare event slots.
    codes = event_codes(docs)
    code = max(codes)
    while len(codes) * 4 < TRF_EVENT_LAST - TRF_EVENT_FIRST + 1:
        code += 1
        codes.append(code)
    ident = TRF_EVENT_FIRST
    for c in codes:
        for q in (0, 1, 2, 5):
            if ident <= TRF_EVENT_LAST:
                put(ident, "TXT_TRF_EVENT_%04d_Q%d_STR" % (c, q), "", named=False)
            ident += 1
    # Supplementary information codes 1.. from 6946 up to the traffic templates.
    for ident, text, tag in traffic_category_rows(docs):
        put(ident, tag, text)
    for ident, tag, text in id_ranges(docs):
        put(ident, tag, text)

    # Every named tag with its id, and the ids named with a text only.
    for tag, ids in col.tag_ids.items():
        texts = sorted(col.texts.get(tag, []))
        put(min(ids), tag, unescape(texts[0]) if texts else None)
    id_texts = {k: sorted(v)[0] for k, v in col.texts.items() if isinstance(k, int)}
    for ident, text in sorted(id_texts.items()):
        if table[ident] is None:
            table[ident] = [None, unescape(text), True]
        elif table[ident][1] is None:
            table[ident][1] = unescape(text)

    placed = {e[0] for e in table if e and e[0]}
    loose = sorted(t for t in col.tags if t not in placed and not t.endswith("_"))
    # A tag named with a text that exactly one untagged id has takes that id.
    by_text = collections.defaultdict(list)
    for ident, e in enumerate(table):
        if e and e[0] is None:
            by_text[e[1]].append(ident)
    tag_text = {t: unescape(sorted(col.texts[t])[0]) for t in loose if col.texts.get(t)}
    text_count = collections.Counter(tag_text.values())
    for tag in list(loose):
        text = tag_text.get(tag)
        if text and len(by_text.get(text, [])) == 1 and text_count[text] == 1:
            table[by_text[text][0]][0] = tag
            loose.remove(tag)
    for ident in (1045, 7278, 7294):  # the product's name
        if table[ident] is None:
            table[ident] = [None, PRODUCT_NAME, True]
    product_tags = iter(["TXT_Product_Name_STR", "TXT_Product_Name_STR_M", "TXT_Product_Name_STR_S"])
    for ident in (1045, 7278, 7294):
        if table[ident][0] is None:
            table[ident][0] = next(product_tags)

    # Supplementary information texts fill 6946 onward.
    for ident in range(TRF_OTHER_FIRST + 4, TRF_SUP_INFO_LAST + 1):
        if table[ident] is None:
            table[ident] = ["TXT_TRF_SUP_INFO_%03d_STR" % (ident - 6945), "", False]
        elif table[ident][0] is None:
            table[ident][0] = "TXT_TRF_SUP_INFO_%03d_STR" % (ident - 6945)
    # Loose tags take the free ids of the general ranges.
    free = [i for i in list(range(37, TRF_EVENT_FIRST)) + list(range(TRF_OTHER_LAST + 1, ID_COUNT))
            if table[i] is None]
    trf_free = [i for i in range(TRF_OTHER_FIRST, TRF_OTHER_LAST + 1) if table[i] is None]
    for tag in loose:
        pool = trf_free if tag.startswith("TXT_TRF_") and trf_free else free
        ident = pool.pop(0)
        table[ident] = [tag, tag_text.get(tag), True]
    # Everything else: a tag and a text of its own.
    for ident, e in enumerate(table):
        if e is None:
            table[ident] = ["TXT_Text_%04d_STR" % ident, "Text %d" % ident, False]
        elif e[0] is None:
            e[0] = "TXT_Text_%04d_STR" % ident
        if table[ident][1] is None:
            table[ident][1] = tag_words(table[ident][0])
    tags = [e[0] for e in table]
    dup = [t for t, n in collections.Counter(tags).items() if n > 1]
    if dup:
        sys.exit("duplicate tags: %s" % dup)
    return table


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def unescape_tsv(text):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "\\": "\\"}[m.group(1)], text)


def main_scan(docs):
    table = build_table(docs)
    out = sys.stdout
    out.write("# id\ttag\tEnglish text\tkind (named: from the text list; filler)\n")
    for ident, (tag, text, named) in enumerate(table):
        out.write("%d\t%s\t%s\t%s\n" % (ident, tag, escape(text), "named" if named else "filler"))


def cxx_literal(text):
    out = []
    for ch in text:
        o = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif o < 0x20:
            sys.exit("control character in %r" % text)
        elif o < 0x7F:
            out.append(ch)
        elif o > 0xFFFF:
            sys.exit("character beyond the BMP in %r" % text)
        else:
            out.append("\\u%04X" % o)
    return "".join(out)


def main_emit(tsv):
    rows = []
    for line in open(tsv, encoding="utf-8"):
        if line.startswith("#"):
            continue
        ident, tag, text, _ = line.rstrip("\n").split("\t")
        assert int(ident) == len(rows)
        rows.append((tag, unescape_tsv(text)))
    assert len(rows) == ID_COUNT
    out = sys.stdout
    out.write("// Generated by tools/gen_ui_texts.py from tools/ui_texts.tsv; do not edit.\n"
              "// The tag and the built-in English text of every UI text id 0..8804:\n"
              "// one block of NUL-terminated texts in id order, and the tables that\n"
              "// point into the blocks.\n"
              "#include <cstdint>\n\n"
              "namespace {\n\n")
    for name, index in (("kTags", 0), ("kTexts", 1)):
        out.write("constexpr char16_t %s[] =\n" % name)
        for row in rows:
            out.write('    u"%s\\0"\n' % cxx_literal(row[index]))
        out.write("    ;\n\n")
    out.write("}  // namespace\n\n")
    for name, block, index in (("TXT_builtin_tags", "kTags", 0), ("TXT_builtin_texts", "kTexts", 1)):
        out.write("extern const char16_t* const %s[%d];\n" % (name, ID_COUNT))
        out.write("const char16_t* const %s[%d] = {\n" % (name, ID_COUNT))
        pos, line = 0, []
        for row in rows:
            line.append("%s + %d" % (block, pos))
            pos += len(row[index].encode("utf-16-le")) // 2 + 1
            if len(line) == 6:
                out.write("    " + ", ".join(line) + ",\n")
                line = []
        if line:
            out.write("    " + ", ".join(line) + ",\n")
        out.write("};\n\n")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "scan":
        main_scan(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "emit":
        main_emit(sys.argv[2])
    else:
        sys.exit(__doc__)
