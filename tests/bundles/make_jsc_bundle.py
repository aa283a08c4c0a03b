"""Writes the "jsc" test bundle: the scripts of SOURCE encrypted with XXTEA
(our own Python, independent of the runtime's C++), some gzip-compressed
first, plus broken ".jsc" files. The key is ENGINE_SCRIPT_KEY, the variable
the runtime reads too.

usage: make_jsc_bundle.py SOURCE OUT
"""
import gzip
import os
import struct
import sys

DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF


def xxtea_encrypt(payload, key, length=None):
    """The corrected block TEA over little-endian words. The plaintext is the
    payload padded with zeros to whole words, then a word holding its length
    (or `length`)."""
    k = struct.unpack('<4I', (key + b'\0' * 16)[:16])
    length = len(payload) if length is None else length
    plain = payload + b'\0' * (-len(payload) % 4) + struct.pack('<I', length)
    v = list(struct.unpack('<%dI' % (len(plain) // 4), plain))
    n = len(v)
    if n > 1:
        total = 0
        z = v[n - 1]
        for _ in range(6 + 52 // n):
            total = (total + DELTA) & MASK
            e = (total >> 2) & 3
            for p in range(n):
                y = v[(p + 1) % n]
                mx = ((((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((total ^ y) + (k[(p & 3) ^ e] ^ z))) & MASK
                v[p] = (v[p] + mx) & MASK
                z = v[p]
    return struct.pack('<%dI' % n, *v)


def fixture(name, completion):
    """A script that records that it ran and gives `completion`."""
    return "loaded.push('%s');\n'%s';\n" % (name, completion)


def padded_fixture(residue):
    """A fixture whose length leaves `residue` bytes in its last word, so that
    every valid length word of a given word count is used."""
    script = fixture('pad%d' % residue, 'pad')
    return script + ' ' * ((residue - len(script)) % 4)


def big_script():
    # Inflates to far more than one inflate buffer.
    lines = ['var bigTotal = 0;'] + ['bigTotal += %d;' % i for i in range(20000)] + ["loaded.push('big');", 'bigTotal;']
    return '\n'.join(lines) + '\n'


def main():
    source, out = sys.argv[1], sys.argv[2]
    key = os.environ['ENGINE_SCRIPT_KEY'].encode()
    other_key = key[:-1] + (b'0' if key[-1:] != b'0' else b'1')

    def read(relative):
        with open(os.path.join(source, relative), 'rb') as f:
            return f.read()

    def text(s):
        return s.encode()

    # (file in the bundle, payload, how it is written)
    #   plain: as is; xxtea / xxtea+gzip: encrypted, gzip-compressed first or not;
    #   wrong-key: encrypted with another key; bad-length: a length word one
    #   byte past the payload's words; bad-gzip: gzip magic over a cut stream.
    cases = [
        ('jsb-adapter/jsb-builtin.jsc', read('../common/jsb-adapter/jsb-builtin.js'), 'xxtea'),
        ('main.jsc', read('main.js'), 'xxtea+gzip'),
        ('lib/outer.jsc', read('lib/outer.js'), 'xxtea+gzip'),
        ('lib/inner.jsc', read('lib/inner.js'), 'xxtea'),
        ('words.jsc', text(fixture('words', 'words payload')), 'xxtea'),
    ] + [('pad%d.jsc' % r, text(padded_fixture(r)), 'xxtea') for r in range(4)] + [
        ('gzip.jsc', text(fixture('gzip', 'gzip payload')), 'xxtea+gzip'),
        ('big.jsc', text(big_script()), 'xxtea+gzip'),
        # Two gzip members one after the other: one stream, both inflated.
        ('members.jsc', gzip.compress(text("loaded.push('member1');\n")) +
         gzip.compress(text("loaded.push('member2');\n'members payload';\n")), 'xxtea'),
        # Both forms exist: the encrypted one is read.
        ('twin.js', text(fixture('twin.js', 'plain twin')), 'plain'),
        ('twin.jsc', text(fixture('twin.jsc', 'encrypted twin')), 'xxtea'),
        # Broken ".jsc" files; their plain twins must not be read instead.
        ('wrong-key.jsc', text(fixture('wrong-key', 'decrypted')), 'wrong-key'),
        ('wrong-key.js', text(fixture('wrong-key.js', 'fallback')), 'plain'),
        ('bad-length.jsc', text(fixture('bad-length', 'decrypted')), 'bad-length'),
        ('bad-length.js', text(fixture('bad-length.js', 'fallback')), 'plain'),
        ('bad-gzip.jsc', gzip.compress(text(fixture('bad-gzip', 'decrypted')))[:-12], 'xxtea'),
        ('four-bytes.jsc', b'', 'xxtea'),  # an empty payload: the length word alone
        ('empty.jsc', b'', 'plain'),
        ('empty.js', text(fixture('empty.js', 'fallback')), 'plain'),
    ]
    for name, payload, how in cases:
        if how == 'xxtea':
            data = xxtea_encrypt(payload, key)
        elif how == 'xxtea+gzip':
            data = xxtea_encrypt(gzip.compress(payload), key)
        elif how == 'wrong-key':
            data = xxtea_encrypt(payload, other_key)
        elif how == 'bad-length':
            # One byte more than the padded payload holds.
            data = xxtea_encrypt(payload, key, length=len(payload) + (-len(payload) % 4) + 1)
        else:
            data = payload
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
