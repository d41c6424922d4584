#!/usr/bin/env python3
"""The collection file of the editor session: made before it, checked after.

  editor_file.py make FILE              writes the collection the user opens
  editor_file.py same FILE SAVED        SAVED holds what FILE holds, but the date of saving
  editor_file.py moved FILE SAVED       ... with records 1 and 2 swapped
  editor_file.py added FILE SAVED       ... and two records added, one history grown
"""
import struct
import sys

COLUMNS = [(30, "№"), (200, "Название"), (11, "Автор"), (9, "Жанр"), (0, "Кто взял"),
           (150, "Комментарий")]
RECORDS = [
    ["кино", "Виктор Цой", "Рок", "Маша", "Первый"],
    ["Кинотеатр", "Аквариум", "Рок", "", ""],
    ["r4", "Zed", "Jazz", "", ""],
    ["Кино снова", "Виктор Цой", "", "", ""],
]
# In the order the program keeps them: without regard to case, Cyrillic first.
HISTORIES = [
    ["Кино", "кино", "Кинотеатр", "r4"],
    ["Аквариум", "Виктор Цой", "Zed"],
    ["Рок", "Jazz"],
    ["Маша"],
    ["Первый"],
]


def field(text, width):
    raw = text.encode("cp1251")
    assert len(raw) < width
    return raw + bytes(width - len(raw))


def collection(records, histories):
    out = bytearray(field("", 64) + bytes(36))
    out += field("Диски [*] 2024", 100) + field("Я", 100)
    out += b"01.02.2003" + b"01.02.2003"
    out += struct.pack("<7i", 24749, len(records), *[len(h) for h in histories])
    out += struct.pack("<6i", *[w for w, _ in COLUMNS])
    for _, caption in COLUMNS:
        out += field(caption, 50)
    out += bytes(500)
    assert len(out) == 1172
    for number, texts in enumerate(records, 1):
        out += struct.pack("<i", number) + b"".join(field(t, 100) for t in texts) + bytes(100)
    for h in histories:
        for value in h:
            out += field(value, 100)
    return bytes(out)


def compare(saved, expected):
    """All but the banner and the date of saving, which the program writes itself."""
    problems = []
    parts = [("name, author, creation date", 100, 310), ("signature to the end", 320, None)]
    for what, start, end in parts:
        if saved[start:end] != expected[start:end]:
            at = next((i for i, (a, b) in enumerate(zip(saved[start:end], expected[start:end]))
                       if a != b), min(len(saved), len(expected)) - start)
            problems.append(f"{what}: first difference at byte {start + at}"
                            f" (lengths {len(saved)}, {len(expected)})")
    return problems


def main():
    what, path = sys.argv[1], sys.argv[2]
    if what == "make":
        open(path, "wb").write(collection(RECORDS, HISTORIES))
        return 0
    saved = open(sys.argv[3], "rb").read()
    records = [list(r) for r in RECORDS]
    histories = [list(h) for h in HISTORIES]
    if what in ("moved", "added"):
        records[0], records[1] = records[1], records[0]
    if what == "added":
        records += [["R4", "", "", "", ""], ["кино", "", "", "", ""]]
        histories[0] = ["Кино", "кино", "Кинотеатр", "r4", "R4"]
    problems = compare(saved, collection(records, histories))
    if problems:
        print(f"{what}: " + "; ".join(problems))
        return 1
    print(f"{what}: as expected")
    return 0


sys.exit(main())
