#!/usr/bin/env python3
"""Writes the benchmarks' day: TARGETS targets at a row a second in the log's
layout (<logs>/Target N/<day>.csv), with lost rows, two equal outages of 2 to
8 rows per target, spikes of 200 to 1000 ms and a 90 ms step in the evening.

usage: bench_day.py <logs> <YYYY-MM-DD> <targets>
"""
import os, sys
logs, day, targets = sys.argv[1], sys.argv[2], int(sys.argv[3])
# One stamp per round for every target, as the program writes them: each
# second a few ms late (a wake-up on the timer's tick, the probes' time).
late, stamps = 88172645, []
for s in range(86_400):
    late ^= (late << 13) & 0xFFFFFFFF
    late ^= late >> 17
    late ^= (late << 5) & 0xFFFFFFFF
    stamps.append(f"{day} {s // 3600:02d}:{s // 60 % 60:02d}:{s % 60:02d}.{late % 16:03d}")
for t in range(targets):
    label = f"Target {t}"
    os.makedirs(os.path.join(logs, label), exist_ok=True)
    noise = 2463534242 + t
    length = 2 + t % 7
    outages = (range(30_000 + 1_000 * t, 30_000 + 1_000 * t + length),
               range(50_000 + 1_000 * t, 50_000 + 1_000 * t + length))
    rows = ["timestamp,label,host,rtt_ms,status\n"]
    for s in range(86_400):
        noise ^= (noise << 13) & 0xFFFFFFFF
        noise ^= noise >> 17
        noise ^= (noise << 5) & 0xFFFFFFFF
        if noise % 500 == 0 or s in outages[0] or s in outages[1]:
            rtt = -1
        else:
            rtt = 8 + noise % 40 + (90 if s > 68_400 else 0)
            if noise % 1000 < 3:
                rtt += 200 + noise % 800
        rows.append(f"{stamps[s]},{label},127.0.1.{t},{rtt},{'TIMEOUT' if rtt < 0 else 'OK'}\n")
    with open(os.path.join(logs, label, day + ".csv"), "w", encoding="ascii", newline="") as out:
        out.writelines(rows)
