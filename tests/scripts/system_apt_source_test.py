#!/usr/bin/env python3
"""scripts/system_apt_source.py takes the mirror and key of the system's own apt sources, in
both formats, for another suite of the same archive. Run by ctest; exits 1 on a failure."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts/system_apt_source.py")

ONE_LINE = """# a comment
deb-src [arch=amd64] http://src.mirror.test/debian trixie main
deb [arch=amd64 signed-by=/usr/share/keyrings/test.gpg] http://mirror.test/debian trixie main contrib # tail
"""
DEB822 = """Enabled: no
Types: deb
URIs: http://disabled.mirror.test/debian
Suites: bookworm

# a comment between stanzas
Types: deb deb-src
URIs: http://deb822.mirror.test/debian http://second.mirror.test/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NXd
 -----END PGP PUBLIC KEY BLOCK-----
"""

CASES = [
    # (args, exit code, expected output)
    (["deb", "trixie-backports"], 0,
     "Types: deb\nURIs: http://mirror.test/debian\nSuites: trixie-backports\nComponents: main\n"
     "Signed-By: /usr/share/keyrings/test.gpg\n"),
    (["deb-src", "trixie"], 0,
     "Types: deb-src\nURIs: http://src.mirror.test/debian\nSuites: trixie\nComponents: main\n"),
    (["deb", "bookworm-backports"], 0,
     "Types: deb\nURIs: http://deb822.mirror.test/debian\nSuites: bookworm-backports\nComponents: main\n"
     "Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBGPL0BUBEADmW5NXd\n"
     " -----END PGP PUBLIC KEY BLOCK-----\n"),
    (["deb", "sid-backports"], 1, ""),
    (["deb", "bookworm-backports", "buster"], 1, ""),
    (["rpm", "bookworm"], 2, ""),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        apt = os.path.join(root, "etc/apt")
        os.makedirs(os.path.join(apt, "sources.list.d"))
        with open(os.path.join(apt, "sources.list"), "w") as f:
            f.write(ONE_LINE)
        with open(os.path.join(apt, "sources.list.d", "debian.sources"), "w") as f:
            f.write(DEB822)
        # Neither .list nor .sources: apt ignores it, and so must the script.
        with open(os.path.join(apt, "sources.list.d", "sid.list.disabled"), "w") as f:
            f.write("deb http://ignored.mirror.test/debian sid main\n")
        for args, code, output in CASES:
            run = subprocess.run([sys.executable, SCRIPT, "--root", root] + args, capture_output=True, text=True)
            if run.returncode != code or (code == 0 and run.stdout != output):
                failures += 1
                print(f"FAILED {args}: exit {run.returncode} (wanted {code})\n{run.stdout}{run.stderr}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
