"""Hand checks of tool_model.py: numbers worked out here another way (circle
intersections, closed forms, Newton's method) so the model is not only
consistent with itself, and the files of each scenario agree.

    python3 -m unittest discover -s tests/dragonbones -p 'test_tool_model.py'
"""

import json
import math
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import tool_model as tm  # noqa: E402

FOLDER = os.path.join(HERE, "..", "data", "dragonbones", "tool")
SCENARIOS = {sc["name"]: sc for sc in json.load(open(os.path.join(FOLDER, "scenarios.json")))}
D = math.pi / 180.0


def armature(name):
    return tm.Armature(tm.load(os.path.join(FOLDER, name)))


def bone(rec, name):
    return next(b["matrix"] for b in rec["bones"] if b["name"] == name)


def slot(rec, name):
    return next(s for s in rec["slots"] if s["name"] == name)


def newton(f, df, s):
    for _ in range(60):
        s -= f(s) / df(s)
    return s


def curve_y(r):
    """The curve [0.25, 0, 0.75, 1] of the inherit fixture at progress r:
    x(s) = 0.75 s + 0.75 s² − 0.5 s³, y(s) = 3 s² − 2 s³."""
    s = newton(lambda s: 0.75 * s + 0.75 * s * s - 0.5 * s ** 3 - r,
               lambda s: 0.75 + 1.5 * s - 1.5 * s * s, 0.5)
    return 3 * s * s - 2 * s ** 3


