"""Adds rows to a places.sqlite as a running Firefox writes it.

    places_writer.py PLACES SECONDS

Folders titled "W0 ...", "W1 ...", ... are added to the toolbar in bursts of
small transactions with quiet moments between them, in write-ahead-log mode.
The log is moved into the main file once it holds 62 pages, as Firefox's
automatic checkpoints do, and every 100 rows it is moved in and truncated.
The titles are long, so that the rows of one burst fill several pages.
Prints "started" once it writes, and the number of rows added when it ends.
"""
import sqlite3
import sys
import time

path, seconds = sys.argv[1], float(sys.argv[2])
db = sqlite3.connect(path, isolation_level=None)
db.execute("PRAGMA journal_mode=WAL")
db.execute("PRAGMA wal_autocheckpoint=62")
print("started", flush=True)
added = 0
end = time.monotonic() + seconds
while time.monotonic() < end:
    for _ in range(20):
        db.execute("BEGIN IMMEDIATE")
        for _ in range(5):
            db.execute("INSERT INTO moz_bookmarks (type, parent, position, title, dateAdded, guid) "
                       "VALUES (2, 3, ?, ?, 0, ?)", (added, "W%d %s" % (added, "x" * 1000), "w%011d" % added))
            added += 1
        db.execute("COMMIT")
        if added % 100 == 0:
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        time.sleep(0.002)
    time.sleep(0.1)
db.close()
print(added, flush=True)
