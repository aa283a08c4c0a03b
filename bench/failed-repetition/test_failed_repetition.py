"""A real run whose pair fails one repetition of nine on purpose: the failure
reaches the console and the results file, and summarize.py does not count
the target as met.

    test_failed_repetition.py PATH/TO/failed-repetition-bench
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SUMMARIZE = os.path.join(HERE, "..", "summarize.py")
BENCH = None


def section(text, title):
    start = text.index("## " + title)
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else None]


class FailedRepetition(unittest.TestCase):
    def test_the_failed_repetition_reaches_the_results_and_the_target_is_not_met(self):
        with tempfile.TemporaryDirectory() as folder:
            results = os.path.join(folder, "results.json")
            ran = subprocess.run([BENCH, "--benchmark_out=" + results, "--benchmark_out_format=json"],
                                 capture_output=True, text=True, timeout=120)
            self.assertEqual(ran.returncode, 0, ran.stderr)
            self.assertIn("the check failed on purpose", ran.stdout)
            with open(results) as f:
                entries = json.load(f)["benchmarks"]
            failed = [e["name"] for e in entries if e.get("error_occurred")]
            self.assertEqual(failed, ["failed_repetition/ours/iterations:4/repeats:9/manual_time"])

            targets = os.path.join(folder, "targets.json")
            with open(targets, "w") as f:
                json.dump({"targets": [{"name": "failed_repetition", "measure": "ratio", "op": ">=", "value": 0.1}]}, f)
            summary = subprocess.run([sys.executable, "-B", SUMMARIZE, results, results, "--targets", targets],
                                     capture_output=True, text=True)
        self.assertEqual(summary.returncode, 0, summary.stderr)
        self.assertIn("| `failed_repetition` | ≥ 0.1 | not measured: a repetition failed its check | "
                      "not measured: a repetition failed its check |", section(summary.stdout, "Targets not measured"))
        self.assertIn("None.", section(summary.stdout, "Targets met"))


if __name__ == "__main__":
    BENCH = sys.argv.pop(1)
    unittest.main()
