#!/usr/bin/python3
"""Makes the RPM signing key of the test packages: a new OpenPGP key pair made by gpg in
a temporary home, of which only the public key is written, ASCII-armoured, to OUTPUT.

    make_signing_key.py --output FILE

The key is made anew by every build; nothing is signed with it. The temporary home (with
the secret key) is removed whatever happens. A gpg failure exits non-zero with its output.
"""

import argparse
import os
import subprocess
import sys
import tempfile

USER_ID = "Tolvane Test Packages <packages@tolvane.example>"


def gpg(home, *args):
    result = subprocess.run(["gpg", "--batch", "--quiet", "--homedir", home, *args],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        raise SystemExit("gpg " + " ".join(args) + " failed:\n" +
                         result.stdout.decode(errors="replace"))
    return result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="mv-gpg-") as home:
        os.chmod(home, 0o700)
        gpg(home, "--passphrase", "", "--quick-gen-key", USER_ID, "ed25519", "sign", "never")
        key = gpg(home, "--armor", "--export", USER_ID)
    temp = args.output + ".tmp"
    with open(temp, "wb") as f:
        f.write(key)
    os.replace(temp, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
