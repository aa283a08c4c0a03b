"""The .skel 3.8 encoder against the note's hand decodes, and the committed
fixtures against what the encoder writes for their JSON twins."""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skel38_encoder as enc  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "spine", "skel38")


def f32(hex_text):
    return struct.unpack(">f", bytes.fromhex(hex_text))[0]


def skeleton(**extra):
    doc = {"skeleton": {"hash": "dioB74H3XfmkXcikmEyWq5W/qWQ", "spine": "3.8.55",
                        "x": f32("c44a4a6e"), "y": f32("c29313de"),
                        "width": f32("44a00831"), "height": f32("4481ee2f"),
                        "fps": 30, "images": "./images/", "audio": ""},
           "bones": [{"name": "root"}]}
    doc.update(extra)
    return doc


HEADER = (b"\x1c" + b"dioB74H3XfmkXcikmEyWq5W/qWQ" + b"\x07" + b"3.8.55"
          + bytes.fromhex("c44a4a6e c29313de 44a00831 4481ee2f 01 41f00000")
          + b"\x0a" + b"./images/" + b"\x01")


class HandDecodes(unittest.TestCase):
    def test_header_of_a_real_export(self):
        data = enc.encode(skeleton())
        self.assertEqual(data[:len(HEADER)], HEADER)
        self.assertEqual(data[len(HEADER)], 0)  # empty string table

    def test_root_and_hip_bones(self):
        doc = skeleton(bones=[
            {"name": "root"},
            {"name": "hip", "parent": "root", "rotation": f32("410f5220"), "x": f32("c2f50a4e"),
             "y": f32("43c452f1"), "color": "fbff00ff"}])
        data = enc.encode(doc)
        zero = bytes(4)
        one = bytes.fromhex("3f800000")
        root = b"\x05root" + zero * 3 + one * 2 + zero * 3 + b"\x00\x00" + bytes.fromhex("9b9b9bff")
        hip = (b"\x04hip" + b"\x00" + bytes.fromhex("410f5220 c2f50a4e 43c452f1") + one * 2 + zero * 3
               + b"\x00\x00" + bytes.fromhex("fbff00ff"))
        self.assertEqual(data[len(HEADER) + 1:][:1 + len(root) + len(hip)], b"\x02" + root + hip)

    def test_without_nonessential_data(self):
        doc = {"skeleton": {"spine": "3.8.1"}, "bones": [{"name": "root"}]}
        # null hash, version, four zero floats, nonessential false, no table strings
        self.assertEqual(enc.encode(doc)[:25], b"\x00\x063.8.1" + bytes(16) + b"\x00\x00")
        doc["bones"][0]["color"] = "ffffffff"
        with self.assertRaises(enc.EncodeError):
            enc.encode(doc)

    def test_dark_colours_of_a_real_export(self):
        # Slot "eyeball" and a two-colour key of an editor 3.8.55 export.
        doc = skeleton(slots=[{"name": "eyeball", "bone": "root", "color": "dfa921ff", "dark": "c57c1e"}],
                       animations={"tint": {"slots": {"eyeball": {"twoColor": [
                           {"light": "aaff80ff", "dark": "083e00"}]}}}})
        data = enc.encode(doc)
        slot = b"\x01\x08eyeball\x00" + bytes.fromhex("dfa921ff 00c57c1e") + b"\x00\x00"
        self.assertIn(slot, data)
        key = bytes.fromhex("00 01 02 01 00000000 aaff80ff 00083e00")
        self.assertIn(key, data)

    def test_event_without_a_string(self):
        # The editor writes an empty string (01) where its JSON has no "string".
        data = enc.encode(skeleton(events={"mark": {}}))
        # event count, name, int, float, string "", audio null; no animations
        self.assertTrue(data.endswith(bytes.fromhex("01 01 00 00000000 01 00 00")), data.hex())

    def test_varints(self):
        for value, signed, expected in [
                (0, False, "00"), (127, False, "7f"), (128, False, "8001"), (300, False, "ac02"),
                (0xFFFFFFFF, False, "ffffffff0f"), (-1, False, "ffffffff0f"), (-3, False, "fdffffff0f"),
                (0, True, "00"), (-1, True, "01"), (1, True, "02"), (-42, True, "53"),
                (123456789, True, "aab4de75"), (1 << 28, False, "8080808001"), (-(1 << 31), True, "ffffffff0f")]:
            w = enc.Writer()
            w.varint(value, signed)
            self.assertEqual(w.buf.hex(), expected, (value, signed))

    def test_strings(self):
        for text, expected in [(None, "00"), ("", "01"), ("é", "03c3a9"), ("x" * 200, "c901" + "78" * 200)]:
            w = enc.Writer()
            w.string(text)
            self.assertEqual(w.buf.hex(), expected)

    def test_refuses_other_versions(self):
        with self.assertRaises(enc.EncodeError):
            enc.encode({"skeleton": {"spine": "3.7.94"}, "bones": [{"name": "root"}]})


class Fixtures(unittest.TestCase):
    def test_committed_skel_files_are_what_the_encoder_writes(self):
        pairs = list(enc.fixture_pairs(FIXTURES))
        self.assertGreaterEqual(len(pairs), 10)
        for json_path, skel_path in pairs:
            with self.subTest(os.path.basename(json_path)):
                with open(skel_path, "rb") as f:
                    self.assertEqual(f.read(), enc.encode_file(json_path),
                                     f"regenerate: skel38_encoder.py --write {FIXTURES}")


if __name__ == "__main__":
    unittest.main()