class HandChecks(unittest.TestCase):
    def assertClose(self, got, want, tol=1e-9):
        self.assertLessEqual(abs(got - want), tol, "%r != %r" % (got, want))

    def test_inherit_modes_under_a_skewed_reflected_parent(self):
        rec = tm.setup_pose(os.path.join(FOLDER, "inherit_55_ske.json"))
        # parent: skY 30, skX 20, scales (1.5, −0.8) at (10, −5): turned by
        # 30°, its scale-and-skew part is U = [[1.5, −0.8 sin 10°], [0, −0.8 cos 10°]]
        # (upper triangular, reflecting).
        c30, s30 = math.cos(30 * D), math.sin(30 * D)
        par = bone(rec, "parent")
        at = (par[0] * 12 + par[2] * 4 + par[4], par[1] * 12 + par[3] * 4 + par[5])
        cases = {
            # keeps all of the parent's linear part, not its translation
            "noTrans": [par[0] * math.cos(10 * D) + par[2] * math.sin(10 * D),
                        par[1] * math.cos(10 * D) + par[3] * math.sin(10 * D), None, None, 12.0, 4.0],
            # U × R(15°): the parent's scale and skew without its turn
            "noRot": [1.5 * math.cos(15 * D) - 0.8 * math.sin(10 * D) * math.sin(15 * D),
                      -0.8 * math.cos(10 * D) * math.sin(15 * D), None, None, at[0], at[1]],
            # R(30°) × diag(1, −1) × diag(2, 1): turn and reflection, no scale
            "noScale": [2 * c30, 2 * s30, s30, -c30, at[0], at[1]],
            # R(30°) × R(−20°): turn only
            "noScaleNoRefl": [math.cos(10 * D), math.sin(10 * D), -math.sin(10 * D), math.cos(10 * D),
                              at[0], at[1]],
        }
        for name, want in cases.items():
            got = bone(rec, name)
            for i, w in enumerate(want):
                if w is not None:
                    self.assertClose(got[i], w, 1e-12)

    def test_two_bone_ik_reaches_with_the_elbow_on_the_negative_side(self):
        rec = tm.setup_pose(os.path.join(FOLDER, "ik_55_ske.json"))
        # Both segments are 30 long (lower: 25 × scX 1.2), the target at
        # (40, 20): the elbow is where the circles of radius 30 around the
        # root and the target meet, midpoint (20, 10) ± 20 along (−1, 2)/√5.
        # Bending negative turns the upper bone past the target's direction.
        up = bone(rec, "upper")
        lo = bone(rec, "lower")
        self.assertClose(lo[4], 20 - 20 / math.sqrt(5))
        self.assertClose(lo[5], 10 + 40 / math.sqrt(5))
        self.assertClose(math.atan2(up[1], up[0]), math.atan2(lo[5], lo[4]))
        hand = bone(rec, "hand")
        self.assertClose(hand[4], 40.0)
        self.assertClose(hand[5], 20.0)
        # The lower bone keeps its 1.2 scale along its axis, aimed at the target.
        self.assertClose(math.hypot(lo[0], lo[1]), 1.2)
        self.assertClose(math.atan2(lo[1], lo[0]), math.atan2(20 - lo[5], 40 - lo[4]))
        # The one-bone constraint at weight 0.5 turns head half way to the target.
        head = bone(rec, "head")
        self.assertClose(math.atan2(head[1], head[0]), 0.5 * math.atan2(40.0, 60.0))

    def test_ik_out_of_reach_with_tweened_weight(self):
        arm = armature("ik_55_ske.json")
        steps = tm.run_calls(arm, [["play", "reach", 0], ["step", 0.125]])
        rec = steps[0]
        # Frame 3: target at (0, 0) + 3/4 of (40, 10) from its setup (40, 20);
        # weight 1 → 0.3 linearly over 6 frames: 0.65; out of reach (75 > 60),
        # so the chain points straight at the target, scaled by the weight.
        self.assertEqual(rec["ik"][0], {"name": "armIK", "weight": 0.65, "bendPositive": False})
        tx, ty = 70.0, 27.5
        self.assertClose(bone(rec, "target")[4], tx)
        up = bone(rec, "upper")
        self.assertClose(math.atan2(up[1], up[0]), 10 * D + 0.65 * (math.atan2(ty, tx) - 10 * D))

    def test_weighted_vertex_with_quarter_and_three_quarter_weights(self):
        rec = tm.setup_pose(os.path.join(FOLDER, "mesh_55_ske.json"))
        # slotPose S is bone a's bind matrix, so a's part of vertex (50, 10)
        # is G_a (50, 10). b's bind matrix is a's moved to (40, 0) of a, so
        # B_b⁻¹ S is a shift by (−40, 0), and G_b = G_a × T(40, 0) × R(−20°).
        a = bone(rec, "a")
        ux, uy = 10.0, 10.0
        c, s = math.cos(-20 * D), math.sin(-20 * D)
        via_b = (40 + c * ux - s * uy, s * ux + c * uy)
        x = 0.25 * 50 + 0.75 * via_b[0]
        y = 0.25 * 10 + 0.75 * via_b[1]
        want = (a[0] * x + a[2] * y + a[4], a[1] * x + a[3] * y + a[5])
        got = slot(rec, "body")["vertices"][4:6]
        # The bind matrices are given to 10 digits in the file.
        self.assertClose(got[0], want[0], 1e-7)
        self.assertClose(got[1], want[1], 1e-7)
        # Swapped weights would land more than a unit away.
        x2, y2 = 0.75 * 50 + 0.25 * via_b[0], 0.75 * 10 + 0.25 * via_b[1]
        self.assertGreater(math.hypot(got[0] - (a[0] * x2 + a[2] * y2 + a[4]),
                                      got[1] - (a[1] * x2 + a[3] * y2 + a[5])), 1.0)

    def test_eased_curved_and_short_way_tweens(self):
        arm = armature("inherit_55_ske.json")
        steps = tm.run_calls(arm, [["play", "move", 0], ["step", 0.125], ["step", 0.1875], ["step", 0.125]])
        # p = 3: tweenEasing 0.5 at r = 0.5 gives 0.625 of (8, −4).
        self.assertClose(bone(steps[0], "parent")[4], 10 + 8 * 0.625)
        self.assertClose(bone(steps[0], "parent")[5], -5 - 4 * 0.625)
        # p = 7.5: the curve at r = 0.25 from (8, −4) back to (0, 0).
        y = curve_y(0.25)
        self.assertClose(bone(steps[1], "parent")[4], 10 + 8 * (1 - y), 1e-5)
        self.assertClose(bone(steps[1], "parent")[5], -5 - 4 * (1 - y), 1e-5)
        # p = 10.5: rotate 170 → −170 goes the short way (+20), scX 0.5 → 1.
        y = curve_y(0.75)
        p = bone(steps[2], "parent")
        want = (30 + 170 + 20 * y) * D
        self.assertClose(math.remainder(math.atan2(p[1], p[0]) - want, 2 * math.pi), 0.0, 1e-5)
        self.assertClose(math.hypot(p[0], p[1]), 1.5 * (0.5 + 0.5 * y), 1e-5)
        # noRot eases in (−1: r²) over the whole animation: 90° × (10.5 / 12)².
        # It keeps the parent's scale and skew (U) but not its rotation.
        par = bone(steps[2], "parent")
        th = math.atan2(par[1], par[0])
        ua = math.cos(th) * par[0] + math.sin(th) * par[1]
        uc = math.cos(th) * par[2] + math.sin(th) * par[3]
        ud = -math.sin(th) * par[2] + math.cos(th) * par[3]
        nr = bone(steps[2], "noRot")
        r = (15 + 90 * (10.5 / 12) ** 2) * D
        self.assertClose(nr[0], ua * math.cos(r) + uc * math.sin(r), 1e-12)
        self.assertClose(nr[1], ud * math.sin(r), 1e-12)

    def test_colour_display_deform_and_draw_order(self):
        arm = armature("mesh_55_ske.json")
        steps = tm.run_calls(arm, [["play", "bend", 0], ["step", 0.125], ["step", 0.125]])
        pic = slot(steps[0], "pic")
        self.assertEqual(pic["displayIndex"], 0)
        self.assertEqual(pic["colorMultiplier"], [0.75, 1.0, 1.0, 1.0])
        self.assertEqual(pic["colorOffset"], [0.0, 10.0, 0.0, 0.0])
        self.assertEqual(slot(steps[1], "pic")["displayIndex"], 1)
        # patch: vertex 0 moves by (0, 4 → −4) over 12 frames: 2 at frame 3,
        # in the slot's space (bone b × the display's 10° turn, at x 5).
        b = bone(steps[0], "b")
        c, s = math.cos(10 * D), math.sin(10 * D)
        m = (b[0] * c + b[2] * s, b[1] * c + b[3] * s, -b[0] * s + b[2] * c, -b[1] * s + b[3] * c,
             b[0] * 5 + b[4], b[1] * 5 + b[5])
        v = slot(steps[0], "patch")["vertices"]
        self.assertClose(v[0], m[2] * 2 + m[4])
        self.assertClose(v[1], m[3] * 2 + m[5])
        order = tm.run_calls(armature("mesh_55_ske.json"), [["play", "order", 1], ["step", 0], ["step", 0.375]])
        self.assertEqual(order[0]["drawOrder"], ["patch", "pic", "body"])
        self.assertEqual(order[1]["drawOrder"], ["body", "pic", "patch"])

    def test_several_loop_ends_in_one_advance_and_time_scale(self):
        one = tm.run_calls(armature("mesh_55_ske.json"), [["play", "bend", 0], ["step", 0.125]])[0]
        many = tm.run_calls(armature("mesh_55_ske.json"), [["play", "bend", 0], ["step", 3 * 0.5 + 0.125]])[0]
        self.assertEqual(many["states"][0]["currentPlayTimes"], 3)
        self.assertLess(tm.largest_difference(one["bones"], many["bones"])[0], 1e-12)
        fast = tm.run_calls(armature("mesh_55_ske.json"),
                            [["play", "bend", 0], ["timeScale", 2], ["step", 0.0625]])[0]
        self.assertLess(tm.largest_difference(one["slots"], fast["slots"])[0], 1e-12)
        twice = tm.run_calls(armature("mesh_55_ske.json"), [["play", "bend", 2], ["step", 5.0]])[0]
        self.assertEqual(twice["states"][0]["currentTime"], 0.5)
        self.assertEqual(twice["states"][0]["currentPlayTimes"], 2)

    def test_fade_mixes_bones_and_leaves_slots_to_the_new_state(self):
        # bend stopped at frame 6 (b: +(5, −5), +40°, scale (1.2, 0.9)), then
        # order fades in over 0.25 s: after 0.125 s bend weighs 0.5 and no
        # longer controls slots; order animates no bone.
        arm = armature("mesh_55_ske.json")
        steps = tm.run_calls(arm, [["gotoAndStopByFrame", "bend", 6], ["step", 0],
                                   ["fadeIn", "order", 0.25, -1, 0, "", 3], ["step", 0.125]])
        rec = steps[1]
        a = bone(rec, "a")
        want = tm.mat_mul(a, tm.transform_matrix((40 + 2.5, -2.5, 0.0, 0.0, 1.1, 0.95)))
        for g, w in zip(bone(rec, "b"), want):
            self.assertClose(g, w)
        # body's deform (vertex 2 + (6, −3) at frame 6) went with bend's control:
        # the vertex is 0.25 of a's (50, 10) and 0.75 of b's (10, 10).
        pa, pb = tm.mat_apply(a, 50.0, 10.0), tm.mat_apply(want, 10.0, 10.0)
        v = slot(rec, "body")["vertices"]
        self.assertClose(v[4], 0.25 * pa[0] + 0.75 * pb[0], 1e-7)
        self.assertClose(v[5], 0.25 * pa[1] + 0.75 * pb[1], 1e-7)
        self.assertEqual(slot(rec, "pic")["displayIndex"], 1)      # kept
        self.assertEqual(rec["drawOrder"], ["patch", "pic", "body"])  # order at frame 3
        self.assertEqual([s["fadeProgress"] for s in rec["states"]], [0.5, 0.5])


class Files(unittest.TestCase):
    def test_every_file_of_a_scenario_gives_the_same_poses(self):
        for name, sc in SCENARIOS.items():
            first = tm.run_scenario(FOLDER, sc)
            problems, _ = tm.check_files(FOLDER, sc, first)
            self.assertEqual(problems, [], name)

    def test_expected_file_is_current(self):
        with open(os.path.join(HERE, "tool_expected.json")) as f:
            expected = json.load(f)
        for name, sc in SCENARIOS.items():
            diff, where = tm.largest_difference(expected["scenarios"][name]["steps"], tm.run_scenario(FOLDER, sc))
            self.assertLessEqual(diff, 1e-12, "%s at %s: regenerate tool_expected.json" % (name, where))


if __name__ == "__main__":
    unittest.main()
