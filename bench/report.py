#!/usr/bin/env python3
"""Turns the benchmark results in DIR (written by bench/run) into bench/README.md.
With a second directory, the results of the run before, it says how far each
figure moved. With --typing DIR, only the section of the typing benchmark."""
import json
import pathlib
import sys

typing_only = len(sys.argv) > 1 and sys.argv[1] == "--typing"
if typing_only:
    del sys.argv[1]
out = pathlib.Path(sys.argv[1])
before = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None


def load(directory, name):
    path = directory / name
    if not path.exists():
        return {}, {}
    data = json.loads(path.read_text())
    result = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            result[b["run_name"]] = b
    return result, data["context"]


def load_memory(directory):
    path = directory / "memory.jsonl"
    if not path.exists():
        return {}
    return {m["records"]: m for m in (json.loads(l) for l in path.read_text().splitlines() if l)}


def ms(b):
    factor = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * factor


results = {}
previous = {}
for name in ["window", "window-xcb", "collectionfile"]:
    results[name], ctx = load(out, f"{name}.json")
    if name == "window":
        context = ctx
    if before:
        previous[name], _ = load(before, f"{name}.json")
memory = load_memory(out)
memory_before = load_memory(before) if before else {}

# Every figure shown, with the one of the run before, for the last section.
moves = []


def fig(group, name, label):
    # A benchmark run more times than the rest names its repetitions.
    names = [name] + [alt for k in (9, 15) for alt in
                      (f"{name}/repeats:{k}", name.replace("/manual_time", f"/repeats:{k}/manual_time"))
                      if "iterations:1" in name]
    b = next((results[group][n] for n in names if n in results[group]), None)
    if not b:
        return None
    value = ms(b)
    p = next((previous.get(group, {})[n] for n in names if n in previous.get(group, {})), None)
    if p:
        moves.append((label, value, ms(p)))
    return value


def f(value, digits=None):
    if value is None:
        return "—"
    if digits is not None:
        return f"{value:.{digits}f}"
    return f"{value:.2f}" if value < 10 else f"{value:.1f}" if value < 100 else f"{value:.0f}"


def ms_or_dash(value):
    return "—" if value is None else f"{f(value)} ms"


def ratio(a, b):
    return f"{a / b:.2f} ×" if a is not None and b else "—"


def typing_section():
    """The typing benchmark's runs (typing-1.json, typing-2.json, ...), each
    with the median and the worst of its keys."""
    runs = []
    for path in sorted(out.glob("typing-*.json")):
        data = json.loads(path.read_text())
        figures = {}
        for b in data["benchmarks"]:
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") in ("median", "max"):
                figures[(b["run_name"], b["aggregate_name"])] = b
        runs.append(figures)
    if not runs:
        return []
    T = ["## Typing in the record editor at an X server", "",
         "One key in the editor's name field, from its key event to the list of matches painted",
         "and flushed to the X server (xcb at Xvfb), over histories of one value a record, not",
         "capped (`bench_generate --uncapped`). Median and worst of 15 keys, in each of "
         f"{len(runs)} runs.", "",
         "| records | key | matches | " + " | ".join(f"run {k + 1}: median / worst" for k in range(len(runs)))
         + " | target |",
         "|---:|---|---:|" + "---:|" * len(runs) + "---:|"]
    for n in [100000, 1000000, 3000000]:
        for k, title in enumerate(["first letter, К (the whole history searched)",
                                   "second letter, и (the first letter's matches narrowed)",
                                   "Backspace back to К (the whole history again)"]):
            name = f"BM_TypingInTheEditor/{n}/{k}/iterations:1/repeats:15/manual_time"
            cells, matches = [], None
            for r in runs:
                med, worst = r.get((name, "median")), r.get((name, "max"))
                if med:
                    matches = med.get("matches")
                cells.append(f"{f(ms(med))} / {f(ms(worst)) if worst else '—'} ms" if med else "—")
            if matches is None:
                continue
            T.append(f"| {n:,} | {title} | {matches:,.0f} | " + " | ".join(cells) + " | ≤ 50 ms |")
    T += ["", "The search alone, the first letter's matches in the name history (no list, no paint):", "",
          "| records | " + " | ".join(f"run {k + 1}" for k in range(len(runs))) + " |",
          "|---:|" + "---:|" * len(runs)]
    for n in [100000, 1000000, 3000000]:
        cells = [f"{f(ms(r[(f'BM_MatchesFound/{n}', 'median')]))} ms"
                 if (f"BM_MatchesFound/{n}", "median") in r else "—" for r in runs]
        T.append(f"| {n:,} | " + " | ".join(cells) + " |")
    T.append("")
    return T


