#!/usr/bin/env python3
"""Checks, field by field, the collection file the session test saved."""
import struct
import sys

path, today = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
problems = []


def text(at, width):
    raw = data[at:at + width]
    end = raw.find(b"\0")
    return raw[: end if end >= 0 else width].decode("cp1251")


def expect(what, got, want):
    if got != want:
        problems.append(f"{what}: {got!r}, expected {want!r}")


# The record found by its author was moved up from the third place: the
# numbers stay with the places.
records = [
    (1, ["Кино", "Виктор Цой", "Рок", "", "Первый альбом"]),
    (2, ["Abbey Road", "The Beatles", "Rock", "", "Remaster"]),
    (3, ["Группа крови", "Виктор Цой", "Рок", "Маша", ""]),
]
# In the order the program keeps them: case-insensitive, Cyrillic before Latin.
histories = [
    ["Группа крови", "Кино", "Abbey Road"],
    ["Виктор Цой", "The Beatles"],
    ["Рок", "Rock"],
    ["Маша"],
    ["Первый альбом", "Remaster"],
]
entries = sum(len(h) for h in histories)
expect("length", len(data), 1172 + 604 * len(records) + 100 * entries)
expect("banner", data[:64].rstrip(b"\0").decode("ascii").isprintable(), True)
expect("unused", data[64:100], bytes(36))
expect("name", text(100, 100), "Моя фонотека")
expect("author", text(200, 100), "Неизвестный")
expect("creation date", data[300:310].decode("cp1251"), today)
expect("modification date", data[310:320].decode("cp1251"), today)
expect("signature", struct.unpack_from("<i", data, 320)[0], 24749)
expect("record count", struct.unpack_from("<i", data, 324)[0], len(records))
expect("history counts", list(struct.unpack_from("<5i", data, 328)), [len(h) for h in histories])
expect("widths", list(struct.unpack_from("<6i", data, 348)), [30, 200, 100, 100, 100, 200])
expect("captions", [text(372 + 50 * c, 50) for c in range(6)],
       ["№", "Название", "Автор", "Стиль", "Кто взял", "Комментарий"])
expect("reserved", data[672:1172], bytes(500))
for i, (number, texts) in enumerate(records):
    at = 1172 + 604 * i
    expect(f"record {i + 1} number", struct.unpack_from("<i", data, at)[0], number)
    expect(f"record {i + 1} texts", [text(at + 4 + 100 * k, 100) for k in range(5)], texts)
    expect(f"record {i + 1} reserved", data[at + 504:at + 604], bytes(100))
at = 1172 + 604 * len(records)
for h, values in enumerate(histories):
    got = []
    for _ in values:
        got.append(text(at, 100))
        at += 100
    expect(f"history {h}", got, values)

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("every field as expected")
