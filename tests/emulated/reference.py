"""The token format written out plainly in Python, apart from the library's
code, for the emulated calls of call_library.py: TEA with big-endian words
under the key a, b, c, 0 (the build's default key for 0, 0, 0), Python's own
Base64 for encoding, the lenient decoding, the number and hex-comma texts of
the JNI methods, and Java strings as modified UTF-8.
"""
import base64
import struct

DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF
ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def read_key_file(path):
    with open(path) as f:
        digits = "".join(f.read().split())
    if len(digits) != 32:
        raise ValueError("the key file does not hold 32 hex digits")
    return tuple(int(digits[8 * i:8 * i + 8], 16) for i in range(4))


def key_words(a, b, c, default_key):
    if a == 0 and b == 0 and c == 0:
        return default_key
    return (a & MASK, b & MASK, c & MASK, 0)


def key_bytes(words):
    return struct.pack(">4I", *words)


def padded(data):
    return data + bytes(-len(data) % 8)


def encipher(data, k):
    out = bytearray()
    for at in range(0, len(data), 8):
        v0, v1 = struct.unpack_from(">II", data, at)
        total = 0
        for _ in range(32):
            total = (total + DELTA) & MASK
            v0 = (v0 + ((((v1 << 4) & MASK) + k[0]) ^ (v1 + total) ^ ((v1 >> 5) + k[1]))) & MASK
            v1 = (v1 + ((((v0 << 4) & MASK) + k[2]) ^ (v0 + total) ^ ((v0 >> 5) + k[3]))) & MASK
        out += struct.pack(">II", v0, v1)
    return bytes(out)


def decipher(data, k):
    out = bytearray()
    for at in range(0, len(data), 8):
        v0, v1 = struct.unpack_from(">II", data, at)
        total = (DELTA * 32) & MASK
        for _ in range(32):
            v1 = (v1 - ((((v0 << 4) & MASK) + k[2]) ^ (v0 + total) ^ ((v0 >> 5) + k[3]))) & MASK
            v0 = (v0 - ((((v1 << 4) & MASK) + k[0]) ^ (v1 + total) ^ ((v1 >> 5) + k[1]))) & MASK
            total = (total - DELTA) & MASK
        out += struct.pack(">II", v0, v1)
    return bytes(out)


def base64_encode(data):
    return base64.b64encode(data)


def token(payload, words):
    return base64_encode(encipher(padded(payload), words))


def lenient_base64(text):
    """A character outside the alphabet, '=' included, reads as 0; a '=' in
    each of the last two places drops one byte; None unless the length is a
    multiple of 4."""
    if len(text) % 4:
        return None
    pads = (text[-1:] == b"=") + (text[-2:-1] == b"=") if text else 0
    out = bytearray()
    for g in range(0, len(text), 4):
        value = 0
        for ch in text[g:g + 4]:
            at = ALPHABET.find(chr(ch)) if ch < 128 else -1
            value = value << 6 | max(at, 0)
        out += value.to_bytes(3, "big")
    return bytes(out[:len(out) - pads])


def jni_decrypt(text, words):
    cipher = lenient_base64(modified_utf8([ord(ch) for ch in text]))
    if not cipher or len(cipher) % 8:
        return None
    return decipher(cipher, words)


def number_block(text):
    """The block of (int)strtoll(text, NULL, 10), a 64-bit value clamped, in
    the C locale."""
    chars = text.encode("utf-8")
    i = 0
    while i < len(chars) and chars[i] in b" \t\n\v\f\r":
        i += 1
    negative = chars[i:i + 1] == b"-"
    if chars[i:i + 1] in (b"-", b"+"):
        i += 1
    magnitude = 0
    while i < len(chars) and 48 <= chars[i] <= 57:
        magnitude = magnitude * 10 + chars[i] - 48
        i += 1
    magnitude = min(magnitude, 2**63 if negative else 2**63 - 1)
    value = (-magnitude if negative else magnitude) & MASK
    return struct.pack(">I", value) + bytes(4)


def hex_digit(ch):
    return int(chr(ch), 16) if chr(ch) in "0123456789abcdefABCDEF" else -1


def hex_pair(first, second):
    """A pair as sscanf("%2x") reads it: leading white space, or a sign, then
    digits up to the width."""
    if first in b" \t\n\v\f\r":
        return hex_digit(second)
    if first in b"+-":
        digit = hex_digit(second)
        return -1 if digit < 0 else (-digit) & 0xFF if first == ord("-") else digit
    high = hex_digit(first)
    if high < 0:
        return -1
    low = hex_digit(second)
    return high if low < 0 else high << 4 | low


def hex_comma_payload(text):
    """One byte per pair of each comma-separated item, 0x2C between items;
    None when a pair does not convert or nothing is left."""
    chars = modified_utf8([ord(ch) for ch in text])
    out = bytearray()
    items = chars.split(b",")
    for n, item in enumerate(items):
        for p in range(0, len(item) - 1, 2):
            value = hex_pair(item[p], item[p + 1])
            if value < 0:
                return None
            out.append(value)
        if n + 1 < len(items):
            out.append(0x2C)
    return bytes(out) if out else None


def modified_utf8(units):
    out = bytearray()
    for u in units:
        if 0 < u < 0x80:
            out.append(u)
        elif u < 0x800:
            out += bytes((0xC0 | u >> 6, 0x80 | u & 0x3F))
        else:
            out += bytes((0xE0 | u >> 12, 0x80 | u >> 6 & 0x3F, 0x80 | u & 0x3F))
    return bytes(out)


def units_of_modified_utf8(data):
    units, i = [], 0
    while i < len(data):
        b = data[i]
        if b < 0x80:
            units.append(b)
            i += 1
        elif b < 0xE0:
            units.append((b & 0x1F) << 6 | data[i + 1] & 0x3F)
            i += 2
        else:
            units.append((b & 0x0F) << 12 | (data[i + 1] & 0x3F) << 6 | data[i + 2] & 0x3F)
            i += 3
    return units


def text_of_units(units):
    return "".join(map(chr, units))


def table_plain(length):
    """The inputs of tests/data/token-table.txt: xorshift32 bytes seeded by
    the length."""
    state = (0x9E3779B9 ^ length) & MASK
    out = bytearray()
    for _ in range(length):
        state ^= (state << 13) & MASK
        state ^= state >> 17
        state ^= (state << 5) & MASK
        out.append(state & 0xFF)
    return bytes(out)


def fnv1a64(data):
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value
