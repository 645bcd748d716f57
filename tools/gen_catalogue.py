#!/usr/bin/env python3
"""Builds the message catalogues from resources/messages.tsv.

Writes the built-in English catalogue as a C++ source, the header of message
identifier constants, and one catalogue file per language of
resources/languages.tsv, all in the catalogue's binary format:

  u32 total size (this word included) | u32 format 4834 |
  4831 u32 self-relative entry offsets | UTF-16LE texts | 8-bit texts

Every input problem (duplicate or misaligned identifier, unknown kind, bad
escape, ...) stops the build with the file and line that caused it.

  gen_catalogue.py --messages resources/messages.tsv \
      --languages resources/languages.tsv --source out.cc --header out.h \
      --msg-dir build/resources --msg-name mvsetup_Kestrum.msg
  gen_catalogue.py --self-test
"""

import argparse
import os
import re
import struct
import sys

FORMAT_ID = 4834
ENTRY_COUNT = 4831
FIRST_ID = 8
LAST_ID = FIRST_ID + 4 * (ENTRY_COUNT - 1)  # 19328
TABLE_END = FIRST_ID + 4 * ENTRY_COUNT
NAME_RE = re.compile(r"^MSG_[A-Z0-9_]+$")


class InputError(Exception):
    pass


class Message:
    def __init__(self, where, msg_id, name, kind, text):
        self.where = where  # "file:line" for error reports
        self.msg_id = msg_id  # int, or None until assigned
        self.name = name
        self.kind = kind  # "W" or "A"
        self.text = text  # bytes (kind A) or str (kind W)

    def encoded(self, text=None):
        text = self.text if text is None else text
        if self.kind == "W":
            return text.encode("utf-16-le") + b"\0\0"
        return text + b"\0"


