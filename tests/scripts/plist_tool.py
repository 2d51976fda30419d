"""Reads property lists with Python's own plistlib, for tests that check the
program's files against an independent reader.

  plist_tool.py dump FILE       prints {"binary": bool, "root": tree} as JSON
  plist_tool.py binary IN OUT   rewrites IN as a binary property list
"""
import base64
import datetime
import json
import plistlib
import sys


def plain(value):
    if isinstance(value, dict):
        return {key: plain(item) for key, item in value.items()}
    if isinstance(value, list):
        return [plain(item) for item in value]
    if isinstance(value, datetime.datetime):
        return {"$date": value.isoformat()}
    if isinstance(value, bytes):
        return {"$data": base64.b64encode(value).decode()}
    if isinstance(value, plistlib.UID):
        return {"$uid": value.data}
    return value


def main():
    if sys.argv[1] == "dump":
        with open(sys.argv[2], "rb") as source:
            data = source.read()
        json.dump({"binary": data.startswith(b"bplist00"), "root": plain(plistlib.loads(data))}, sys.stdout)
    elif sys.argv[1] == "binary":
        with open(sys.argv[2], "rb") as source:
            tree = plistlib.load(source)
        with open(sys.argv[3], "wb") as target:
            plistlib.dump(tree, target, fmt=plistlib.FMT_BINARY, sort_keys=False)


main()
