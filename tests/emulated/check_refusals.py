#!/usr/bin/python3
"""The emulation's own refusals, on a library that passes it: each fault is
planted into a copy of the library or into the system it is given, and
call_library.py must fail on it, naming what went wrong:
  answers wrong     the copy's tea_secret returns at once, writing no key
  answers null      the copy's JNI method returns null at once, for each
  needs more        the system lacks the malloc the library imports
  writes outside    the system's malloc gives one byte less than asked
  leaks             the system's free keeps the block live
and with --remove-on-failure the library must go when the check fails,
also when it fails on a file the readers cannot take, and stay when it
passes.
  check_refusals.py LIBRARY JNI_H
"""
import contextlib
import io
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import call_library  # noqa: E402
import loaders  # noqa: E402

CALL_LIBRARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "call_library.py")
CASES = 40
RETURN = {"arm64": bytes.fromhex("c0035fd6"), "x86_64": b"\xc3"}
RETURN_NULL = {"arm64": bytes.fromhex("000080d2") + RETURN["arm64"], "x86_64": b"\x31\xc0" + RETURN["x86_64"]}


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"\xcf\xfa\xed\xfe":
        return data, loaders.load_macho(data, call_library.IMAGE_BASE)
    return data, loaders.load_pe(path, call_library.IMAGE_BASE)


def returning_at_once(path, function, code=RETURN):
    """A copy of the library whose function returns as it is entered, with
    code (of each arch) as its first instructions."""
    data, image = load(path)
    at = image.file_offset(image.exports[function])
    ret = code[image.arch]
    return data[:at] + ret + data[at + len(ret):]


def with_system(change):
    """The stand-ins of call_library.py, with change applied to them."""
    original = call_library.system_imports

    def changed(m):
        functions, cells = original(m)
        change(functions)
        return functions, cells
    return changed


def short_malloc(functions):
    functions["malloc"] = lambda m: m.heap.allocate(max(m.arg(0) - 1, 0), "library")


def no_malloc(functions):
    del functions["malloc"]


def keeping_free(functions):
    functions["free"] = lambda m: None


def run_in_process(library, jni_h, system=None):
    """call_library's run on library, with the stand-ins of system; its
    printed lines and whether it failed."""
    args = call_library.argparse.Namespace(library=library, jni_h=jni_h, cases=CASES, key_file=None)
    saved = call_library.system_imports
    out = io.StringIO()
    try:
        if system is not None:
            call_library.system_imports = system
        with contextlib.redirect_stdout(out):
            try:
                failed = call_library.run(args, random.Random(1)) > 0
            except call_library.Failure as e:
                print("FAIL: %s" % e)
                failed = True
    finally:
        call_library.system_imports = saved
    return out.getvalue(), failed


def main():
    library, jni_h = sys.argv[1], sys.argv[2]
    name = os.path.basename(library)
    work = tempfile.mkdtemp(prefix="emulated-refusals-")
    bad = 0
    try:
        def copy(data=None):
            folder = tempfile.mkdtemp(dir=work)
            path = os.path.join(folder, name)
            if data is None:
                shutil.copyfile(library, path)
            else:
                with open(path, "wb") as f:
                    f.write(data)
            return path

        wrong = returning_at_once(library, "tea_secret")
        # A null answer is also what a value turned down gets: the check
        # must tell it from the answer a value is owed.
        null_answers = [("answers null from %s" % method,
                         copy(returning_at_once(library, call_library.JNI_PREFIX + method, RETURN_NULL)), None,
                         r"FAIL: %s\b.*: got None, " % method)
                        for method in ("encrypt", "decrypt", "encryptForHex")]
        for what, path, system, expected in [
                ("answers wrong", copy(wrong), None, r"FAIL: tea_secret\(1, 2, 3\)"),
                ("needs more", copy(), with_system(no_malloc), "imports with no stand-in: malloc"),
                ("writes outside", copy(), with_system(short_malloc), "outside"),
                ("leaks", copy(), with_system(keeping_free), "left unreleased")] + null_answers:
            out, failed = run_in_process(path, jni_h, system)
            if failed and re.search(expected, out):
                print("ok: a library that %s fails under emulation" % what)
            else:
                print(out)
                print("FAIL: a library that %s %s" % (what, "failed without %r" % expected if failed else "passed"))
                bad += 1

        with open(library, "rb") as f:
            whole = f.read()
        for what, data, kept in (("passes", None, True), ("answers wrong", wrong, False),
                                 ("is cut short", whole[:len(whole) // 3], False)):
            path = copy(data)
            status = subprocess.run([sys.executable, CALL_LIBRARY, "--cases", str(CASES), "--remove-on-failure",
                                     path, jni_h], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    universal_newlines=True)
            if (status.returncode == 0) == kept and os.path.exists(path) == kept:
                print("ok: --remove-on-failure %s a library that %s" % ("keeps" if kept else "removes", what))
            else:
                print(status.stdout)
                print("FAIL: --remove-on-failure on a library that %s: status %d, %s" % (
                    what, status.returncode, "kept" if os.path.exists(path) else "removed"))
                bad += 1
    finally:
        shutil.rmtree(work)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
