#!/usr/bin/env python3
"""Appends the benchmarks of one Google Benchmark JSON file to another's.

    merge_results.py INTO FROM
"""
import json
import sys

into, extra = sys.argv[1:3]
with open(into) as f:
    results = json.load(f)
with open(extra) as f:
    results["benchmarks"] += json.load(f).get("benchmarks", [])
with open(into, "w") as f:
    json.dump(results, f, indent=2)
