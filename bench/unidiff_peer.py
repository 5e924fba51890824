#!/usr/bin/python3
"""Times python3-unidiff on patch files.

With file arguments: the best of a few warm, repeated parses of each one-file patch, one JSON
object of seconds per file. With --fresh FILE: one parse in this fresh process, from opening
the file (read and decoded as UTF-8) to the parsed set; one JSON object.
"""
import json
import sys
import time

import unidiff


def best_time(text, repeats):
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        patch = unidiff.PatchSet(text)
        elapsed = time.perf_counter() - start
        if len(patch) != 1:
            sys.exit("unidiff did not read the generated file")
        best = elapsed if best is None else min(best, elapsed)
    return best


def fresh(path):
    start = time.perf_counter()
    with open(path, encoding="utf-8") as f:
        patch = unidiff.PatchSet(f.read())
    elapsed = time.perf_counter() - start
    if len(patch) < 1:
        sys.exit("unidiff did not read the generated file")
    print(json.dumps({"parse_ms": elapsed * 1e3, "files": len(patch)}))


if len(sys.argv) == 3 and sys.argv[1] == "--fresh":
    fresh(sys.argv[2])
    sys.exit(0)
result = {}
for path in sys.argv[1:]:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    result[path] = best_time(text, 3 if len(text) < 10_000_000 else 1)
print(json.dumps(result))
