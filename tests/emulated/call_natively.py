#!/usr/bin/python3
"""Runs a macOS x86-64 build of the library natively on an x86-64 Linux host,
where the emulated CPU of call_library.py cannot take its AVX2 and AVX-512
forms: the dylib is mapped into this process (loaders.py) with each segment's
protection, its imports are bound to call_library.py's stand-ins, called
through ctypes (macOS x86-64 passes arguments as Linux does), and it is held
to the same cases as the emulated call, against reference.py.
It runs once for each set of answers that sysctlbyname gives below, each in
a process of its own (the forms are chosen while the library loads), and
names the forms the library took, which must be those that the answers and
this host's CPU allow. A set that claims a feature this host's CPU lacks is
skipped, saying so: the library would run instructions that fault here.
Planted faults must fail: the taken form's encipher returning at once, and
(from the run that takes AVX-512) AVX-512 forms where VBMI is denied.
What it cannot show that call_library.py does: an access of the library's
own code outside a block, or a write into a block it may only read (no hook
sees them natively; the stand-ins still check the ranges they are given).
  call_natively.py [--cases N] [--seed S] [--key-file FILE] LIBRARY JNI_H
"""
import argparse
import ctypes
import os
import platform
import random
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import call_library  # noqa: E402
import loaders  # noqa: E402

Failure = call_library.Failure

# What sysctlbyname answers for each hw.optional name an Intel Mac has, by
# the flag of /proc/cpuinfo for the same feature.
SYSCTL_FLAGS = {
    "hw.optional.avx1_0": "avx", "hw.optional.avx2_0": "avx2",
    "hw.optional.avx512f": "avx512f", "hw.optional.avx512cd": "avx512cd",
    "hw.optional.avx512dq": "avx512dq", "hw.optional.avx512bw": "avx512bw",
    "hw.optional.avx512vl": "avx512vl", "hw.optional.avx512ifma": "avx512ifma",
    "hw.optional.avx512vbmi": "avx512vbmi",
}
AVX512 = ("avx512f", "avx512cd", "avx512dq", "avx512bw", "avx512vl", "avx512ifma", "avx512vbmi")
# The answers of each set: the flags answered 1, every other name answered
# 0; None: sysctlbyname fails for every name, as a kernel without them does.
ANSWERS = {
    "none": ("failing", None),
    "avx2": ("answering AVX2 only", ("avx", "avx2")),
    "avx512-no-vbmi": ("answering AVX-512 without VBMI", ("avx", "avx2", "avx512f", "avx512cd", "avx512dq", "avx512bw",
                                                "avx512vl")),
    "avx512": ("answering all AVX-512 features", ("avx", "avx2") + AVX512),
}
# What the library's AVX-512 forms need, which macOS reports only in sysctl.
AVX512_FORMS_NEED = ("avx512f", "avx512bw", "avx512vl", "avx512vbmi")
VECTOR_FORMS = ("avx512", "avx2")
CHOSEN = (("TEA", "_ZN9tea_codec17chosen_block_formEv"), ("Base64 encode", "_ZN9tea_codec18chosen_encode_formEv"),
          ("Base64 decode", "_ZN9tea_codec18chosen_decode_formEv"))
PLANT_CASES = 300

PROT_READ, PROT_WRITE = 1, 2
MAP_PRIVATE, MAP_ANONYMOUS, MAP_NORESERVE, MAP_FIXED_NOREPLACE = 0x02, 0x20, 0x4000, 0x100000
MAP_FAILED = 2**64 - 1
STAND_IN = ctypes.CFUNCTYPE(ctypes.c_uint64, *[ctypes.c_uint64] * 6)

libc = ctypes.CDLL(None, use_errno=True)
libc.mmap.restype = ctypes.c_void_p
libc.mmap.argtypes = (ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long)
libc.mprotect.argtypes = (ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int)


def host_flags():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("flags"):
                return set(line.split(":", 1)[1].split())
    return set()


def map_memory(size, address=None):
    flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | (MAP_FIXED_NOREPLACE if address else 0)
    got = libc.mmap(address, size, PROT_READ | PROT_WRITE, flags, -1, 0)
    if got is None or got == MAP_FAILED or (address and got != address):
        raise Failure("mmap of %#x bytes%s: %s" % (size, " at %#x" % address if address else "",
                                                  os.strerror(ctypes.get_errno())))
    return got


