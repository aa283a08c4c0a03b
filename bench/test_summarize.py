"""summarize.py on two small runs against the real targets table."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def aggregates(name, median, low, high, unit="ms", mean=None, counters=None):
    """A pair side as pairturns reports it: mean, median, min and max, with
    counters given per statistic ({"median": {"cpu": 1.0}, ...})."""
    run_name = name + "/iterations:2/repeats:9/manual_time"
    return [dict({"name": "%s_%s" % (run_name, which), "run_name": run_name, "run_type": "aggregate",
                  "aggregate_name": which, "real_time": value, "cpu_time": 0.0, "time_unit": unit},
                 **(counters or {}).get(which, {}))
            for which, value in (("mean", median if mean is None else mean), ("median", median), ("min", low),
                                 ("max", high))]


def repetitions(name, times, failed=None, message="a login failed"):
    """A pair side as the results file holds it: every repetition, the one
    at index `failed` ending in an error, then the aggregates of the others
    (Google Benchmark leaves a failed repetition out of them)."""
    run_name = name + "/iterations:20/repeats:%d/manual_time" % len(times)
    entries = []
    for i, t in enumerate(times):
        entry = {"name": run_name, "run_name": run_name, "run_type": "iteration", "repetitions": len(times),
                 "repetition_index": i, "iterations": 20, "real_time": t, "cpu_time": 0.0, "time_unit": "us"}
        if i == failed:
            entry.update({"error_occurred": True, "error_message": message, "iterations": 0, "real_time": 0.0})
        entries.append(entry)
    kept = sorted(t for i, t in enumerate(times) if i != failed)
    return entries + aggregates(name, kept[len(kept) // 2], kept[0], kept[-1], "us")


def login_run(failed=None):
    return {"context": {}, "benchmarks": repetitions("sdk_login_request/ours", [200, 190, 210], failed) +
            repetitions("sdk_login_request/baseline", [180, 170, 190])}


def run(hot_update_baseline, xhr_error=False):
    entries = (aggregates("xhr_large/ours", 100, 90, 120) + aggregates("xhr_large/baseline", 95, 85, 130) +
               aggregates("hot_update/ours", 2000, 1900, 2100) +
               aggregates("hot_update/baseline", hot_update_baseline, 1000, 2500) +
               aggregates("gl_uniform4f/ours", 120, 110, 130, "ns") +
               aggregates("gl_uniform4f_floor/callback", 100, 95, 105, "ns") +
               aggregates("gl_sprite_mix/ours", 1.3, 1.2, 1.4, "us") +
               aggregates("gl_sprite_mix/baseline", 27, 26, 28, "us"))
    if xhr_error:
        entries = [e for e in entries if not e["name"].startswith("xhr_large/baseline")]
        entries.append({"name": "xhr_large/baseline", "run_name": "xhr_large/baseline", "run_type": "iteration",
                        "error_occurred": True, "error_message": "no node peer"})
    return {"context": {}, "benchmarks": entries}


def section(text, title):
    start = text.index("## " + title)
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else None]


class Summarize(unittest.TestCase):
    def summarize(self, *runs):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for i, results in enumerate(runs):
                paths.append(os.path.join(folder, "run%d.json" % i))
                with open(paths[-1], "w") as f:
                    json.dump(results, f)
            done = subprocess.run([sys.executable, os.path.join(HERE, "summarize.py")] + paths,
                                  capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_a_target_is_met_only_when_both_runs_meet_it(self):
        # hot_update: 0.75 in run 1, 0.6 in run 2 (>= 0.7); xhr_large 0.95 twice (>= 0.8).
        text = self.summarize(run(1500), run(1200))
        self.assertIn("| `hot_update` | ≥ 0.7 | 0.750 | 0.600 |", section(text, "Targets not met"))
        self.assertIn("| `xhr_large` | ≥ 0.8 | 0.950 | 0.950 |", section(text, "Targets met"))

    def test_pairs_show_each_side_per_run_and_le_targets_against_their_reference(self):
        pairs = section(self.summarize(run(1500), run(1200)), "Pairs")
        self.assertIn("| `xhr_large` | ≥ 0.8 | 1 | 100 ms (90-120) | 95 ms (85-130) | 0.950 |", pairs)
        self.assertIn("|  |  | 2 | 2 s (1.9-2.1) | 1.2 s (1-2.5) | 0.600 |", pairs)
        # ours over the empty callback, the target's named reference.
        self.assertIn("| `gl_uniform4f` against `gl_uniform4f_floor/callback` | ours ≤ 1.4× "
                      "`gl_uniform4f_floor/callback` | 1 | 120 ns (110-130) | 100 ns (95-105) | 1.20× |", pairs)

    def test_reported_pairs_stay_out_of_pairs_and_targets(self):
        text = self.summarize(run(1500), run(1500))
        self.assertIn("`gl_sprite_mix`", section(text, "Reported, not targets"))
        for title in ("Pairs", "Targets not met", "Targets met", "Targets not measured"):
            self.assertNotIn("`gl_sprite_mix`", section(text, title))

    def test_a_comparison_against_chromium_is_reported_apart_from_its_pair(self):
        results = {"context": {}, "benchmarks": aggregates("scene_frame/ours", 8.5, 8.1, 8.8) +
                   aggregates("scene_frame/baseline", 7.4, 7.1, 7.7) +
                   aggregates("scene_frame/chromium", 161, 135, 195)}
        text = self.summarize(results, results)
        self.assertIn("| `scene_frame` | ours ≤ 1.3× (means) | 1 |", section(text, "Pairs"))
        self.assertNotIn("chromium", section(text, "Pairs"))
        self.assertIn("| `scene_frame` against `scene_frame/chromium` |  | 1 | 8.5 ms (8.1-8.8) | 161 ms (135-195) |",
                      section(text, "Reported, not targets"))

    def test_scene_frame_is_read_from_the_means_of_every_turn_with_its_overhead_beside(self):
        # Medians 8.5 against 7.4 ms (1.15x) but means 10 against 7.5 ms (1.33x, > 1.3).
        overhead = {"mean": {"overhead_us": 2500.0}, "median": {"overhead_us": 1100.0}}
        results = {"context": {}, "benchmarks": aggregates("scene_frame/ours", 8.5, 8.1, 14, mean=10,
                                                           counters=overhead) +
                   aggregates("scene_frame/baseline", 7.4, 7.1, 7.9, mean=7.5)}
        text = self.summarize(results, results)
        self.assertIn("| `scene_frame` | ours ≤ 1.3× (means) | 1.33× | 1.33× |", section(text, "Targets not met"))
        self.assertIn("| `scene_frame` | ours ≤ 1.3× (means) | 1 | mean 10 ms (8.1-14) | mean 7.5 ms (7.1-7.9) | 1.33× |",
                      section(text, "Pairs"))
        self.assertIn("| `scene_frame` `overhead_us` (mean) |  | 1 | 2500 | — |  |", section(text, "Pairs"))

    def test_a_counter_target_compares_both_sides_counters(self):
        # xhr_large: 0.950 on time (>= 0.8) but 2.5x the baseline's CPU a body (<= 1.5x).
        cpu = lambda us: {which: {"cpu_us_per_request": us} for which in ("mean", "median", "min", "max")}
        results = {"context": {}, "benchmarks": aggregates("xhr_large/ours", 100, 90, 120, counters=cpu(30000)) +
                   aggregates("xhr_large/baseline", 95, 85, 130, counters=cpu(12000))}
        text = self.summarize(results, results)
        self.assertIn("| `xhr_large` | ≥ 0.8 | 0.950 | 0.950 |", section(text, "Targets met"))
        self.assertIn("| `xhr_large` | `cpu_us_per_request` ours ≤ 1.5× | 2.50× | 2.50× |",
                      section(text, "Targets not met"))
        self.assertIn("| `xhr_large` `cpu_us_per_request` | `cpu_us_per_request` ours ≤ 1.5× | 1 | 30000 | 12000 | 2.50× |",
                      section(text, "Pairs"))

    def test_a_side_that_failed_in_one_run_leaves_its_target_unmeasured(self):
        text = self.summarize(run(1500), run(1500, xhr_error=True))
        self.assertIn("| `xhr_large` | ≥ 0.8 | 0.950 | not measured |", section(text, "Targets not measured"))
        self.assertIn("error: no node peer", section(text, "Pairs"))

    def test_a_failed_repetition_leaves_its_target_unmeasured_though_the_others_meet_it(self):
        # The two sides' medians without the failed repetition give 0.947 (>= 0.8).
        text = self.summarize(login_run(), login_run(failed=1))
        self.assertIn("| `sdk_login_request` | ≥ 0.8 | 0.900 | not measured: a repetition failed its check |",
                      section(text, "Targets not measured"))
        self.assertNotIn("sdk_login_request", section(text, "Targets met"))
        self.assertIn("| 2 | error: 1 of 3 repetitions failed: a login failed | 180 µs (170-190) | — |",
                      section(text, "Pairs"))


if __name__ == "__main__":
    unittest.main()
