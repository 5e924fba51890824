#!/usr/bin/python3
"""Times python3-unidiff on patch files; prints one JSON object of seconds per file."""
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


result = {}
for path in sys.argv[1:]:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    result[path] = best_time(text, 3 if len(text) < 10_000_000 else 1)
print(json.dumps(result))
