#!/usr/bin/env python3
"""Checks the ad hoc code signature of a 64-bit Mach-O file as macOS's kernel
does when it maps a page: the code directory must cover the file up to the
signature, and each page's SHA-256 must be the one it lists. macOS on Apple
silicon runs no arm64 code without such a signature.
Prints what it found; exits 1 with the reason when the signature is missing
or a hash does not match.
  check_code_signature.py MACHO_FILE
"""
import hashlib
import struct
import sys

LC_CODE_SIGNATURE = 0x1D
SUPERBLOB_MAGIC = 0xFADE0CC0
CODE_DIRECTORY_MAGIC = 0xFADE0C02
CODE_DIRECTORY_SLOT = 0
ADHOC_FLAG = 0x2
SHA256_HASH_TYPE = 2


def signature_range(image):
    magic, _, _, _, ncmds, _, _, _ = struct.unpack_from("<IiiIIIII", image, 0)
    if magic != 0xFEEDFACF:
        raise ValueError("not a 64-bit little-endian Mach-O file")
    offset = 32
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<II", image, offset)
        if cmd == LC_CODE_SIGNATURE:
            return struct.unpack_from("<II", image, offset + 8)
        offset += cmdsize
    raise ValueError("no LC_CODE_SIGNATURE load command: the file is not signed")


def code_directory(image, blob_offset):
    magic, _, count = struct.unpack_from(">III", image, blob_offset)
    if magic != SUPERBLOB_MAGIC:
        raise ValueError("the signature is no embedded signature blob")
    for index in range(count):
        slot, offset = struct.unpack_from(">II", image, blob_offset + 12 + 8 * index)
        if slot == CODE_DIRECTORY_SLOT:
            return blob_offset + offset
    raise ValueError("the signature has no code directory")


def check(path):
    with open(path, "rb") as f:
        image = f.read()
    data_offset, _ = signature_range(image)
    directory = code_directory(image, data_offset)
    (magic, _, _, flags, hash_offset, ident_offset, _, code_slots, code_limit, hash_size, hash_type, _,
     page_shift) = struct.unpack_from(">IIIIIIIIIBBBB", image, directory)
    if magic != CODE_DIRECTORY_MAGIC:
        raise ValueError("the code directory's magic is wrong")
    if not flags & ADHOC_FLAG:
        raise ValueError("the signature is not ad hoc (flags %#x)" % flags)
    if hash_type != SHA256_HASH_TYPE or hash_size != 32:
        raise ValueError("the code directory's hashes are not SHA-256")
    if code_limit != data_offset:
        raise ValueError("the code directory covers %d bytes, the signature starts at %d" % (code_limit, data_offset))
    page_size = 1 << page_shift
    if code_slots != (code_limit + page_size - 1) // page_size:
        raise ValueError("%d page hashes for %d bytes in pages of %d" % (code_slots, code_limit, page_size))
    for page in range(code_slots):
        start = page * page_size
        listed = image[directory + hash_offset + page * hash_size:][:hash_size]
        if hashlib.sha256(image[start:min(start + page_size, code_limit)]).digest() != listed:
            raise ValueError("the hash of page %d (offset %#x) does not match" % (page, start))
    identifier = image[directory + ident_offset:].split(b"\0", 1)[0].decode()
    return "ad hoc signature of %s: %d page hashes of %d bytes match" % (identifier, code_slots, page_size)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        print(check(sys.argv[1]))
    except (ValueError, struct.error) as e:
        print(e)
        sys.exit(1)


if __name__ == "__main__":
    main()
