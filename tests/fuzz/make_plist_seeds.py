"""Writes the seed corpus of the property-list fuzzer (corpus-plist/): small
XML and binary documents of every type, documents nested past the 512-level
limit and at it, comments hiding closing tags, shared and cyclic binary
references.

usage: make_plist_seeds.py OUT_DIR
"""
import plistlib, struct, sys, os
out = sys.argv[1]
def w(name, data):
    open(os.path.join(out, name), 'wb').write(data)
value = {'name': 'x', 'n': 3, 'big': 2**40, 'neg': -7, 'real': 1.5, 'yes': True, 'no': False,
         'list': [1, 'two', {'k': []}, b'\x00\x01'], 'text': 'h\u00e9llo <&>', 'empty': {}}
w('every-type.xml', plistlib.dumps(value, fmt=plistlib.FMT_XML))
w('every-type.bin', plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
w('array.bin', plistlib.dumps([1, [2, [3, ['four']]]], fmt=plistlib.FMT_BINARY))
w('doctype-comments.xml', b'<?xml version="1.0"?>\n<!DOCTYPE plist [ <!ENTITY x ">"> ]>\n<plist version="1.0"><!-- <array> --><dict><key a=">">k</key><string><![CDATA[</dict>]]></string><key>e</key><array/></dict></plist>\n')
def xml_deep(levels, start, end, inner=b'<integer>1</integer>'):
    return b'<?xml version="1.0"?><plist version="1.0">' + start * levels + inner + end * levels + b'</plist>'
w('deep-arrays-600.xml', xml_deep(600, b'<array>', b'</array>'))
w('deep-dicts-600.xml', xml_deep(600, b'<dict><key>a</key>', b'</dict>'))
w('deep-arrays-512.xml', xml_deep(512, b'<array>', b'</array>'))
w('deep-comments.xml', xml_deep(600, b'<array><!-- </array> -->', b'</array>'))
def bplist(objects, ref=2, off=2):
    data = b'bplist00'
    offsets = []
    for o in objects:
        offsets.append(len(data)); data += o
    table = len(data)
    for o in offsets: data += o.to_bytes(off, 'big')
    data += b'\0' * 6 + bytes([off, ref]) + struct.pack('>QQQ', len(objects), 0, table)
    return data
def bin_deep(levels, dicts=False, shared=False):
    objs = []
    value, key = levels, levels + 1
    for i in range(levels):
        nxt = i + 1 if i + 1 < levels else value
        if dicts:
            objs.append(bytes([0xD1]) + key.to_bytes(2, 'big') + nxt.to_bytes(2, 'big'))
        else:
            refs = [nxt, nxt] if shared else [nxt]
            objs.append(bytes([0xA0 | len(refs)]) + b''.join(r.to_bytes(2, 'big') for r in refs))
    objs.append(b'\x10\x01'); objs.append(b'\x51a')
    return bplist(objs)
w('deep-arrays-600.bin', bin_deep(600))
w('deep-dicts-600.bin', bin_deep(600, dicts=True))
w('deep-arrays-512.bin', bin_deep(512))
w('shared-40.bin', bin_deep(40, shared=True))
w('cycle.bin', bplist([b'\xA1\x00\x01', b'\xA1\x00\x00']))
