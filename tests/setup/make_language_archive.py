#!/usr/bin/python3
"""Writes a copy of the setup program's resource archive whose Russian catalogue has a
Russian status text "Initializing..." and an alphabet sample the display converter cannot
encode, so that a run forced to Russian must fall back to English. The converter of these
machines is UTF-8 whatever the locale; an unpaired surrogate in the sample is what no
UTF-8 text can hold, and stands for an alphabet the locale's code page lacks.

    make_language_archive.py --archive resource_archive.zip \
        --messages resources/messages.tsv --languages resources/languages.tsv --output x.dat
"""

import argparse
import os
import sys
import zipfile

# Placeholder units that the catalogue writer can encode; the first becomes U+D800 after.
PLACEHOLDER = "\ue000\ue001\ue002"
PLACEHOLDER_BYTES = PLACEHOLDER.encode("utf-16-le")
UNPAIRED = b"\x00\xd8" + PLACEHOLDER_BYTES[2:]

RUSSIAN = {
    "MSG_ALPHABET_SAMPLE": "\u0430 \u0431 \u0432 " + PLACEHOLDER,
    "MSG_INITIALIZING": "\u0418\u043d\u0438\u0446\u0438\u0430\u043b\u0438\u0437\u0430\u0446\u0438\u044f...",
}


def russian_catalogue(messages_path, languages_path):
    tools = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
    sys.path.insert(0, os.path.abspath(tools))
    import gen_catalogue

    messages, languages = gen_catalogue.read_tables(messages_path, languages_path)
    languages = dict(languages)
    values = dict(languages["ru"])
    values.update(RUSSIAN)
    catalogue = gen_catalogue.build_catalogue(messages, values)
    if catalogue.count(PLACEHOLDER_BYTES) != 1:
        raise SystemExit("the placeholder of the alphabet sample is not found once")
    return catalogue.replace(PLACEHOLDER_BYTES, UNPAIRED)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--archive", required=True)
    parser.add_argument("--messages", required=True)
    parser.add_argument("--languages", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    catalogue = russian_catalogue(args.messages, args.languages)
    with zipfile.ZipFile(args.archive) as source, zipfile.ZipFile(
        args.output + ".part", "w", zipfile.ZIP_DEFLATED
    ) as out:
        for info in source.infolist():
            data = source.read(info.filename)
            if info.filename == "ru/mvsetup_Kestrum.msg":
                data = catalogue
            out.writestr(info, data)
    os.replace(args.output + ".part", args.output)


if __name__ == "__main__":
    main()
