#!/usr/bin/env bash
# Every C++ snippet in the README that follows a link to an example file is
# that file's text: the same lines, one after the other (indentation aside).
#   readme_examples_test.sh SOURCE_DIR
set -euo pipefail
exec python3 - "$1" <<'PY'
import re, sys, pathlib
src = pathlib.Path(sys.argv[1])
readme = (src / "README.md").read_text()
checked = 0
for match in re.finditer(r"```cpp\n(.*?)```", readme, re.S):
    before = readme[:match.start()]
    paragraph = before[before.rstrip().rfind("\n\n"):]
    named = re.findall(r"\((examples/[\w.]+\.cpp)\)", paragraph)
    if not named:
        continue
    lines = [l.strip() for l in match.group(1).splitlines()]
    text = [l.strip() for l in (src / named[-1]).read_text().splitlines()]
    found = any(text[i:i + len(lines)] == lines for i in range(len(text)))
    print(("agrees: " if found else "differs: ") + named[-1])
    if not found:
        sys.exit(1)
    checked += 1
if checked == 0:
    sys.exit("no snippet names an example")
PY