if typing_only:
    print("\n".join(typing_section()))
    sys.exit(0)


sizes = [1000, 10000, 100000, 1000000]
L = []
L += ["# Benchmarks", "", "```sh",
      "bench/run    # builds in Release, writes the collections, runs everything, rewrites this file",
      "```", "",
      "Written by `bench/report.py` from the benchmarks' JSON; do not edit by hand. Each figure is",
      "the median of five repetitions, and the repetitions of all benchmarks run interleaved in a",
      "random order, so a limit and the work compared with it see the same machine. Collections",
      "come from `bench_generate`: realistic Cyrillic and Latin texts, and histories of as many",
      "values as there are records, at most 100 000 per field (the typing benchmark's alone",
      "have no cap).",
      "",
      "What each figure times is said with it: the program's own handlers on the offscreen platform",
      "unless a table says \"X server\" (xcb at Xvfb); the limits are plain system calls, not the",
      "program; the codec table calls the file code alone.", "",
      f"Machine: {context.get('num_cpus')} CPUs at {context.get('mhz_per_cpu')} MHz, "
      f"run {context.get('date', '')[:10]}; other work on the machine moves the figures.", ""]

L += ["## Open and Save by size", "",
      "- raw read: the file read with `read()`, warm from the page cache, through one page-aligned",
      "  128 KiB buffer used over and over, as `cat` reads it.",
      "- Open: `OpenFile` on the chosen file until the list is shown and the events are handled.",
      "- raw write: the same bytes written with `write()` and flushed with `fsync()` in the same directory.",
      "- Save: `mSaveClick` until the file is committed (written, flushed, renamed into place).",
      "- memory: the process's peak resident memory after Open, above the empty program's.", "",
      "| records | file | raw read | Open | Open ÷ raw read (≤ 3) | raw write | Save | Save ÷ raw write (≤ 1.5) | peak memory above the empty program | ÷ file (≤ 1.3) |",
      "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
for n in sizes:
    raw = fig("window", f"BM_RawRead/{n}", f"raw read, {n:,}")
    opened = fig("window", f"BM_Open/{n}", f"Open, {n:,}")
    raww = fig("window", f"BM_RawWrite/{n}", f"raw write, {n:,}")
    saved = fig("window", f"BM_Save/{n}", f"Save, {n:,}")
    m = memory.get(n)
    if not opened:
        continue
    size = (results["window"][f"BM_Open/{n}"]["file_bytes"]) / 2**20
    mem = mem_ratio = "—"
    if m:
        above = (m["peak_kib"] - m["empty_kib"]) / 1024
        mem = f"{above:.0f} MiB"
        mem_ratio = f"{above / (m['file_bytes'] / 2**20):.2f} ×"
        mb = memory_before.get(n)
        if mb:
            moves.append((f"memory, {n:,}", above, (mb["peak_kib"] - mb["empty_kib"]) / 1024))
    L.append(f"| {n:,} | {size:.1f} MiB | {f(raw)} ms | {f(opened)} ms | {ratio(opened, raw)} | "
             f"{f(raww)} ms | {f(saved)} ms | {ratio(saved, raww)} | {mem} | {mem_ratio} |")
L.append("")

if results["window-xcb"]:
    L += ["## Open and Find at an X server", "",
          "The same handlers with the window at an X server (xcb at Xvfb), painted for real.", "",
          "| records | raw read | Open | Open ÷ raw read (≤ 3) | Find step without a hit (≤ 5 ms at 100 000) |",
          "|---:|---:|---:|---:|---:|"]
    for n in [100000, 1000000]:
        raw = fig("window-xcb", f"BM_RawRead/{n}", f"raw read at X, {n:,}")
        opened = fig("window-xcb", f"BM_Open/{n}", f"Open at X, {n:,}")
        found = fig("window-xcb", f"BM_FindNoHit/{n}", f"Find at X, {n:,}")
        L.append(f"| {n:,} | {f(raw)} ms | {f(opened)} ms | {ratio(opened, raw)} | {f(found)} ms |")
    L.append("")

L += ["## Commands", "",
      "Each command through its handler with its dialog answered at once, then the list painted.", "",
      "| command | 100 000 records | 1 000 000 records | target |", "|---|---:|---:|---:|"]
for title, name, target in [
        ("Find step without a hit (from the top, to the end message)", "BM_FindNoHit", "≤ 5 ms at 100 000"),
        ("Add", "BM_Add", "≤ 10 ms"),
        ("Change in the middle", "BM_ChangeInTheMiddle", "≤ 10 ms"),
        ("Delete the first record", "BM_DeleteFirst", "≤ 10 ms"),
        ("Move down in the middle", "BM_MoveDownInTheMiddle", "≤ 10 ms"),
        ("OK in the record editor, 100 000 values per history", "BM_EditorOk", "—"),
        ("A letter typed in the editor's name field, its matches shown, 100 000 values",
         "BM_TypeALetter", "—"),
        ("Scroll to the end and back, painted", "BM_ScrollEndToEnd", "—")]:
    a = fig("window", f"{name}/100000", f"{title}, 100,000")
    b = fig("window", f"{name}/1000000", f"{title}, 1,000,000")
    L.append(f"| {title} | {ms_or_dash(a)} | {ms_or_dash(b)} | {target} |")
L.append("")
L += ["The first record command after Open, 1 000 000 records (Open not timed):", "",
      "| command | time | target |", "|---|---:|---:|"]
for k, title in enumerate(["Add", "Change", "Delete the first record", "Move down"]):
    v = fig("window", f"BM_FirstCommandAfterOpen/1000000/{k}/iterations:1", f"first {title} after Open")
    L.append(f"| {title} | {f(v)} ms | ≤ 10 ms |")
L.append("")

L += ["## The window answering, 1 000 000 records", "",
      "The longest gap between two turns of the window's event loop, from the command's start",
      "to the list painted (the work itself runs on a thread of its own).", "",
      "| command | longest stall | target |", "|---|---:|---:|"]
for k, title in enumerate(["Open", "Save"]):
    v = fig("window", f"BM_LongestStall/1000000/{k}/iterations:1/manual_time", f"stall, {title}")
    L.append(f"| {title} | {f(v)} ms | ≤ 100 ms |")
L.append("")

L += typing_section()

L += ["## Start-up", "",
      "Whole processes on the offscreen platform, from their start until their main window is",
      "exposed (the process says so on its output; its exit is not timed).", "",
      "| process | to the window shown | ÷ minimal window (≤ 1.3) |", "|---|---:|---:|"]
minimal = fig("window", "BM_StartupProcess/window:1/manual_time", "start-up, minimal window")
for title, k in [("Тальмера", 2), ("minimal Qt main window (a menu and a status line)", 1),
                 ("bare QMainWindow", 0)]:
    v = fig("window", f"BM_StartupProcess/window:{k}/manual_time", f"start-up, {title}") if k != 1 else minimal
    L.append(f"| {title} | {f(v)} ms | {ratio(v, minimal)} |")
inproc = fig("window", "BM_StartupProgram", "forms again in a running process")
if inproc:
    L += ["", f"Building and showing the six forms again in a running process: {f(inproc)} ms."]
L.append("")

L += ["## The file codec alone, 100 000 records and 100 000 values per history", "",
      "`CollectionFile::encode` and `decode` on bytes in memory, and the five histories put into",
      "their models; no file, no window.", "",
      "| work | median | throughput |", "|---|---:|---:|"]
for title, name in [("encode", "BM_Encode"), ("decode", "BM_Decode")]:
    b = results["collectionfile"].get(name)
    if b:
        fig("collectionfile", name, f"codec {title}")
        L.append(f"| {title} | {f(ms(b))} ms | {b['bytes_per_second'] / 1e6:.0f} MB/s |")
for title, name in [("five sorted histories into their models", "BM_LoadHistories/sorted:1"),
                    ("five unsorted histories", "BM_LoadHistories/sorted:0")]:
    b = results["collectionfile"].get(name)
    if b:
        fig("collectionfile", name, f"codec {title}")
        L.append(f"| {title} | {f(ms(b))} ms | {b['items_per_second'] / 1e6:.1f} M values/s |")
b = results["collectionfile"].get("BM_FindInRecords")
if b:
    fig("collectionfile", "BM_FindInRecords", "find in the records alone")
    L.append(f"| find without a hit in the records read, no window | {f(ms(b))} ms | "
             f"{b['items_per_second'] / 1e6:.0f} M records/s |")
L.append("")

if moves:
    far = [(label, v, p) for label, v, p in moves if p and abs(v - p) / p > 0.2]
    L += ["## Against the run before", "",
          f"{len(moves) - len(far)} of {len(moves)} figures are within 20 % of the run before."]
    if far:
        L += ["", "| figure | this run | the run before |", "|---|---:|---:|"]
        L += [f"| {label} | {f(v)} | {f(p)} |" for label, v, p in far]
    L.append("")
print("\n".join(L))
