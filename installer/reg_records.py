"""Reads the signature records out of a registry export (.reg, as regedit and reg export write them).

read_records(path) gives [(subkey name, [(value name, (kind, value))])] for every subkey directly below a
key ending in "\\Signatures", in file order; kind is "dword" (value an int), "sz" (value the text) or "raw"
(any other type, value the text after "=", continuation lines joined). Used by stage.py to ship the set and
by the installer's checks to compare what a setup wrote with what it shipped.
"""
import re

SIGNATURES = "\\signatures\\"


def _decode(data):
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le")
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    return data.decode("utf-8", errors="replace")


def _quoted(text, start):
    """The text of the quoted string that begins at text[start] ('"'), and the index after it."""
    out, i = [], start + 1
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append(text[i + 1])
            i += 2
            continue
        if c == '"':
            return "".join(out), i + 1
        out.append(c)
        i += 1
    raise ValueError("unterminated string: %s" % text[:60])


def _logical_lines(text):
    pending = ""
    for line in text.splitlines():
        if pending:
            line = pending + line.lstrip()
            pending = ""
        if line.endswith("\\") and not line.rstrip().endswith('"'):
            pending = line[:-1]
            continue
        yield line
    if pending:
        yield pending


def read_records(path):
    with open(path, "rb") as f:
        text = _decode(f.read())
    records, current = [], None
    for line in _logical_lines(text):
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1]
            at = key.lower().rfind(SIGNATURES)
            current = None
            if at >= 0 and "\\" not in key[at + len(SIGNATURES):]:
                current = (key[at + len(SIGNATURES):], [])
                records.append(current)
            continue
        if current is None or not line.startswith('"'):
            continue
        name, after = _quoted(line, 0)
        if after >= len(line) or line[after] != "=":
            continue
        rest = line[after + 1:]
        if rest.startswith('"'):
            value, _ = _quoted(rest, 0)
            current[1].append((name, ("sz", value)))
        elif re.match(r"dword:[0-9a-fA-F]{8}$", rest):
            current[1].append((name, ("dword", int(rest[6:], 16))))
        else:
            current[1].append((name, ("raw", rest)))
    return records
