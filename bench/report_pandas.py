#!/usr/bin/env python3
"""The day report's statistics worked out with pandas, for a speed comparison.

Reads every <log_dir>/<label>/<day>.csv with read_csv and works out per label
what the day page shows: samples, lost, min / median / p95 / p99 / max by
nearest rank over the answered samples, mean, jitter (mean |difference| of
consecutive answered samples), the longest run of lost samples, and the
960-column reduction of the chart (min / median / max per 90 s).

usage: report_pandas.py <log_dir> <YYYY-MM-DD> [--dump FILE] [--check-page PAGE]
Prints the CPU time of the work itself (after the imports). --dump writes the
numbers in the layout of `report_day_driver --columns`; --check-page compares
them with the data-stat values of the program's page. Both come after the
timed part.
"""
import glob
import html
import os
import re
import resource
import sys

import numpy as np
import pandas as pd

COLUMNS = 960
MS_PER_DAY = 86_400_000


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def nearest_rank(sorted_values, percent):
    rank = (len(sorted_values) * percent + 99) // 100
    return int(sorted_values[max(rank, 1) - 1])


def label_stats(group):
    rtt = group["rtt_ms"]
    lost = rtt < 0
    answered = np.sort(rtt[~lost].to_numpy())
    stats = {"samples": len(group), "lost": int(lost.sum())}
    if len(answered):
        for name, percent in (("median", 50), ("p95", 95), ("p99", 99)):
            stats[name] = nearest_rank(answered, percent)
        stats["min"], stats["max"] = int(answered[0]), int(answered[-1])
        stats["mean"] = float(answered.mean())
    # A lost sample breaks the chain: only neighbours that both answered count.
    previous = rtt.shift()
    pairs = (~lost) & (previous >= 0)
    stats["jitter"] = float((rtt - previous).abs()[pairs].mean()) if pairs.any() else 0.0

    # Runs of lost samples: every lost row of one run shares the count of
    # answered rows before it. The first of equal runs is the one kept.
    run_id = (~lost).cumsum()
    runs = group.loc[lost, "ms"].groupby(run_id[lost]).agg(["size", "first", "last"])
    if len(runs):
        longest = runs.loc[runs["size"].idxmax()]
        stats["outage"] = (int(longest["size"]), int(longest["first"]), int(longest["last"]))
    else:
        stats["outage"] = (0, -1, -1)

    column = group["ms"] * COLUMNS // MS_PER_DAY
    by_column = rtt[~lost].groupby(column[~lost])
    every = np.sort(column.unique())  # the columns with any sample, answered or lost
    table = by_column.agg(["size", "min", "max"]).reindex(every)
    # The lower of the two middle values is the nearest-rank median.
    table["median"] = by_column.quantile(0.5, interpolation="lower")
    table["lost"] = lost[lost].groupby(column[lost]).size().reindex(every)
    stats["columns"] = table
    return stats


def report(log_dir, day):
    paths = sorted(glob.glob(os.path.join(glob.escape(log_dir), "*", day + ".csv")))
    frames = [
        pd.read_csv(path, dtype={"label": str, "host": str, "rtt_ms": np.int32, "status": str}, keep_default_na=False)
        for path in paths
    ]
    rows = pd.concat(frames, ignore_index=True)
    stamps = pd.to_datetime(rows["timestamp"], format="%Y-%m-%d %H:%M:%S.%f")
    rows["ms"] = (stamps - stamps.dt.normalize()) // pd.Timedelta(milliseconds=1)
    return {key: label_stats(group) for key, group in rows.groupby(["label", "host"], sort=True)}


def dump(results, out):
    for (label, _host), s in results.items():
        out.write(f"label\t{label}\nsamples\t{s['samples']}\nlost\t{s['lost']}\n")
        for name in ("min", "median", "p95", "p99", "max"):
            out.write(f"{name}\t{s.get(name, -1)}\n")
        out.write(f"mean\t{s.get('mean', -1.0):.6f}\njitter\t{s['jitter']:.6f}\n")
        run, first, last = s["outage"]
        out.write(f"outage\t{run}\toutage_start_ms\t{first}\toutage_end_ms\t{last}\n")
        for c, row in s["columns"].iterrows():
            answered = 0 if pd.isna(row["size"]) else int(row["size"])
            lost = 0 if pd.isna(row["lost"]) else int(row["lost"])
            values = (-1, -1, -1) if answered == 0 else (int(row["min"]), int(row["median"]), int(row["max"]))
            out.write(f"column\t{c}\t{answered}\t{lost}\t{values[0]}\t{values[1]}\t{values[2]}\n")


def clock(ms):
    seconds = ms // 1000
    return f"{seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def page_texts(s, chinese):
    """The data-stat texts the page should show for these numbers, in its language."""
    texts = {
        "samples": str(s["samples"]),
        "lost": f"{s['lost']} ({100.0 * s['lost'] / s['samples']:.2f} %)",
    }
    if "mean" in s:
        texts["spread"] = " / ".join(str(s[n]) for n in ("min", "median", "p95", "p99", "max")) + " ms"
        texts["mean"] = f"{s['mean']:.1f} ms"
        texts["jitter"] = f"{s['jitter']:.1f} ms"
    run, first, last = s["outage"]
    if chinese:
        texts["outage"] = f"\u8fde\u7eed\u4e22\u5931 {run} \u4e2a\uff0c{clock(first)} \u2013 {clock(last)}" if run else "\u65e0"
    else:
        texts["outage"] = f"{run} lost in a row, {clock(first)} \u2013 {clock(last)}" if run else "none"
    return texts


def check_page(results, page_path):
    """Compares every label's data-stat values on the page; returns the mismatches."""
    page = open(page_path, encoding="utf-8").read()
    sections = re.findall(r'<section class="target"[^>]*><h2>(.*?)<span class="host">(.*?)</span>.*?</h2>\n(.*?)</section>',
                          page, re.S)
    shown = {(html.unescape(l), html.unescape(h)): dict(re.findall(r'data-stat="(\w+)">(.*?)</b>', body))
             for l, h, body in sections}
    problems = 0
    chinese = '<html lang="zh-CN">' in page
    for key, s in results.items():
        on_page = {k: html.unescape(v) for k, v in shown.get(key, {}).items()}
        for name, expected in page_texts(s, chinese).items():
            if on_page.get(name) != expected:
                problems += 1
                print(f"  {key[0]}: {name} page {on_page.get(name)!r} pandas {expected!r}")
    compared = len([key for key in results if key in shown])
    print(f"page check: {compared} labels on the page, {len(results)} in pandas, {problems} differences")
    return problems + (len(results) - compared)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    log_dir, day = argv[1], argv[2]
    options = dict(zip(argv[3::2], argv[4::2]))
    before = cpu_seconds()
    results = report(log_dir, day)
    print(f"pandas_cpu_s\t{cpu_seconds() - before:.3f}")
    if "--dump" in options:
        with open(options["--dump"], "w", encoding="utf-8") as out:
            dump(results, out)
    if "--check-page" in options:
        return 1 if check_page(results, options["--check-page"]) else 0
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
