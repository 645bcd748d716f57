#!/usr/bin/python3
"""Writes the resource archive of the resource-layer tests: named strings at the
root and per language, a German and a Russian test catalogue (a few texts
translated), damaged catalogues, members for the language search, an empty
member, a member whose CRC is wrong, ICU data members and the CA bundle.

    make_test_archive.py --messages resources/messages.tsv \
        --languages resources/languages.tsv --ca-bundle /etc/ssl/certs/ca-certificates.crt \
        --output out.zip
"""

import argparse
import os
import struct
import sys
import zipfile

TRANSLATIONS = {
    "de": {"MSG_SUCCESS": "Erfolg", "MSG_ERROR": "Fehler"},
    "ru": {"MSG_SUCCESS": "\u0423\u0441\u043f\u0435\u0445", "MSG_ERROR": "\u041e\u0448\u0438\u0431\u043a\u0430"},
}

ROOT_STRINGS = """<?xml version="1.0" encoding="UTF-8"?>
<resource>
  <string name="greeting">Hello</string>
  <string name="root_only">only at the root</string>
  <file href="agent.rpm"/>
  <string name="nested">before<b/>after</string>
  <string name="after_nested">found after a nested element</string>
</resource>
"""
GERMAN_STRINGS = """<?xml version="1.0" encoding="UTF-8"?>
<resource>
  <string name="greeting">Hallo</string>
</resource>
"""
BROKEN_STRINGS = "<resource><string name=\"greeting\">"


def catalogues(messages_path, languages_path):
    """The test catalogues by language, built by the project's catalogue generator."""
    tools = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
    sys.path.insert(0, os.path.abspath(tools))
    import gen_catalogue

    messages, languages = gen_catalogue.read_tables(messages_path, languages_path)
    languages = dict(languages)
    result = {}
    for lang, texts in TRANSLATIONS.items():
        values = dict(languages[lang])
        values.update(texts)
        result[lang] = gen_catalogue.build_catalogue(messages, values)
    return result


def damaged(good):
    """Catalogues that must be refused, by language."""
    size_off = struct.pack("<I", len(good) + 1) + good[4:]
    wrong_format = good[:4] + struct.pack("<I", 4833) + good[8:]
    # Header right, but the first entry points past the end of the block.
    outside = bytearray(good)
    struct.pack_into("<I", outside, 8, len(good))
    return {"fr": size_off, "it": wrong_format, "nl": good[:7], "pl": bytes(outside), "cs": b""}


def members(args):
    cats = catalogues(args.messages, args.languages)
    with open(args.ca_bundle, "rb") as f:
        bundle = f.read()
    out = [
        ("locales", b"en,de,,zh_TW"),
        ("resource.xml", ROOT_STRINGS.encode()),
        ("de/resource.xml", GERMAN_STRINGS.encode()),
        ("ru/resource.xml", BROKEN_STRINGS.encode()),
        ("mvsetup_Kestrum.msg", b""),
        ("de/mvsetup_Kestrum.msg", cats["de"]),
        ("ru/mvsetup_Kestrum.msg", cats["ru"]),
        ("eula.txt", b"root eula\n"),
        ("zh/eula.txt", b"zh eula\n"),
        ("tw.txt", b"root tw\n"),
        ("zh/tw.txt", b"zh tw\n"),
        ("zh_TW/tw.txt", b"zh_TW tw\n"),
        ("root.txt", b"root only\n"),
        ("empty.txt", b""),
        ("corrupt.txt", b"this member's checksum is wrong\n" * 4),
        ("icudt38l.dat", bytes(range(100))),
        ("coll_root.res", bytes(range(40))),
        ("small.res", bytes(range(10))),
        ("cert_bundle.pem", bundle),
    ]
    for lang, data in damaged(cats["de"]).items():
        out.append((lang + "/mvsetup_Kestrum.msg", data))
    return out


def spoil_crc(path, name):
    """Flips the CRC-32 of one member in its local header and its central entry."""
    with zipfile.ZipFile(path) as zf:
        info = zf.getinfo(name)
        local = info.header_offset
    data = bytearray(open(path, "rb").read())
    crc = struct.unpack_from("<I", data, local + 14)[0] ^ 0xFFFFFFFF
    struct.pack_into("<I", data, local + 14, crc)
    central = data.find(b"PK\x01\x02")
    while central >= 0:
        name_len = struct.unpack_from("<H", data, central + 28)[0]
        if data[central + 46:central + 46 + name_len] == name.encode():
            struct.pack_into("<I", data, central + 16, crc)
            break
        central = data.find(b"PK\x01\x02", central + 4)
    open(path, "wb").write(bytes(data))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("messages", "languages", "ca-bundle", "output"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    tmp = args.output + ".tmp"
    with zipfile.ZipFile(tmp, "w", allowZip64=False) as zf:
        for name, data in members(args):
            method = zipfile.ZIP_STORED if not data else zipfile.ZIP_DEFLATED
            zf.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data, compress_type=method)
    spoil_crc(tmp, "corrupt.txt")
    os.replace(tmp, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
