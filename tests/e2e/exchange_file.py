#!/usr/bin/env python3
"""The files of the export and import session: made before it, checked after.

  exchange_file.py make FILE          the collection that is exported
  exchange_file.py same FILE COPY     COPY holds FILE's records, numbers, captions and widths,
                                      and histories of exactly the records' texts
  exchange_file.py bands CSV          a spreadsheet's file: Windows-1251, ";", no number column
  exchange_file.py banded COPY        COPY holds the records of that file, numbered 1, 2
"""
import struct
import sys

HEADER = 1172
BLOCK = 604
COLUMNS = [(30, "№"), (200, "Название"), (100, "Автор"), (100, "Жанр"), (100, "Кто взял"),
           (200, "Комментарий")]
# Numbers out of turn, repeated and zero; texts a spreadsheet would compute,
# a tab, quotes and separators.
RECORDS = [
    (10, ["Группа крови", "Кино", "Рок", "", "Альбом 1988, с песней \"Кончится лето\""]),
    (3, ["Ночь; день", "ДДТ", "Рок, панк", "Маша", ""]),
    (7, ["=1+2", "-", "@дом", "+7 495", "'=x"]),
    (0, ["a\tb", "", "", "", ""]),
    (7, ["", "", "", "", ""]),
]


def field(text, width):
    raw = text.encode("cp1251")
    assert len(raw) < width
    return raw + bytes(width - len(raw))


def collection(records):
    out = bytearray(field("", 64) + bytes(36))
    out += field("Диски", 100) + field("Я", 100)
    out += b"01.02.2003" + b"01.02.2003"
    out += struct.pack("<7i", 24749, len(records), 0, 0, 0, 0, 0)
    out += struct.pack("<6i", *[w for w, _ in COLUMNS])
    for _, caption in COLUMNS:
        out += field(caption, 50)
    out += bytes(500)
    assert len(out) == HEADER
    for number, texts in records:
        out += struct.pack("<i", number) + b"".join(field(t, 100) for t in texts) + bytes(100)
    return bytes(out)


def text(raw):
    return raw.split(b"\0", 1)[0].decode("cp1251")


def records_of(data):
    count = struct.unpack_from("<i", data, 324)[0]
    out = []
    for i in range(count):
        at = HEADER + i * BLOCK
        out.append((struct.unpack_from("<i", data, at)[0],
                    [text(data[at + 4 + k * 100:at + 4 + (k + 1) * 100]) for k in range(5)]))
    return out


def histories_of(data):
    counts = struct.unpack_from("<5i", data, 328)
    at = HEADER + struct.unpack_from("<i", data, 324)[0] * BLOCK
    out = []
    for c in counts:
        out.append([text(data[at + k * 100:at + (k + 1) * 100]) for k in range(c)])
        at += c * 100
    return out


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "make":
        open(path, "wb").write(collection(RECORDS))
        return 0
    if command == "bands":
        open(path, "wb").write(
            "Название;Автор;Жанр\r\nПесняры;Мулявин;Фолк\r\nДДТ;Шевчук;Рок\r\n".encode("cp1251"))
        return 0
    copy = open(sys.argv[3] if command == "same" else path, "rb").read()
    if command == "banded":
        got = records_of(copy)
        want = [(1, ["Песняры", "Мулявин", "Фолк", "", ""]), (2, ["ДДТ", "Шевчук", "Рок", "", ""])]
        if got != want:
            print(f"records {got}, not {want}", file=sys.stderr)
            return 1
        return 0
    original = open(path, "rb").read()
    problems = []
    if copy[320:328] != original[320:328]:
        problems.append("signature or record count")
    if copy[348:HEADER] != original[348:HEADER]:
        problems.append("column widths or captions")
    end = HEADER + len(RECORDS) * BLOCK
    if copy[HEADER:end] != original[HEADER:end]:
        problems.append(f"records {records_of(copy)}")
    for k, values in enumerate(histories_of(copy)):
        want = {texts[k] for _, texts in RECORDS if texts[k]}
        if len(values) != len(want) or set(values) != want:
            problems.append(f"history {k + 1}: {values}")
    for p in problems:
        print("differs:", p, file=sys.stderr)
    return 1 if problems else 0


sys.exit(main())
