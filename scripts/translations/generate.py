#!/usr/bin/python3
"""Writes the client's translation files from texts.tsv.

Each row of the table is one Chinese source text, the Qt contexts that
translate it (space separated) and one column per language. The interface
texts are written in Chinese, so the simplified-Chinese file gets no
messages. Run it after editing the table; the output is deterministic, so
an unchanged table leaves the files untouched.
"""

import csv
import os
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "texts.tsv")
OUT_DIR = os.path.join(HERE, "..", "..", "src", "client", "resources", "language")

# File name (without .ts) -> the language column of the table.
FILES = {
    "language_English": "en",
    "Language_Portuguese_BR": "pt_BR",
    "Language_Spanish": "es",
    "language_Arabic": "ar",
    "language_Czech": "cs",
    "language_French": "fr",
    "language_Hebrew": "he",
    "language_Iranian": "fa_IR",
    "language_Japanese": "ja",
    "language_Korean": "ko",
    "language_Persian": "fa",
    "language_Russian": "ru",
    "language_Traditional_zh": "zh_TW",
    "language_Turkish": "tr",
    "language_Turkmen": "tk",
    "language_Ukrainian": "uk",
    "language_Vietnamese": "vi",
}
SOURCE_FILE = ("language_Simple_zh", "zh_CN")


def read_table():
    with open(TABLE, encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    missing = [c for c in FILES.values() if c not in rows[0]]
    if missing:
        sys.exit("texts.tsv lacks the columns " + ", ".join(missing))
    contexts = {}
    for line, row in enumerate(rows, start=2):
        for lang in FILES.values():
            if not row[lang].strip():
                sys.exit("texts.tsv line %d: no %s text for %s" % (line, lang, row["source"]))
        for ctx in row["contexts"].split():
            texts = contexts.setdefault(ctx, [])
            if any(r["source"] == row["source"] for r in texts):
                sys.exit("texts.tsv line %d: %s twice in %s" % (line, row["source"], ctx))
            texts.append(row)
    return contexts


def ts_text(language, contexts, column):
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
           '<TS version="2.1" language="%s">' % language]
    for ctx in sorted(contexts) if column else []:
        out.append("<context>")
        out.append("    <name>%s</name>" % escape(ctx))
        for row in contexts[ctx]:
            out.append("    <message>")
            out.append("        <source>%s</source>" % escape(row["source"]))
            out.append("        <translation>%s</translation>" % escape(row[column]))
            out.append("    </message>")
        out.append("</context>")
    out.append("</TS>")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    print("wrote", os.path.relpath(path))


def main():
    contexts = read_table()
    for name, column in FILES.items():
        write_if_changed(os.path.join(OUT_DIR, name + ".ts"), ts_text(column, contexts, column))
    name, language = SOURCE_FILE
    write_if_changed(os.path.join(OUT_DIR, name + ".ts"), ts_text(language, contexts, None))


if __name__ == "__main__":
    main()
