#!/usr/bin/env python3
"""Turns the benchmark results in DIR (written by bench/run) into bench/README.md."""
import json
import pathlib
import sys

out = pathlib.Path(sys.argv[1])


def medians(name):
    data = json.loads((out / name).read_text())
    result = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            result[b["run_name"]] = b
    return result, data["context"]


window, context = medians("window.json")
codec, _ = medians("collectionfile.json")
memory = [json.loads(line) for line in (out / "memory.jsonl").read_text().splitlines() if line]


def ms(b):
    factor = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * factor


def get(name):
    return window.get(name)


def fmt(value):
    return f"{value:.1f}" if value < 100 else f"{value:.0f}"


lines = []
lines.append("# Benchmarks")
lines.append("")
lines.append("```sh")
lines.append("bench/run    # builds in Release, writes the collections, runs everything, rewrites this file")
lines.append("```")
lines.append("")
lines.append("The figures below are medians of five runs, written by `bench/report.py` from the")
lines.append("benchmarks' JSON; do not edit them by hand. Collections come from `bench_generate`:")
lines.append("realistic Cyrillic and Latin texts, and histories of as many values as there are")
lines.append("records, at most 100 000 per field. Every figure runs the window's own handler on the")
lines.append("offscreen platform, dialogs answered as soon as they are shown.")
lines.append("")
lines.append(f"Machine: {context.get('num_cpus')} CPUs at {context.get('mhz_per_cpu')} MHz, "
             f"run {context.get('date', '')[:10]}.")
lines.append("")
lines.append("## Open, save and memory by size")
lines.append("")
lines.append("| records | file | read the bytes | Open to the list shown | ratio | Save | ratio | peak memory after Open | limit: 2 × file + empty program |")
lines.append("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for m in memory:
    n = m["records"]
    raw = get(f"BM_RawRead/{n}")
    opened = get(f"BM_Open/{n}")
    saved = get(f"BM_Save/{n}")
    if not (raw and opened and saved):
        continue
    mb = m["file_bytes"] / 1e6
    peak = m["peak_kib"] / 1024
    limit = 2 * m["file_bytes"] / 2**20 + m["empty_kib"] / 1024
    lines.append(f"| {n:,} | {mb:.1f} MB | {fmt(ms(raw))} ms | {fmt(ms(opened))} ms | "
                 f"{ms(opened) / ms(raw):.1f} × | {fmt(ms(saved))} ms | {ms(saved) / ms(raw):.1f} × | "
                 f"{peak:.0f} MiB | {limit:.0f} MiB |")
lines.append("")
lines.append("## Commands on 100 000 records")
lines.append("")
lines.append("| work | median | target |")
lines.append("|---|---:|---:|")
rows = [
    ("Find step without a hit", "BM_FindNoHit/100000", "≤ 20 ms"),
    ("Find step without a hit, 1 000 000 records", "BM_FindNoHit/1000000", "linear"),
    ("Scroll to the end and back, painted", "BM_ScrollEndToEnd/100000", "—"),
    ("Scroll to the end and back, 1 000 000 records", "BM_ScrollEndToEnd/1000000", "linear"),
    ("OK in the record editor, 100 000 values per history", "BM_EditorOk/100000", "≤ 5 ms"),
    ("Add", "BM_Add/100000", "≤ 10 ms"),
    ("Delete the first record", "BM_DeleteFirst/100000", "≤ 10 ms"),
    ("Move down in the middle", "BM_MoveDownInTheMiddle/100000", "≤ 10 ms"),
]
for title, name, target in rows:
    b = get(name)
    if b:
        lines.append(f"| {title} | {ms(b):.2f} ms | {target} |")
lines.append("")
lines.append("## Start-up")
lines.append("")
lines.append("Whole processes, from their start to their main window shown on the offscreen platform.")
lines.append("")
lines.append("| process | median | ratio to the minimal window |")
lines.append("|---|---:|---:|")
minimal = get("BM_StartupProcess/window:1")
for title, name in [("Тальмера", "BM_StartupProcess/window:2"),
                    ("minimal Qt main window (a menu and a status line)", "BM_StartupProcess/window:1"),
                    ("bare QMainWindow", "BM_StartupProcess/window:0")]:
    b = get(name)
    if b and minimal:
        lines.append(f"| {title} | {ms(b):.1f} ms | {ms(b) / ms(minimal):.2f} × |")
inproc = get("BM_StartupProgram")
if inproc:
    lines.append("")
    lines.append(f"Building and showing the six forms again in a running process: {ms(inproc):.1f} ms.")
lines.append("")
lines.append("## The file codec, 100 000 records and 100 000 values per history")
lines.append("")
lines.append("| work | median | throughput |")
lines.append("|---|---:|---:|")
for title, name in [("encode", "BM_Encode"), ("decode", "BM_Decode")]:
    b = codec.get(name)
    if b:
        lines.append(f"| {title} | {ms(b):.0f} ms | {b['bytes_per_second'] / 1e6:.0f} MB/s |")
for title, name in [("load five sorted histories into their models", "BM_LoadHistories/sorted:1"),
                    ("load five unsorted histories", "BM_LoadHistories/sorted:0")]:
    b = codec.get(name)
    if b:
        lines.append(f"| {title} | {ms(b):.0f} ms | {b['items_per_second'] / 1e6:.1f} M values/s |")
print("\n".join(lines))
