#!/usr/bin/env python3
"""Markdown summary of `make bench` runs.

    summarize.py RUN1.json RUN2.json [--targets bench/targets.json]

Each file is a build/bench-results.json (engine-bench, webview-bench and
binding-frame-bench merged). Prints every pair's figures per run (each
side's median with the fastest and slowest repetition, and the ratio:
baseline time over ours, or ours over the reference for a <= target),
then the targets met and not met, a target being met only when every run
meets it, then the pairs reported without a target. A benchmark with an
error entry (a repetition that failed its check) gives no figure: its
target is not measured, whatever the other repetitions gave.
"""
import argparse
import json
import os
import re
import statistics
import sys

# Google Benchmark's own name parts (settings, not the benchmark's name).
SETTING = re.compile(r"^(iterations|repeats|min_time|min_warmup_time|threads|real_time|manual_time|process_time)(:|$)")
UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
DEFAULT_TARGETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "targets.json")


def bench_key(entry):
    """`pair/side` (or a lone name) without Google Benchmark's settings."""
    name = entry.get("run_name") or entry["name"]
    return "/".join(p for p in name.split("/") if not SETTING.match(p))


class Run:
    """One results file: per benchmark, its aggregates and its iterations."""

    def __init__(self, path):
        with open(path) as f:
            entries = json.load(f).get("benchmarks", [])
        self.aggregates = {}
        self.iterations = {}
        self.errors = {}
        for e in entries:
            key = bench_key(e)
            if e.get("error_occurred"):
                self.errors.setdefault(key, []).append(e.get("error_message", "error"))
            elif e.get("run_type") == "aggregate":
                self.aggregates.setdefault(key, {})[e.get("aggregate_name")] = e
            else:
                self.iterations.setdefault(key, []).append(e)

    def has(self, key):
        return key in self.aggregates or key in self.iterations

    def failure(self, key):
        """Why the benchmark gives no figure although it ran: a repetition
        failed its check while others passed; None otherwise."""
        if key in self.errors and self.has(key):
            return "a repetition failed its check"
        return None

    def seconds(self, key, which="median"):
        """A benchmark's time in seconds: the median (or min, max) of its
        repetitions; None when it did not run or a repetition failed."""
        if key in self.errors:
            return None
        aggregates = self.aggregates.get(key, {})
        entry = aggregates.get(which) or (aggregates.get("mean") if which == "median" else None)
        if entry:
            return entry["real_time"] * UNIT_SECONDS[entry.get("time_unit", "ns")]
        times = [e["real_time"] * UNIT_SECONDS[e.get("time_unit", "ns")] for e in self.iterations.get(key, [])]
        if not times:
            return None
        return {"median": statistics.median, "mean": statistics.mean, "min": min, "max": max}[which](times)

    def counter(self, key, name, which="median"):
        """A counter's median (or mean, min, max) over the repetitions."""
        if key in self.errors:
            return None
        aggregates = self.aggregates.get(key, {})
        for statistic in (which, "mean") if which == "median" else (which,):
            if name in aggregates.get(statistic, {}):
                return aggregates[statistic][name]
        values = [e[name] for e in self.iterations.get(key, []) if name in e]
        if not values:
            return None
        return {"median": statistics.median, "mean": statistics.mean, "min": min, "max": max}[which](values)


def number(value):
    return "%g" % value if value != int(value) else "%.1f" % value


def time_text(seconds, unit=None):
    if seconds is None:
        return "—"
    if unit is None:
        unit = next((u for u, s in (("ns", 1e-9), ("µs", 1e-6), ("ms", 1e-3)) if seconds < s * 1000), "s")
    scale = {"ns": 1e-9, "µs": 1e-6, "ms": 1e-3, "s": 1.0}[unit]
    return "%.3g %s" % (seconds / scale, unit)


def spread_text(run, key, which="median"):
    if key in run.errors:
        errors = run.errors[key]
        failed = "; ".join(sorted(set(errors)))
        if not run.has(key):
            return "error: " + failed
        total = len(errors) + len(run.iterations.get(key, []))
        return "error: %d of %d repetitions failed: %s" % (len(errors), total, failed)
    figure = run.seconds(key, which)
    if figure is None:
        return "—"
    text = ("mean " if which == "mean" else "") + time_text(figure)
    low, high = run.seconds(key, "min"), run.seconds(key, "max")
    if key in run.aggregates and "min" in run.aggregates[key] and "max" in run.aggregates[key]:
        unit = text.split()[-1]
        text += " (%s-%s)" % (time_text(low, unit).split()[0], time_text(high, unit).split()[0])
    return text