class NativeMachine(call_library.Machine):
    """call_library's Machine with the library run by this CPU: its calls
    are ctypes calls, each stand-in a ctypes callback."""

    def __init__(self, image):
        self.image = image
        self.arm64 = False
        self.heap = call_library.Heap()
        self.output = bytearray()
        self.violation = None
        self.system_next = call_library.SYSTEM_BASE
        self.stubs = []  # the callbacks, kept alive as long as the library
        self.arguments = []  # the arguments of each stand-in being run, innermost last
        self.prototypes = {}
        self.calling = "the initialisers"
        map_memory(call_library.HEAP_SIZE, call_library.HEAP_BASE)
        map_memory(call_library.SYSTEM_SIZE, call_library.SYSTEM_BASE)

    def stub(self, name, function):
        def stand_in(*args):
            self.arguments.append(args)
            try:
                result = function(self)
            except BaseException as e:  # noqa: B902 nothing may unwind through the library's frames
                what = e if isinstance(e, Failure) else "%s: %s" % (type(e).__name__, e)
                print("FAIL: %s, in the stand-in of %s: %s" % (self.calling, name, what))
                sys.stdout.flush()
                os._exit(1)
            finally:
                self.arguments.pop()
            return 0 if result is None else result & (2**64 - 1)

        if function is None:
            function = call_library.fails("the library called %s, which has no stand-in here" % name)
        callback = STAND_IN(stand_in)
        self.stubs.append(callback)
        return ctypes.cast(callback, ctypes.c_void_p).value

    def arg(self, i):
        return self.arguments[-1][i]

    def variadic(self, first):
        for i in range(first, 6):
            yield self.arg(i)
        raise Failure("a variadic call with arguments on the stack, which the native stand-ins cannot read")

    def call(self, address, *args):
        prototype = self.prototypes.get(len(args))
        if prototype is None:
            prototype = self.prototypes[len(args)] = ctypes.CFUNCTYPE(ctypes.c_uint64, *[ctypes.c_uint64] * len(args))
        return prototype(address)(*(value & (2**64 - 1) for value in args))

    def pc(self):
        return 0

    def read(self, address, size):
        return ctypes.string_at(address, size) if size else b""

    def write(self, address, data):
        if data:
            ctypes.memmove(address, bytes(data), len(data))


def load(path):
    """The library mapped at an address the kernel picks, its fixups applied
    and each segment given its protection; binds write only into segments
    that stay writable."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\xcf\xfa\xed\xfe":
        raise Failure("not a 64-bit Mach-O file")
    size = loaders.load_macho(data, 0).range[1]
    image = loaders.load_macho(data, map_memory(size))
    if image.arch != "x86_64":
        raise Failure("a Mach-O file for %s, not x86-64" % image.arch)
    for address, region in image.regions:
        ctypes.memmove(address, region, len(region))
    for address, size, prot in image.protections:
        if libc.mprotect(address, loaders.page_up(size), prot) != 0:
            raise Failure("mprotect of the segment at %#x: %s" % (address, os.strerror(ctypes.get_errno())))
    return image


def sysctl_imports(answers):
    """call_library's stand-ins, with sysctlbyname answering from answers."""
    def sysctlbyname(m):
        name = m.cstring(m.arg(0)).decode()
        if name not in SYSCTL_FLAGS:
            raise Failure("sysctlbyname(%s), which the table here does not answer" % name)
        if m.arg(3) or m.arg(4):
            raise Failure("sysctlbyname(%s) with a new value" % name)
        if answers is None:
            return -1
        if not m.arg(1) or not m.arg(2) or m.u64(m.arg(2)) != 4:
            raise Failure("sysctlbyname(%s) without room for an int" % name)
        m.write(m.arg(1), struct.pack("<i", SYSCTL_FLAGS[name] in answers))
        return 0

    def imports(m):
        functions, cells = call_library.system_imports(m)
        functions["sysctlbyname"] = sysctlbyname
        return functions, cells
    return imports


def run_answers(args, answers):
    """One process's run under one set of answers: the cases, then the forms
    taken, each family's on a line of its own. The number of wrong answers."""
    image = load(args.library)
    m = NativeMachine(image)
    failures = call_library.run_on(m, args, random.Random(args.seed), imports=sysctl_imports(answers))
    m.calling = "the choice of forms"
    for family, symbol in CHOSEN:
        if symbol not in image.symbols:
            raise Failure("no symbol %s in the library, to name its form" % symbol)
        row = m.call(image.symbols[symbol])
        print("form: %s %s" % (family, m.cstring(m.u64(row)).decode()))
    return failures


def expected_vector_form(flags, answers):
    if answers is not None and all(flag in answers for flag in AVX512_FORMS_NEED):
        return "avx512"
    # AVX2 the library reads from CPUID and XGETBV; Linux shows the flag only
    # when it saves the YMM registers.
    return "avx2" if "avx2" in flags else None


class Child:
    """A run under one set of answers in a process of its own, started at
    once so that the runs share the cores."""

    def __init__(self, args, key, library=None, cases=None):
        argv = [sys.executable, os.path.abspath(__file__), "--answers", key, "--seed", str(args.seed),
                "--cases", str(args.cases if cases is None else cases)]
        if args.key_file:
            argv += ["--key-file", args.key_file]
        self.process = subprocess.Popen(argv + [library or args.library, args.jni_h], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, universal_newlines=True)

    def result(self):
        out = self.process.communicate()[0]
        return self.process.returncode, out


def ending(status):
    return "status %d" % status if status >= 0 else "signal %d" % -status


