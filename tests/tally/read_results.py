#!/usr/bin/env python3
"""Reads a tally output back with Python's standard parsers.

    read_results.py FORMAT FILE [CATEGORY]

Prints one line per result, its fields tab-separated: category, rank,
name, points, ballots (for json-not-counted: -, file, offset, reason, -). Fails (status 1, the reason on standard error) on
a byte order mark, text that is not UTF-8, or anything the parser or the
checks here refuse.
"""
import csv
import io
import json
import sys
from html.parser import HTMLParser

VOID = {"meta", "br", "hr", "img", "input", "link"}


class Page(HTMLParser):
    """The tables' rows, and strict checks the page must pass: every
    element closed in order, no scripts, nothing loaded from elsewhere."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.section = None
        self.cells = None
        self.in_body = False
        self.rows = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ("script", "link", "img", "iframe", "object", "embed"):
            raise ValueError("<%s> in the page" % tag)
        for k, v in attrs:
            if k == "src" or k.startswith("on") or (k == "href" and not (v or "").startswith("#")):
                raise ValueError("attribute %s=%r" % (k, v))
        if tag == "div" and a.get("class") == "category":
            self.section = a.get("id")
        if tag == "tbody":
            self.in_body = True
        if tag == "tr" and self.in_body:
            self.cells = []
        if tag == "td" and self.cells is not None:
            self.cells.append("")
        if tag not in VOID:
            self.open.append(tag)

    def handle_startendtag(self, tag, attrs):
        if tag not in VOID:
            raise ValueError("<%s/> is not a void element" % tag)
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            raise ValueError("</%s> closes %s" % (tag, self.open[-1] if self.open else "nothing"))
        self.open.pop()
        if tag == "tbody":
            self.in_body = False
        if tag == "tr" and self.cells is not None:
            self.rows.append([self.section] + self.cells[:4])
            self.cells = None

    def handle_data(self, data):
        if self.cells:
            self.cells[-1] += data


def main():
    fmt, path = sys.argv[1], sys.argv[2]
    data = open(path, "rb").read()
    if data.startswith(b"\xef\xbb\xbf"):
        raise ValueError("a byte order mark")
    text = data.decode("utf-8")
    rows = []
    if fmt == "csv":
        records = list(csv.reader(io.StringIO(text, newline=""), strict=True))
        if records[0] != ["category", "rank", "name", "points", "ballots"]:
            raise ValueError("header %r" % records[0])
        rows = records[1:]
    elif fmt == "tsv":
        for r in csv.reader(io.StringIO(text, newline=""), delimiter="\t", quoting=csv.QUOTE_NONE, strict=True):
            if len(r) != 5 or r[2] != "":
                raise ValueError("row %r" % r)
            rows.append([sys.argv[3], r[0], r[1], r[3], r[4]])
    elif fmt == "json":
        for c in json.loads(text)["categories"]:
            for x in c["results"]:
                rows.append([c["name"], str(x["rank"]), x["name"], str(x["points"]), str(x["ballots"])])
    elif fmt == "json-not-counted":
        for x in json.loads(text)["not_counted"]:
            rows.append(["-", x["file"], str(x["offset"]), x["reason"], "-"])
    elif fmt == "html":
        p = Page()
        p.feed(text)
        p.close()
        if p.open:
            raise ValueError("unclosed %r" % p.open)
        rows = p.rows
    else:
        raise ValueError("no format " + fmt)
    for r in rows:
        if len(r) != 5:
            raise ValueError("row %r" % r)
        sys.stdout.write("\t".join(r) + "\n")


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # one line, for the test's failure message
        sys.stderr.write("read_results: %s\n" % e)
        sys.exit(1)