class Target:
    def __init__(self, spec):
        self.name = spec["name"]
        self.measure = spec["measure"]
        self.op = spec["op"]
        self.value = float(spec["value"])
        default = self.name + "/baseline"
        self.reference = spec.get("reference", default)
        # The repetitions' statistic compared (a mean counts every turn),
        # or a counter of both sides compared in place of their times.
        self.statistic = spec.get("statistic", "median")
        self.counter = spec.get("counter")
        # Counters printed beside the pair: {"counter", "statistic"}.
        self.beside = spec.get("beside", [])
        sign = {">=": "≥", "<=": "≤", "<": "<", ">": ">"}[self.op]
        if self.measure == "ratio" and self.op in ("<=", "<"):
            self.text = "ours %s %s×" % (sign, number(self.value))
            if self.reference != default:
                self.text += " `%s`" % self.reference
        elif self.measure == "ratio":
            self.text = "%s %s" % (sign, number(self.value))
        elif self.measure == "time":
            self.text = "%s %s" % (sign, time_text(self.value))
        else:
            self.text = "`%s` %s %s" % (self.measure, sign, number(self.value))
        if self.counter:
            self.text = "`%s` %s" % (self.counter, self.text)
        if self.statistic != "median":
            self.text += " (%ss)" % self.statistic

    def keys(self):
        if self.measure == "ratio":
            return [self.name + "/ours", self.reference]
        return [self.name]

    def failure(self, run):
        return next((f for f in (run.failure(k) for k in self.keys()) if f), None)

    def figure(self, run):
        """The run's figure for this target, None when it did not run."""
        if self.measure == "ratio" and self.counter:
            ours = run.counter(self.name + "/ours", self.counter, self.statistic)
            other = run.counter(self.reference, self.counter, self.statistic)
            if not ours or not other:
                return None
            return ours / other if self.op in ("<=", "<") else other / ours
        if self.measure == "ratio":
            ours = run.seconds(self.name + "/ours", self.statistic)
            other = run.seconds(self.reference, self.statistic)
            if not ours or not other:
                return None
            return ours / other if self.op in ("<=", "<") else other / ours
        if self.measure == "time":
            return run.seconds(self.name)
        return run.counter(self.name, self.measure)

    def meets(self, figure):
        if figure is None:
            return False
        return {">=": figure >= self.value, ">": figure > self.value, "<=": figure <= self.value,
                "<": figure < self.value}[self.op]

    def figure_text(self, figure, failure=None):
        if figure is None:
            return "not measured: " + failure if failure else "not measured"
        if self.measure == "time":
            return time_text(figure)
        if self.measure == "ratio" and self.op in ("<=", "<"):
            return "%.2f×" % figure
        return "%.3f" % figure


def ratio_text(run, ours_key, other_key, ours_over_other, which="median"):
    ours, other = run.seconds(ours_key, which), run.seconds(other_key, which)
    if not ours or not other:
        return "—"
    return "%.2f×" % (ours / other) if ours_over_other else "%.3f" % (other / ours)


def is_reported(pair, other_key, reported):
    """Whether ours against `other_key` is a figure reported without a
    target: the whole pair is named in `reported`, or that other side."""
    return pair in reported or other_key in reported


def pair_rows(runs, pairs, targets_by_name, shown):
    """Table rows of each pair's sides against ours, one row per run, for
    the comparisons `shown(pair, other_key)` takes."""
    rows = []
    for pair, others in pairs:
        for other in others:
            other_key = other if "/" in other else pair + "/" + other
            if not shown(pair, other_key):
                continue
            targets = [t for t in targets_by_name.get(pair, []) if t.measure == "ratio" and t.reference == other_key]
            target = next((t for t in targets if not t.counter), None)
            ours_over_other = target is not None and target.op in ("<=", "<")
            which = target.statistic if target else "median"
            label = "`%s`" % pair if other == "baseline" else "`%s` against `%s`" % (pair, other_key)
            for i, run in enumerate(runs, 1):
                rows.append("| %s | %s | %d | %s | %s | %s |" % (
                    label if i == 1 else "", (target.text if target else "") if i == 1 else "", i,
                    spread_text(run, pair + "/ours", which), spread_text(run, other_key, which),
                    ratio_text(run, pair + "/ours", other_key, ours_over_other, which)))
            for t in targets:
                rows += counter_rows(runs, pair, other_key, t)
    return rows


def counter_text(value):
    if value is None:
        return "—"
    return "%.0f" % value if abs(value) >= 1e4 else "%.4g" % value