def with_encipher_returning(args, folder, form):
    """A copy of the library whose encipher of form returns as it is entered."""
    with open(args.library, "rb") as f:
        data = f.read()
    image = loaders.load_macho(data, 0)
    function = "encipher_" + form
    symbol = "_ZN9tea_codec%d%sEPKhPhyRKNS_7tea_keyE" % (len(function), function)
    if symbol not in image.symbols:
        raise Failure("no symbol %s to plant a fault in" % symbol)
    at = image.file_offset(image.symbols[symbol])
    path = os.path.join(folder, os.path.basename(args.library))
    with open(path, "wb") as f:
        f.write(data[:at] + b"\xc3" + data[at + 1:])
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cases", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--key-file")
    # The run of one set of answers, in the process of its own.
    parser.add_argument("--answers", choices=sorted(ANSWERS), help=argparse.SUPPRESS)
    parser.add_argument("library")
    parser.add_argument("jni_h")
    args = parser.parse_args()
    if args.answers:
        try:
            failures = run_answers(args, ANSWERS[args.answers][1])
        except Failure as e:
            print("FAIL: %s" % e)
            failures = 1
        sys.exit(1 if failures else 0)
    if platform.machine() != "x86_64" or not sys.platform.startswith("linux"):
        print("skipped: the macOS x86-64 library runs natively only on an x86-64 Linux host, not %s %s"
              % (sys.platform, platform.machine()))
        return
    if args.seed is None:
        args.seed = random.randrange(2**32)
    with tempfile.TemporaryDirectory(prefix="native-faults-") as folder:
        bad = check_all(args, host_flags(), folder)
    name = os.path.basename(args.library)
    if bad:
        print("FAIL: %s natively (seed %d)" % (name, args.seed))
        sys.exit(1)
    print("ok: %s natively (seed %d)" % (name, args.seed))


def taken(out):
    return ", ".join("%s %s" % pair for pair in re.findall(r"^form: (.*) (\S+)$", out, re.M))


def judged(status, out, want):
    """What is wrong with a child's run, where want is the vector form that
    the CPU and the answers lead to; None when nothing is."""
    if status != 0:
        return "ended with %s" % ending(status)
    forms = re.findall(r"^form: (.*) (\S+)$", out, re.M)
    wrong = [form for _, form in forms if form != want and (want or form in VECTOR_FORMS)]
    if len(forms) != len(CHOSEN) or wrong:
        return "the library took %s, where this CPU and the answers lead to %s" % (
            taken(out) or "no form it names", want or "no vector form")
    return None


def check_all(args, flags, folder):
    """Every set of answers this host's CPU allows, then the planted faults;
    the number of failures."""
    runs = []
    for key, (label, answers) in ANSWERS.items():
        lacking = [flag for flag in answers or () if flag not in flags]
        if lacking:
            print("skipped: natively, sysctlbyname %s: this host's CPU lacks %s" % (label, " ".join(lacking)))
        else:
            runs.append((key, label, expected_vector_form(flags, answers), Child(args, key)))
    if not runs:
        print("FAIL: no set of answers that this host's CPU allows")
        return 1
    # The fault goes into the form of the run with the most features, which
    # the emulated CPU never takes when it is a vector one.
    key, _, vector, _ = runs[-1]
    form = vector or "interleaved"
    planted = Child(args, key, with_encipher_returning(args, folder, form), PLANT_CASES)
    bad = 0
    results = {}
    for key, label, want, child in runs:
        what = "natively, sysctlbyname %s" % label
        status, out = child.result()
        results[key] = status, out, want
        # The child's lines of passed checks are those of call_library.py,
        # summed up below.
        for line in out.splitlines():
            if not line.startswith(("form: ", "ok: ")):
                print(re.sub(r"^FAIL: ", "FAIL: %s: " % what, line))
        verdict = judged(status, out, want)
        if verdict:
            print("FAIL: %s: %s" % (what, verdict))
            bad += 1
        else:
            print("ok: %s: the cases of the emulated call, %d of them random, and the library took %s" % (
                what, args.cases, taken(out)))
    # The forms of a library that would take AVX-512 whatever VBMI's answer.
    if "avx512" in results and "avx512-no-vbmi" in results:
        status, out, _ = results["avx512"]
        if judged(status, out, results["avx512-no-vbmi"][2]):
            print("ok: taking the AVX-512 forms fails where sysctlbyname denies VBMI")
        else:
            print("FAIL: taking the AVX-512 forms passes where sysctlbyname denies VBMI")
            bad += 1
    status, out = planted.result()
    if status != 0 and re.search(r"^FAIL: (tea_encrypt|the token|token table|encrypt)", out, re.M):
        print("ok: a library whose %s encipher returns at once fails natively" % form)
    else:
        print(out)
        print("FAIL: a library whose %s encipher returns at once %s" % (
            form, "passed" if status == 0 else "failed (%s) without a wrong token" % ending(status)))
        bad += 1
    return bad


if __name__ == "__main__":
    main()
