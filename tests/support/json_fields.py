#!/usr/bin/env python3
"""Reads one JSON document from standard input with Python's own parser, strictly (UTF-8, no
duplicate keys, no NaN, nothing after it), and prints every value that holds no other, one a
line: its path, keys and array indices joined by '/', a tab, and the value as JSON. An empty
object or array is printed as a value, so that it is seen too. Exit code 1, with the reason,
when the input is not such a document."""
import json
import sys


def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate key in " + repr(keys))
    return dict(pairs)


def refuse_constant(name):
    raise ValueError("not JSON: " + name)


def walk(value, path, out):
    if isinstance(value, dict) and value:
        for key, item in value.items():
            walk(item, path + [key], out)
    elif isinstance(value, list) and value:
        for index, item in enumerate(value):
            walk(item, path + [str(index)], out)
    else:
        out.append("/".join(path) + "\t" + json.dumps(value, ensure_ascii=False))


def main():
    try:
        text = sys.stdin.buffer.read().decode("utf-8")
        document = json.loads(text, object_pairs_hook=no_duplicates, parse_constant=refuse_constant)
    except ValueError as e:
        print("json_fields: " + str(e), file=sys.stderr)
        return 1
    lines = []
    walk(document, [], lines)
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