def unescape(raw, kind, where):
    """Turns the escapes of a text column into a str (W) or bytes (A)."""
    out = []  # str pieces, or ints for \xHH
    i = 0
    while i < len(raw):
        c = raw[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        nxt = raw[i + 1] if i + 1 < len(raw) else ""
        if nxt == "n":
            out.append("\n")
            i += 2
        elif nxt == "t":
            out.append("\t")
            i += 2
        elif nxt == "\\":
            out.append("\\")
            i += 2
        elif nxt == "x" and re.match(r"[0-9A-Fa-f]{2}$", raw[i + 2:i + 4]):
            value = int(raw[i + 2:i + 4], 16)
            out.append(value if kind == "A" else chr(value))
            i += 4
        elif nxt == "u" and kind == "W" and re.match(r"[0-9A-Fa-f]{4}$", raw[i + 2:i + 6]):
            out.append(chr(int(raw[i + 2:i + 6], 16)))
            i += 6
        else:
            raise InputError(f"{where}: bad escape '\\{nxt}'")
    if kind == "W":
        text = "".join(out)
        if "\0" in text:
            raise InputError(f"{where}: a text may not hold NUL")
        try:
            text.encode("utf-16-le")
        except UnicodeEncodeError as e:
            raise InputError(f"{where}: text not encodable as UTF-16: {e}") from None
        return text
    data = bytearray()
    for piece in out:
        if isinstance(piece, int):
            data.append(piece)
        elif ord(piece) < 0x80:
            data.append(ord(piece))
        else:
            raise InputError(f"{where}: 8-bit text must be ASCII (use \\xHH)")
    if 0 in data:
        raise InputError(f"{where}: a text may not hold NUL")
    return bytes(data)


def check_id(msg_id, where):
    if msg_id < FIRST_ID or msg_id > LAST_ID:
        raise InputError(f"{where}: identifier {msg_id} outside {FIRST_ID}..{LAST_ID}")
    if (msg_id - FIRST_ID) % 4:
        raise InputError(f"{where}: identifier {msg_id} is not 8 + 4 * index")


def data_lines(lines, path):
    for number, line in enumerate(lines, 1):
        line = line.rstrip("\r\n")
        if not line.strip() or line.startswith("#"):
            continue
        yield f"{path}:{number}", line


def parse_messages(lines, path="messages"):
    messages, names = [], {}
    for where, line in data_lines(lines, path):
        cols = line.split("\t", 3)
        if len(cols) != 4:
            raise InputError(f"{where}: expected 4 TAB-separated columns, got {len(cols)}")
        raw_id, name, kind, raw_text = cols
        if raw_id == "-":
            msg_id = None
        elif re.match(r"^[0-9]+$", raw_id):
            msg_id = int(raw_id)
            check_id(msg_id, where)
        else:
            raise InputError(f"{where}: identifier '{raw_id}' is neither a number nor '-'")
        if not NAME_RE.match(name):
            raise InputError(f"{where}: bad constant name '{name}'")
        if name in names:
            raise InputError(f"{where}: constant {name} already defined at {names[name]}")
        if kind not in ("W", "A"):
            raise InputError(f"{where}: kind must be W or A, not '{kind}'")
        if raw_text != raw_text.rstrip(" \t"):
            raise InputError(f"{where}: trailing blank in the text: write it as \\x20")
        names[name] = where
        messages.append(Message(where, msg_id, name, kind, unescape(raw_text, kind, where)))
    assign_ids(messages)
    return messages


def assign_ids(messages):
    """Checks the fixed identifiers and gives each free row the lowest unused one."""
    used = {}
    for m in messages:
        if m.msg_id is None:
            continue
        if m.msg_id in used:
            raise InputError(f"{m.where}: identifier {m.msg_id} already used by "
                             f"{used[m.msg_id].name} at {used[m.msg_id].where}")
        used[m.msg_id] = m
    candidate = FIRST_ID
    for m in messages:
        if m.msg_id is not None:
            continue
        while candidate in used:
            candidate += 4
        if candidate > LAST_ID:
            raise InputError(f"{m.where}: no free identifier left for {m.name}")
        m.msg_id = candidate
        used[candidate] = m


def parse_languages(lines, messages, path="languages"):
    """Returns [(lang, {name: bytes})] in file order."""
    by_name = {m.name: m for m in messages}
    header, languages, seen = None, [], set()
    for where, line in data_lines(lines, path):
        cols = line.split("\t")
        if header is None:
            if cols[0] != "lang" or len(cols) < 2:
                raise InputError(f"{where}: header must be 'lang' and message constants")
            for name in cols[1:]:
                if name not in by_name:
                    raise InputError(f"{where}: unknown message constant {name}")
                if by_name[name].kind != "A":
                    raise InputError(f"{where}: {name} is not an 8-bit (A) message")
            header = cols
            continue
        if len(cols) != len(header):
            raise InputError(f"{where}: expected {len(header)} columns, got {len(cols)}")
        lang = cols[0]
        if not re.match(r"^[a-z]{2,3}(_[A-Z]{2})?$", lang) or lang == "en":
            raise InputError(f"{where}: bad language code '{lang}'")
        if lang in seen:
            raise InputError(f"{where}: language {lang} listed twice")
        seen.add(lang)
        values = {name: unescape(raw, "A", where) for name, raw in zip(header[1:], cols[1:])}
        languages.append((lang, values))
    if header is None:
        raise InputError(f"{path}: no header line")
    return languages


def build_catalogue(messages, overrides=None):
    """The catalogue bytes: entries without a message hold an empty text."""
    overrides = overrides or {}
    texts = {}
    for m in messages:
        texts[m.msg_id] = m.encoded(overrides.get(m.name))
    empty = b"\0\0"  # read as an empty text both as UTF-16 and as 8-bit
    wide = [m for m in messages if m.kind == "W"]
    narrow = [m for m in messages if m.kind == "A"]
    pool, where = bytearray(), {}

    def place(blob):
        if blob not in where:
            where[blob] = TABLE_END + len(pool)
            pool.extend(blob)

    if len(texts) < ENTRY_COUNT:
        place(empty)
    for m in wide + narrow:  # UTF-16 texts stay 2-aligned: the 8-bit ones come last
        place(texts[m.msg_id])
    total = TABLE_END + len(pool)
    table = bytearray()
    for index in range(ENTRY_COUNT):
        msg_id = FIRST_ID + 4 * index
        table += struct.pack("<I", where[texts.get(msg_id, empty)] - msg_id)
    data = struct.pack("<II", total, FORMAT_ID) + bytes(table) + bytes(pool)
    verify_catalogue(data)
    return data


def verify_catalogue(data):
    """Checks the format invariants; raises InputError when one fails."""
    if len(data) < TABLE_END + 2:
        raise InputError("catalogue shorter than its entry table")
    total, fmt = struct.unpack_from("<II", data, 0)
    if total != len(data) or fmt != FORMAT_ID:
        raise InputError(f"catalogue header {total}/{fmt} does not match {len(data)}/{FORMAT_ID}")
    first = min(FIRST_ID + 4 * i + struct.unpack_from("<I", data, FIRST_ID + 4 * i)[0]
                for i in range(ENTRY_COUNT))
    if first != TABLE_END:
        raise InputError(f"first text at {first}, entry table ends at {TABLE_END}")
    for index in range(ENTRY_COUNT):
        msg_id = FIRST_ID + 4 * index
        start = msg_id + struct.unpack_from("<I", data, msg_id)[0]
        if not TABLE_END <= start < total or data.find(b"\0", start) < 0:
            raise InputError(f"entry {msg_id} points outside the text pool")


def read_text(data, msg_id, kind):
    start = msg_id + struct.unpack_from("<I", data, msg_id)[0]
    if kind == "A":
        return data[start:data.index(b"\0", start)]
    end = start
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[start:end].decode("utf-16-le")


def c_string_comment(m):
    shown = m.text if m.kind == "W" else m.text.decode("latin-1")
    shown = shown.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")
    if len(shown) > 60:
        shown = shown[:57] + "..."
    return f'{m.kind} "{shown}"'


def render_header(messages):
    lines = [
        "// Identifiers of the catalogue messages, one constant per message.",
        "// Generated by tools/gen_catalogue.py from resources/messages.tsv: edit that.",
        "//",
        "//   const char16_t* text = GetMessageStringW(MSG_FAILED_TO_PARSE_COMMAND_LINE);",
        "#pragma once",
        "",
        '#include "core/catalogue/catalogue.h"',
        "",
    ]
    for m in sorted(messages, key=lambda m: m.msg_id):
        lines.append(f"inline constexpr MessageId {m.name} = {m.msg_id};  // {c_string_comment(m)}")
    narrow = ", ".join(m.name for m in sorted(messages, key=lambda m: m.msg_id) if m.kind == "A")
    lines += [
        "",
        "namespace Common {",
        "",
        "// The messages whose text is 8-bit (GetMessageStringA); all others are UTF-16.",
        f"inline constexpr MessageId kNarrowMessageIds[] = {{{narrow}}};",
        "",
        "}  // namespace Common",
    ]
    return "\n".join(lines) + "\n"


def render_source(data):
    lines = [
        "// The built-in English message catalogue.",
        "// Generated by tools/gen_catalogue.py from resources/messages.tsv: edit that.",
        '#include "core/catalogue/builtin_catalogue.h"',
        "",
        "namespace Common::CatalogueDetail {",
        "",
        f"alignas(4) const std::uint8_t kBuiltinCatalogue[{len(data)}] = {{",
    ]
    for offset in range(0, len(data), 20):
        lines.append("    " + ",".join(str(b) for b in data[offset:offset + 20]) + ",")
    lines += ["};", "const std::size_t kBuiltinCatalogueSize = sizeof kBuiltinCatalogue;", "",
              "}  // namespace Common::CatalogueDetail"]
    return "\n".join(lines) + "\n"


def write_if_changed(path, content):
    """Writes the file only when its content changes (keeps rebuilds small)."""
    mode = "wb" if isinstance(content, bytes) else "w"
    try:
        with open(path, "rb" if mode == "wb" else "r", encoding=None if mode == "wb" else "utf-8") as f:
            if f.read() == content:
                os.utime(path)
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, mode, **({} if mode == "wb" else {"encoding": "utf-8", "newline": "\n"})) as f:
        f.write(content)
    os.replace(tmp, path)