def counter_rows(runs, pair, other_key, target):
    """Rows of the counters a target compares or lists beside its pair:
    each side's value per run, and the ratio for a compared counter."""
    rows = []
    shown = ([{"counter": target.counter, "statistic": target.statistic}] if target.counter else []) + target.beside
    for spec in shown:
        name, which = spec["counter"], spec.get("statistic", "median")
        label = "`%s` `%s`%s" % (pair, name, "" if which == "median" else " (%s)" % which)
        for i, run in enumerate(runs, 1):
            ours, other = run.counter(pair + "/ours", name, which), run.counter(other_key, name, which)
            ratio = ""
            if name == target.counter:
                figure = target.figure(run)
                ratio = target.figure_text(figure, target.failure(run)) if figure is not None else "—"
            rows.append("| %s | %s | %d | %s | %s | %s |" % (
                label if i == 1 else "", target.text if i == 1 and name == target.counter else "", i,
                counter_text(ours), counter_text(other), ratio))
    return rows


def collect_pairs(runs, targets):
    """Each pair with an `ours` side, in the order of the first run that has
    it, with its other sides and any reference a target names elsewhere."""
    order, sides = [], {}
    for run in runs:
        for key in list(run.aggregates) + list(run.iterations) + list(run.errors):
            parts = key.split("/")
            if len(parts) < 2:
                continue
            pair, side = parts[0], "/".join(parts[1:])
            if pair not in sides:
                sides[pair] = []
                order.append(pair)
            if side not in sides[pair]:
                sides[pair].append(side)
    pairs = []
    for pair in order:
        if "ours" not in sides[pair]:
            continue
        others = [s for s in sides[pair] if s != "ours"]
        others += [t.reference for t in targets if t.name == pair and t.measure == "ratio" and not t.reference.startswith(pair + "/")]
        pairs.append((pair, others))
    return pairs


def summarize(paths, targets_path):
    with open(targets_path) as f:
        spec = json.load(f)
    targets = [Target(t) for t in spec["targets"]]
    reported = set(spec.get("reported_not_targets", []))
    runs = [Run(p) for p in paths]
    targets_by_name = {}
    for t in targets:
        targets_by_name.setdefault(t.name, []).append(t)
    pairs = collect_pairs(runs, targets)
    header = ["| pair | target | run | ours | baseline / reference | ratio |", "|---|---|---|---|---|---|"]
    out = ["# Benchmarks", "", "Runs: " + ", ".join("%d `%s`" % (i, p) for i, p in enumerate(paths, 1)) + ".",
           "Each side's median (fastest-slowest repetition); ratios from the medians: baseline time over ours,",
           "or ours over the reference (×) where the target is a ≤ one.", "", "## Pairs", ""]
    out += header + pair_rows(runs, pairs, targets_by_name, lambda p, o: not is_reported(p, o, reported))

    met, unmet, unmeasured = [], [], []
    for t in targets:
        figures = [t.figure(run) for run in runs]
        row = "| `%s` | %s | %s |" % (t.name, t.text, " | ".join(
            t.figure_text(f, t.failure(run)) for f, run in zip(figures, runs)))
        if any(f is None for f in figures):
            unmeasured.append(row)
        else:
            (met if all(t.meets(f) for f in figures) else unmet).append(row)
    runs_header = " | ".join("run %d" % i for i in range(1, len(runs) + 1))
    table_header = ["| target | limit | %s |" % runs_header, "|---|---|%s" % ("---|" * len(runs))]
    for title, note, rows in (("Targets not met", "Missed in at least one run.", unmet),
                              ("Targets met", "Met in every run.", met),
                              ("Targets not measured",
                               "Missing from at least one run, or a repetition failed its check (not met).", unmeasured)):
        out += ["", "## " + title, "", note, ""]
        out += table_header + rows if rows else ["None."]

    out += ["", "## Reported, not targets", "",
            "Set against Chromium's end-to-end figure on software GL or against our own immediate path:",
            "no choice a user can act on, so never counted as wins. The floor pairs are the figures with targets.", ""]
    out += header + pair_rows(runs, pairs, targets_by_name, lambda p, o: is_reported(p, o, reported))
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("runs", nargs="+", help="build/bench-results.json of each run")
    parser.add_argument("--targets", default=DEFAULT_TARGETS)
    args = parser.parse_args()
    try:
        sys.stdout.write(summarize(args.runs, args.targets))
    except (OSError, ValueError, KeyError) as e:
        print("summarize.py: %s" % e, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