def read_tables(messages_path, languages_path):
    """The message table and the languages' texts, read from their files."""
    with open(messages_path, encoding="utf-8") as f:
        messages = parse_messages(f.readlines(), messages_path)
    with open(languages_path, encoding="utf-8") as f:
        languages = parse_languages(f.readlines(), messages, languages_path)
    return messages, languages


def generate(args):
    messages, languages = read_tables(args.messages, args.languages)
    write_if_changed(args.source, render_source(build_catalogue(messages)))
    write_if_changed(args.header, render_header(messages))
    if args.msg_dir:
        # The empty root copy stands for English: the built-in table stays active.
        write_if_changed(os.path.join(args.msg_dir, args.msg_name), b"")
        for lang, values in languages:
            write_if_changed(os.path.join(args.msg_dir, lang, args.msg_name),
                             build_catalogue(messages, values))


def expect_error(fragment, lines):
    try:
        parse_messages(lines)
    except InputError as e:
        assert fragment in str(e), f"'{fragment}' not in '{e}'"
        return
    raise AssertionError(f"no error for {lines!r} (expected '{fragment}')")


def self_test():
    rows = ["# c\n", "-\tMSG_A\tW\tfirst\\x20\\uF800\n", "12\tMSG_B\tW\tsecond\\n\\tend\n",
            "-\tMSG_C\tA\tcp\\x41\n", "19328\tMSG_LAST\tW\tlast\n", "-\tMSG_E\tW\t\n"]
    messages = parse_messages(rows)
    ids = {m.name: m.msg_id for m in messages}
    assert ids == {"MSG_A": 8, "MSG_B": 12, "MSG_C": 16, "MSG_LAST": 19328, "MSG_E": 20}, ids
    data = build_catalogue(messages)
    assert read_text(data, 8, "W") == "first \uf800"
    assert read_text(data, 12, "W") == "second\n\tend"
    assert read_text(data, 16, "A") == b"cpA"
    assert read_text(data, 19328, "W") == "last"
    assert read_text(data, 24, "W") == ""  # no row
    langs = parse_languages(["lang\tMSG_C\n", "de\tcp850\n"], messages)
    assert read_text(build_catalogue(messages, langs[0][1]), 16, "A") == b"cp850"
    for fragment, bad in [
        ("already used", ["12\tMSG_A\tW\tx\n", "12\tMSG_B\tW\ty\n"]),
        ("outside", ["19332\tMSG_A\tW\tx\n"]),
        ("outside", ["4\tMSG_A\tW\tx\n"]),
        ("not 8 + 4", ["10\tMSG_A\tW\tx\n"]),
        ("already defined", ["-\tMSG_A\tW\tx\n", "-\tMSG_A\tW\ty\n"]),
        ("kind", ["-\tMSG_A\tU\tx\n"]),
        ("bad escape", ["-\tMSG_A\tW\tx\\q\n"]),
        ("bad escape", ["-\tMSG_A\tA\tx\\u0041\n"]),
        ("trailing blank", ["-\tMSG_A\tW\tx \n"]),
        ("NUL", ["-\tMSG_A\tW\tx\\x00\n"]),
        ("columns", ["-\tMSG_A\tW\n"]),
        ("ASCII", ["-\tMSG_A\tA\t\u00e9\n"]),
        ("constant name", ["-\tmsg_a\tW\tx\n"]),
    ]:
        expect_error(fragment, bad)
    print("gen_catalogue self-test passed")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("--messages")
    parser.add_argument("--languages")
    parser.add_argument("--source")
    parser.add_argument("--header")
    parser.add_argument("--msg-dir")
    parser.add_argument("--msg-name", default="mvsetup_Kestrum.msg")
    args = parser.parse_args()
    if args.self_test:
        self_test()
        return 0
    if not (args.messages and args.languages and args.source and args.header):
        parser.error("--messages, --languages, --source and --header are required")
    try:
        generate(args)
    except InputError as e:
        print(f"gen_catalogue: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
