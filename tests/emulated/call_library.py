#!/usr/bin/python3
"""Calls a macOS or arm64 Windows build of the library under Debian's unicorn
CPU emulator, where no program of that system runs: the library is mapped
(loaders.py), its imports point at the stand-ins below, its initialisers run,
and every exported C function and the three JNI methods (through a stand-in
JNIEnv laid out from the JDK's jni.h) are called with the known answers, the
token table, the null rules and random cases, each held against the
independent reference of reference.py.
It fails on a wrong answer, an import without a stand-in, a read or write of
the heap outside a block the library owns (or a write to a block it may only
read), a block or JNI string left unreleased, and any fault of the CPU.
What it cannot show: dyld and the Windows loader themselves, code-signing
policy, the real C library, a real JVM, and on x86-64 the vector forms (the
emulated CPU has no AVX2; call_natively.py runs them on an x86-64 host).
  call_library.py [--cases N] [--seed S] [--key-file FILE] [--remove-on-failure] LIBRARY JNI_H
FILE holds the default key the library was built with (compared, never
printed; without it the default key is left unchecked); JNI_H is the JDK's
jni.h.
"""
import argparse
import bisect
import os
import random
import re
import struct
import subprocess
import sys

import unicorn
from unicorn import arm64_const as A64
from unicorn import x86_const as X86

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loaders  # noqa: E402
import reference  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)

IMAGE_BASE = 0x7FF6_1000_0000
STUB_BASE = 0x7000_0000
STUB_SLOT = 16
STUB_SIZE = 0x10_0000
STACK_BASE = 0x6000_0000
STACK_SIZE = 0x10_0000
HEAP_BASE = 0x5000_0000
HEAP_SIZE = 0x0800_0000
SYSTEM_BASE = 0x4000_0000  # the stand-ins' own data: FILE, guard, JNIEnv, TEB
SYSTEM_SIZE = 0x10_0000
HEAP_GAP = 32
EMULATOR_PAGE = 0x400
# What the library's free may release: its own blocks, and those its C
# runtime took while starting, which live as long as the library.
LIBRARY_BLOCKS = ("library", "runtime")


class Failure(Exception):
    pass


class Heap:
    """Blocks with unowned gaps between them, never reused within a case, so
    that the memory hook sees every access outside a live block."""

    def __init__(self):
        self.starts = []
        self.blocks = {}  # start -> [size, owner, writable]
        self.next = HEAP_BASE

    def allocate(self, size, owner, writable=True):
        start = (self.next + 15) & ~15
        # The emulator splits an unaligned access across a boundary of its
        # pages (1 KiB on ARM) into the aligned words on either side, and
        # reports those: no block ends within a word after such a boundary,
        # so that the words of an access inside a block stay inside it.
        while ((start + size - 1) & ~(EMULATOR_PAGE - 1)) > start + size - 8:
            start += 16
        if start + size + HEAP_GAP > HEAP_BASE + HEAP_SIZE:
            raise Failure("the emulated heap is exhausted")
        self.next = start + max(size, 1) + HEAP_GAP
        bisect.insort(self.starts, start)
        self.blocks[start] = [size, owner, writable]
        return start

    def release(self, start, owners=None):
        block = self.blocks.get(start)
        if block is None:
            raise Failure("free of %#x, which is no live block" % start)
        if owners is not None and block[1] not in owners:
            raise Failure("free of a block of the %s by %s" % (block[1], owners[0]))
        del self.blocks[start]
        self.starts.remove(start)

    def find(self, address, size):
        i = bisect.bisect_right(self.starts, address) - 1
        if i < 0:
            return None
        start = self.starts[i]
        block = self.blocks[start]
        if address + size <= start + block[0]:
            return start, block
        return None

    def live(self, owner):
        return [s for s, b in self.blocks.items() if b[1] == owner]

    def reset(self):
        if not self.blocks:
            self.next = HEAP_BASE


class Machine:
    def __init__(self, image):
        self.image = image
        self.arm64 = image.arch == "arm64"
        if self.arm64:
            self.uc = unicorn.Uc(unicorn.UC_ARCH_ARM64, unicorn.UC_MODE_ARM)
        else:
            self.uc = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_64)
            # SSSE3 and SSE4, as on every Intel Mac, and no AVX.
            self.uc.ctl_set_cpu_model(X86.UC_CPU_X86_PENRYN)
        self.heap = Heap()
        self.stubs = []  # (name, function)
        self.stub_index = {}
        self.output = bytearray()
        self.violation = None
        self.system_next = SYSTEM_BASE
        ret = struct.pack("<I", 0xD65F03C0) if self.arm64 else b"\xc3" * 4
        for address, size in ((STUB_BASE, STUB_SIZE), (STACK_BASE, STACK_SIZE), (HEAP_BASE, HEAP_SIZE),
                              (SYSTEM_BASE, SYSTEM_SIZE)):
            self.uc.mem_map(address, size)
        self.uc.mem_write(STUB_BASE, ret * (STUB_SIZE // 4))
        for address, data in image.regions:
            self.uc.mem_map(address, loaders.page_up(len(data)))
            self.uc.mem_write(address, bytes(data))
        self.trap = self.stub("(return to the caller)", None)
        self.uc.hook_add(unicorn.UC_HOOK_CODE, self._on_stub, begin=STUB_BASE, end=STUB_BASE + STUB_SIZE - 1)
        self.uc.hook_add(unicorn.UC_HOOK_MEM_READ | unicorn.UC_HOOK_MEM_WRITE, self._on_heap_access,
                         begin=HEAP_BASE, end=HEAP_BASE + HEAP_SIZE - 1)
        self.uc.hook_add(unicorn.UC_HOOK_MEM_INVALID, self._on_invalid)
        self.stopped_at = None
        self.calling = "the initialisers"

    # The plumbing of calls in and out of the emulated code.

    def stub(self, name, function):
        address = STUB_BASE + STUB_SLOT * len(self.stubs)
        self.stubs.append((name, function))
        self.stub_index[address] = len(self.stubs) - 1
        return address

    def system_alloc(self, size):
        address = (self.system_next + 15) & ~15
        self.system_next = address + size
        if self.system_next > SYSTEM_BASE + SYSTEM_SIZE:
            raise Failure("the stand-ins' data area is full")
        return address

    def _on_stub(self, uc, address, size, _):
        if address in self.stub_index:
            self.stopped_at = address
            uc.emu_stop()

    def _on_heap_access(self, uc, access, address, size, value, _):
        found = self.heap.find(address, size)
        write = access == unicorn.UC_MEM_WRITE
        if found is None:
            self.violation = "%s of %d bytes at %#x, outside every live block (pc %#x)" % (
                "write" if write else "read", size, address, self.pc())
        elif write and not found[1][2]:
            self.violation = "write at %#x into a block of the %s that the library may only read (pc %#x)" % (
                address, found[1][1], self.pc())
        else:
            return
        uc.emu_stop()

    def _on_invalid(self, uc, access, address, size, value, _):
        self.violation = "access %d of %d bytes at unmapped %#x (pc %#x)" % (access, size, address, self.pc())
        return False

    def pc(self):
        return self.uc.reg_read(A64.UC_ARM64_REG_PC if self.arm64 else X86.UC_X86_REG_RIP)

    def arg(self, i):
        if self.arm64:
            return self.uc.reg_read(A64.UC_ARM64_REG_X0 + i)
        regs = (X86.UC_X86_REG_RDI, X86.UC_X86_REG_RSI, X86.UC_X86_REG_RDX, X86.UC_X86_REG_RCX,
                X86.UC_X86_REG_R8, X86.UC_X86_REG_R9)
        return self.uc.reg_read(regs[i])

    def variadic(self, first):
        """The variadic arguments from the first-th on, one 8-byte slot each."""
        if self.arm64 and self.image.system == "macos":
            at = self.uc.reg_read(A64.UC_ARM64_REG_SP)  # Apple's arm64 passes them on the stack
            while True:
                yield self.u64(at)
                at += 8
        i = first
        limit = 8 if self.arm64 else 6
        while i < limit:
            yield self.arg(i)
            i += 1
        sp = self.uc.reg_read(A64.UC_ARM64_REG_SP if self.arm64 else X86.UC_X86_REG_RSP)
        at = sp if self.arm64 else sp + 8
        while True:
            yield self.u64(at)
            at += 8

    def call(self, address, *args):
        """Calls emulated code as the platform's C calling convention does and
        returns its integer result; imports stop the emulator, run their
        stand-in here (which may call back in) and resume."""
        uc = self.uc
        saved = uc.context_save()
        if self.arm64:
            sp_reg, lr = A64.UC_ARM64_REG_SP, A64.UC_ARM64_REG_X30
            sp = uc.reg_read(sp_reg) if self.depth else STACK_BASE + STACK_SIZE - 0x100
            sp = (sp - 0x400) & ~15
            uc.reg_write(sp_reg, sp)
            for i, value in enumerate(args):
                uc.reg_write(A64.UC_ARM64_REG_X0 + i, value & (2**64 - 1))
            uc.reg_write(lr, self.trap)
        else:
            sp = uc.reg_read(X86.UC_X86_REG_RSP) if self.depth else STACK_BASE + STACK_SIZE - 0x100
            sp = ((sp - 0x400) & ~15) - 8
            uc.mem_write(sp, struct.pack("<Q", self.trap))
            uc.reg_write(X86.UC_X86_REG_RSP, sp)
            regs = (X86.UC_X86_REG_RDI, X86.UC_X86_REG_RSI, X86.UC_X86_REG_RDX, X86.UC_X86_REG_RCX,
                    X86.UC_X86_REG_R8, X86.UC_X86_REG_R9)
            for i, value in enumerate(args):
                uc.reg_write(regs[i], value & (2**64 - 1))
        self.depth += 1
        try:
            pc = address
            while True:
                self.stopped_at = None
                try:
                    uc.emu_start(pc, self.trap)
                except unicorn.UcError as e:
                    raise Failure("%s: the CPU stopped: %s%s" % (self.calling, e,
                                                                "; " + self.violation if self.violation else ""))
                if self.violation:
                    raise Failure("%s: %s" % (self.calling, self.violation))
                if self.stopped_at is None or self.stopped_at == self.trap:
                    break
                name, function = self.stubs[self.stub_index[self.stopped_at]]
                if function is None:
                    raise Failure("the library called %s, which has no stand-in here" % name)
                inner = uc.context_save()
                result = function(self)
                uc.context_restore(inner)
                pc = self._return(result)
            result = uc.reg_read(A64.UC_ARM64_REG_X0 if self.arm64 else X86.UC_X86_REG_RAX)
        finally:
            self.depth -= 1
            uc.context_restore(saved)
        return result

    depth = 0

    def _return(self, result):
        uc = self.uc
        if self.arm64:
            if result is not None:
                uc.reg_write(A64.UC_ARM64_REG_X0, result & (2**64 - 1))
            return uc.reg_read(A64.UC_ARM64_REG_X30)
        if result is not None:
            uc.reg_write(X86.UC_X86_REG_RAX, result & (2**64 - 1))
        sp = uc.reg_read(X86.UC_X86_REG_RSP)
        uc.reg_write(X86.UC_X86_REG_RSP, sp + 8)
        return self.u64(sp)

    # Memory as the stand-ins see it: no hook fires for their own accesses,
    # so they check the library's blocks themselves.

    def read(self, address, size):
        return bytes(self.uc.mem_read(address, size)) if size else b""

    def write(self, address, data):
        if data:
            self.uc.mem_write(address, bytes(data))

    def u64(self, address):
        return struct.unpack("<Q", self.read(address, 8))[0]

    def cstring(self, address):
        out = bytearray()
        while True:
            chunk = self.read(address + len(out), 64)
            end = chunk.find(b"\0")
            if end >= 0:
                return bytes(out + chunk[:end])
            out += chunk

    def owned(self, address, size, writing, what):
        """The stand-in's own check of a range the library hands it."""
        if size == 0 or not HEAP_BASE <= address < HEAP_BASE + HEAP_SIZE:
            return
        found = self.heap.find(address, size)
        if found is None or (writing and not found[1][2]):
            raise Failure("%s: %d bytes at %#x outside a block the library owns" % (what, size, address))


# The stand-ins of the C library and of the system.

def c_malloc(m):
    return m.heap.allocate(m.arg(0), "library")


def c_calloc(m):
    size = m.arg(0) * m.arg(1)
    block = m.heap.allocate(size, "library")
    m.write(block, bytes(size))
    return block


def c_realloc(m):
    old, size = m.arg(0), m.arg(1)
    block = m.heap.allocate(size, "library")
    if old:
        old_size = m.heap.blocks[old][0] if old in m.heap.blocks else 0
        m.write(block, m.read(old, min(old_size, size)))
        m.heap.release(old, LIBRARY_BLOCKS)
    return block


def c_free(m):
    if m.arg(0):
        m.heap.release(m.arg(0), LIBRARY_BLOCKS)
    return None


def c_memcpy(m):
    dst, src, n = m.arg(0), m.arg(1), m.arg(2)
    m.owned(src, n, False, "memcpy's source")
    m.owned(dst, n, True, "memcpy's destination")
    m.write(dst, m.read(src, n))
    return dst


def c_memset(m):
    dst, value, n = m.arg(0), m.arg(1), m.arg(2)
    m.owned(dst, n, True, "memset")
    m.write(dst, bytes([value & 0xFF]) * n)
    return dst


def c_bzero(m):
    m.owned(m.arg(0), m.arg(1), True, "bzero")
    m.write(m.arg(0), bytes(m.arg(1)))
    return None


def c_strlen(m):
    text = m.cstring(m.arg(0))
    m.owned(m.arg(0), len(text) + 1, False, "strlen")
    return len(text)


def c_strncmp(m):
    a, b = m.cstring(m.arg(0))[:m.arg(2)], m.cstring(m.arg(1))[:m.arg(2)]
    return (a > b) - (a < b)


def c_wcslen(m):
    n = 0
    while m.read(m.arg(0) + 2 * n, 2) != b"\0\0":
        n += 1
    return n


def formatted(m, fmt, args):
    """printf's conversions, enough for any format the library may hold."""
    out = bytearray()
    i = 0
    directive = re.compile(rb"%([-+ 0#]*)(\*|\d+)?(?:\.(\*|\d+))?(hh|h|ll|l|z|j|t)?([diuxXoscp%])")
    while i < len(fmt):
        if fmt[i:i + 1] != b"%":
            out.append(fmt[i])
            i += 1
            continue
        match = directive.match(fmt, i)
        if match is None:
            raise Failure("printf format %r has a conversion the stand-in lacks" % fmt)
        i = match.end()
        flags, width, precision, length, conversion = match.groups()
        if conversion == b"%":
            out += b"%"
            continue
        width = next(args) & 0xFFFFFFFF if width == b"*" else int(width or 0)
        precision = next(args) & 0xFFFFFFFF if precision == b"*" else (None if precision is None else int(precision))
        value = next(args)
        if conversion == b"s":
            text = m.cstring(value) if precision is None else m.read(value, precision).split(b"\0")[0]
        elif conversion == b"c":
            text = bytes([value & 0xFF])
        else:
            bits = 64 if length in (b"l", b"ll", b"z", b"j", b"t") or conversion == b"p" else 32
            value &= (1 << bits) - 1
            if conversion in b"di" and value >> (bits - 1):
                value -= 1 << bits
            base = {b"x": 16, b"X": 16, b"o": 8, b"p": 16}.get(conversion, 10)
            digits = "%x" % abs(value) if base == 16 else "%o" % abs(value) if base == 8 else "%d" % abs(value)
            if precision is not None:
                digits = digits.rjust(precision, "0")
            sign = "-" if value < 0 else "+" if b"+" in flags else ""
            text = (sign + ("0x" if conversion == b"p" else "") + digits).encode()
            if conversion == b"X":
                text = text.upper()
            if b"0" in flags and b"-" not in flags and precision is None:
                text = text.rjust(width, b"0")
        out += text.ljust(width) if b"-" in flags else text.rjust(width)
    return bytes(out)


def c_printf(m):
    text = formatted(m, m.cstring(m.arg(0)), m.variadic(1))
    m.output += text
    return len(text)


def c_vfprintf(m):
    va = m.arg(2)

    def slots():
        at = va
        while True:
            yield m.u64(at)
            at += 8

    text = formatted(m, m.cstring(m.arg(1)), slots())
    m.output += text
    return len(text)


def c_fputc(m):
    m.output.append(m.arg(0) & 0xFF)
    return m.arg(0) & 0xFF


def c_fwrite(m):
    size, count = m.arg(1), m.arg(2)
    m.output += m.read(m.arg(0), size * count)
    return count


def returns(value):
    return lambda m: value


def stack_chk_fail(m):
    raise Failure("the stack protector found a smashed stack (__stack_chk_fail)")


def fails(reason):
    def stand_in(m):
        raise Failure(reason)
    return stand_in


def initterm(m):
    at, end = m.arg(0), m.arg(1)
    while at < end:
        function = m.u64(at)
        if function:
            m.call(function)
        at += 8
    return None


def system_function_036(m):  # RtlGenRandom
    m.write(m.arg(0), os.urandom(m.arg(1)))
    return 1


def sysctlbyname(m):
    # No AVX-512 here, as the emulated CPU has none.
    name = m.cstring(m.arg(0)).decode()
    if not name.startswith("hw.optional."):
        raise Failure("sysctlbyname(%s), which the stand-in does not answer" % name)
    if m.arg(1):
        m.write(m.arg(1), struct.pack("<i", 0))
        m.write(m.arg(2), struct.pack("<Q", 4))
    return 0


def virtual_protect(m):
    if m.arg(3):
        m.write(m.arg(3), struct.pack("<I", 0x04))
    return 1


def system_imports(m):
    """Every import the library may have, by its C name. A name missing here
    fails the load: the library needs something the platform's row does not
    promise."""
    guard = m.system_alloc(8)
    m.write(guard, struct.pack("<Q", random.getrandbits(64) & ~0xFF))
    stdout_file = m.system_alloc(0x100)
    stdout_pointer = m.system_alloc(8)
    m.write(stdout_pointer, struct.pack("<Q", stdout_file))
    iob = m.system_alloc(3 * 48)
    errno = m.system_alloc(8)
    lconv = m.system_alloc(0x100)
    dot = m.system_alloc(8)
    m.write(dot, b".\0")
    m.write(lconv, struct.pack("<QQQ", dot, dot + 1, dot + 1))
    error_text = m.system_alloc(16)
    m.write(error_text, b"error\0")
    common = {
        "malloc": c_malloc, "free": c_free, "calloc": c_calloc, "realloc": c_realloc,
        "memcpy": c_memcpy, "memmove": c_memcpy, "memset": c_memset, "strlen": c_strlen,
        "printf": c_printf, "fflush": returns(0), "ferror": returns(0), "abort": fails("abort()"),
    }
    if m.image.system == "macos":
        return dict(common, **{
            "__stack_chk_fail": stack_chk_fail, "bzero": c_bzero, "__bzero": c_bzero,
            "sysctlbyname": sysctlbyname, "dyld_stub_binder": fails("dyld_stub_binder: a lazy bind left unbound"),
        }), {"__stack_chk_guard": guard, "__stdoutp": stdout_pointer}
    return dict(common, **{
        "DeleteCriticalSection": returns(None), "EnterCriticalSection": returns(None),
        "InitializeCriticalSection": returns(None), "LeaveCriticalSection": returns(None),
        "GetLastError": returns(0), "IsDBCSLeadByteEx": returns(0), "Sleep": returns(None),
        "TlsGetValue": returns(0), "VirtualProtect": virtual_protect,
        "VirtualQuery": fails("VirtualQuery: the library has pseudo-relocations to apply"),
        "MultiByteToWideChar": fails("MultiByteToWideChar"), "WideCharToMultiByte": fails("WideCharToMultiByte"),
        "SystemFunction036": system_function_036,
        "___lc_codepage_func": returns(0), "___mb_cur_max_func": returns(1), "__iob_func": returns(iob),
        "_amsg_exit": fails("_amsg_exit: the C runtime gave up"), "_errno": returns(errno),
        "_initterm": initterm, "_lock": returns(None), "_unlock": returns(None),
        "fputc": c_fputc, "fwrite": c_fwrite, "localeconv": returns(lconv), "strerror": returns(error_text),
        "strncmp": c_strncmp, "vfprintf": c_vfprintf, "wcslen": c_wcslen,
    }), {}


# The JNIEnv stand-in.

class Jni:
    """A JNIEnv whose function table has the JDK's layout (read from its
    jni.h); the functions the binding may call work on Java strings held here
    as UTF-16 units, the others fail the test when called."""

    HANDLE_BASE = 0x3000_0000

    def __init__(self, m, jni_h):
        self.m = m
        self.objects = {}
        self.next_handle = self.HANDLE_BASE
        self.utf_chars = {}  # address -> string handle, until released
        names = jni_function_names(jni_h)
        implemented = {
            "GetStringUTFChars": self.get_string_utf_chars, "ReleaseStringUTFChars": self.release_string_utf_chars,
            "GetStringLength": self.get_string_length, "GetStringUTFLength": self.get_string_utf_length,
            "NewStringUTF": self.new_string_utf, "NewByteArray": self.new_byte_array,
            "SetByteArrayRegion": self.set_byte_array_region, "ExceptionCheck": returns(0),
        }
        table = m.system_alloc(8 * len(names))
        for i, name in enumerate(names):
            function = implemented.get(name) or fails("JNIEnv's %s, which the stand-in does not offer" % name)
            m.write(table + 8 * i, struct.pack("<Q", m.stub("JNIEnv." + name, function)))
        self.env = m.system_alloc(8)
        m.write(self.env, struct.pack("<Q", table))
        self.jclass = self.handle(("class",))

    def handle(self, value):
        self.next_handle += 8
        self.objects[self.next_handle] = value
        return self.next_handle

    def string(self, units):
        return self.handle(("string", list(units)))

    def get_string_utf_chars(self, m):
        kind, units = self.objects[m.arg(1)]
        data = reference.modified_utf8(units) + b"\0"
        address = m.heap.allocate(len(data), "JVM", writable=False)
        m.write(address, data)
        if m.arg(2):
            m.write(m.arg(2), b"\0")
        self.utf_chars[address] = m.arg(1)
        return address

    def release_string_utf_chars(self, m):
        address = m.arg(2)
        if self.utf_chars.pop(address, None) != m.arg(1):
            raise Failure("ReleaseStringUTFChars of characters the string did not give")
        m.heap.release(address, ("JVM",))
        return None

    def get_string_length(self, m):
        return len(self.objects[m.arg(1)][1])

    def get_string_utf_length(self, m):
        return len(reference.modified_utf8(self.objects[m.arg(1)][1]))

    def new_string_utf(self, m):
        text = m.cstring(m.arg(1))
        m.owned(m.arg(1), len(text) + 1, False, "NewStringUTF")
        return self.string(reference.units_of_modified_utf8(text))

    def new_byte_array(self, m):
        return self.handle(("bytes", bytearray(m.arg(1) & 0xFFFFFFFF)))

    def set_byte_array_region(self, m):
        kind, array = self.objects[m.arg(1)]
        start, length, source = m.arg(2) & 0xFFFFFFFF, m.arg(3) & 0xFFFFFFFF, m.arg(4)
        if start + length > len(array):
            raise Failure("SetByteArrayRegion beyond the array's end")
        m.owned(source, length, False, "SetByteArrayRegion")
        array[start:start + length] = m.read(source, length)
        return None

    def value(self, handle):
        if handle == 0:
            return None
        kind, data = self.objects[handle]
        return reference.text_of_units(data) if kind == "string" else bytes(data)


def jni_function_names(jni_h):
    with open(jni_h) as f:
        text = f.read()
    body = re.search(r"struct JNINativeInterface_\s*\{(.*?)\n\};", text, re.S).group(1)
    # Each entry is a reserved pointer or a function pointer, in table order.
    entries = re.findall(r"void\s*\*\s*(reserved\d+)\s*;|\(JNICALL\s*\*\s*(\w+)\)", body)
    return [reserved or function for reserved, function in entries]


# The library's entries, called as C and JNI callers do.

JNI_PREFIX = "Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_"


class Library:
    def __init__(self, m, jni):
        self.m, self.jni = m, jni
        self.exports = m.image.exports

    def given(self, data, writable=False):
        """A read-only block of the caller's holding data; None as a null pointer."""
        if data is None:
            return 0
        address = self.m.heap.allocate(len(data), "caller", writable)
        self.m.write(address, data)
        return address

    def out_len(self, present=True):
        return self.given(struct.pack("<Q", 0xA5A5A5A5A5A5A5A5), writable=True) if present else 0

    def take(self, pointer, size):
        """The bytes of a block the library returned, which the caller frees."""
        if pointer == 0:
            return None
        block = self.m.heap.blocks.get(pointer)
        if block is None or block[1] != "library":
            raise Failure("the result %#x is no block of the library's malloc" % pointer)
        if block[0] < size:
            raise Failure("a result of %d bytes in a block of %d" % (size, block[0]))
        data = self.m.read(pointer, size)
        self.m.heap.release(pointer)
        return data

    def finish(self, *given):
        for address in given:
            if address:
                self.m.heap.release(address)
        leaked = self.m.heap.live("library")
        if leaked:
            raise Failure("%d blocks of the library left unreleased" % len(leaked))
        if self.jni.utf_chars:
            raise Failure("the characters of a Java string left unreleased")
        self.m.heap.reset()

    def read_len(self, address):
        return self.m.u64(address) if address else None

    def cipher(self, name, data, key, null_data=False, null_key=False, null_out=False):
        src = 0 if null_data else self.given(data)
        key_block = 0 if null_key else self.given(key)
        out = self.out_len(not null_out)
        self.m.calling = "%s of %d bytes" % (name, len(data))
        result = self.m.call(self.exports[name], src, len(data), key_block, out)
        length = self.read_len(out)
        value = self.take(result, length) if result else None
        self.finish(src, key_block, out)
        return value, length

    def secret(self, a, b, c, null_key=False):
        key = 0 if null_key else self.given(bytes(16), writable=True)
        self.m.calling = "tea_secret"
        self.m.call(self.exports["tea_secret"], 0 if null_key else key, a, b, c)
        value = self.m.read(key, 16) if key else None
        self.finish(key)
        return value

    def encode(self, data, null_data=False, null_out=False):
        src = 0 if null_data else self.given(data)
        out = self.out_len(not null_out)
        self.m.calling = "base64_encode of %d bytes" % len(data)
        result = self.m.call(self.exports["base64_encode"], src, len(data), out)
        length = self.read_len(out)
        value = self.take(result, length + 1) if result else None
        if value is not None and value[-1:] != b"\0":
            raise Failure("base64_encode's text is not NUL-terminated")
        self.finish(src, out)
        return (value[:-1] if value is not None else None), length

    def decode(self, text, null_text=False, null_out=False):
        src = 0 if null_text else self.given(text + b"\0")
        out = self.out_len(not null_out)
        self.m.calling = "base64_decode of %r" % text
        result = self.m.call(self.exports["base64_decode"], src, out)
        length = self.read_len(out)
        value = self.take(result, length) if result else None
        self.finish(src, out)
        return value, length

    def jni_call(self, method, text, a, b, c):
        handle = 0 if text is None else self.jni.string(text if isinstance(text, list) else
                                                        [ord(ch) for ch in text])
        self.m.calling = "%s(%r)" % (method, text)
        result = self.m.call(self.exports[JNI_PREFIX + method], self.jni.env, self.jni.jclass, handle, a, b, c)
        self.finish()
        return self.jni.value(result)

    def main(self):
        self.m.output.clear()
        self.m.calling = "main"
        status = self.m.call(self.exports["main"]) & 0xFFFFFFFF
        self.finish()
        return status, bytes(self.m.output)


# The checks.

class Checks:
    def __init__(self):
        self.failures = 0
        self.cases = 0

    def expect(self, what, got, want):
        self.cases += 1
        if got != want:
            self.failures += 1
            if self.failures <= 10:
                print("FAIL: %s: got %r, want %r" % (what, got, want))

    def report(self, what):
        if self.failures:
            print("FAIL: %s: %d of %d answers wrong" % (what, self.failures, self.cases))
        else:
            print("ok: %s" % what)


def key_bytes(a, b, c, default_key):
    return reference.key_bytes(reference.key_words(a, b, c, default_key))


def check_known_answers(checks, lib, default_key):
    key = lib.secret(1, 2, 3)
    checks.expect("tea_secret(1, 2, 3)", key, key_bytes(1, 2, 3, None))
    if default_key:
        checks.expect("tea_secret(0, 0, 0) is the build's default key", lib.secret(0, 0, 0),
                      key_bytes(0, 0, 0, default_key))
    for plain, token in ((bytes([0, 0, 0, 42]), b"sZl2jWFwgEI="), (bytes([0x0A, 0x1B, 0x2C, 0x2C, 0x3D]), b"EXyE5hFPbVA="),
                         (bytes(range(1, 11)), b"luVp26qbDC1qcWFqfod2FA==")):
        cipher, _ = lib.cipher("tea_encrypt", plain, key)
        checks.expect("the token of %s" % plain.hex(), lib.encode(cipher)[0], token)
    checks.expect("encrypt(\"42\", 1, 2, 3)", lib.jni_call("encrypt", "42", 1, 2, 3), "sZl2jWFwgEI=")
    checks.expect("decrypt(\"sZl2jWFwgEI=\", 1, 2, 3)", lib.jni_call("decrypt", "sZl2jWFwgEI=", 1, 2, 3),
                  bytes([0, 0, 0, 42, 0, 0, 0, 0]))
    status, output = lib.main()
    sample = b"hello base64 test"
    checks.expect("the library's main", (status, output),
                  (0, b"encode: " + reference.base64_encode(sample) + b"\ndecode: " + sample + b"\n"))
    checks.report("known answers through the C functions, the JNI methods and main")


def check_token_table(checks, lib, path):
    lines = 0
    with open(path) as f:
        for line in f:
            words, length, *rest = line.split()
            a, b, c = (int(w) for w in words.split(","))
            plain = reference.table_plain(int(length))
            key = lib.secret(a, b, c)
            cipher, _ = lib.cipher("tea_encrypt", plain, key)
            token, token_len = lib.encode(cipher)
            if rest and rest[0] == "length":
                got = "length %d fnv1a64 %016x" % (token_len, reference.fnv1a64(token))
                want = " ".join(rest)
            else:
                got, want = token.decode(), rest[0] if rest else ""
            checks.expect("token table line %d" % (lines + 1), got, want)
            back, _ = lib.cipher("tea_decrypt", lib.decode(token)[0], key)
            checks.expect("token table line %d deciphers back" % (lines + 1), back, reference.padded(plain))
            lines += 1
    checks.report("the %d tokens of %s" % (lines, os.path.relpath(path, TESTS)))


def check_null_rules(checks, lib):
    key = bytes(range(16))
    untouched = 0xA5A5A5A5A5A5A5A5
    for name in ("tea_encrypt", "tea_decrypt"):
        checks.expect(name + " with a null key", lib.cipher(name, bytes(8), key, null_key=True), (None, 0))
        checks.expect(name + " with a null source of 8 bytes", lib.cipher(name, bytes(8), key, null_data=True), (None, 0))
        checks.expect(name + " with a null length", lib.cipher(name, bytes(8), key, null_out=True), (None, None))
        checks.expect(name + " of nothing", lib.cipher(name, b"", key), (b"", 0))
    checks.expect("tea_decrypt of 7 bytes", lib.cipher("tea_decrypt", bytes(7), key), (None, 0))
    checks.expect("tea_secret with a null key", lib.secret(1, 2, 3, null_key=True), None)
    checks.expect("base64_encode of a null source of 3 bytes", lib.encode(b"abc", null_data=True), (None, 0))
    checks.expect("base64_encode with a null length", lib.encode(b"abc", null_out=True), (None, None))
    checks.expect("base64_encode of nothing", lib.encode(b""), (b"", 0))
    checks.expect("base64_decode of a null text", lib.decode(b"", null_text=True), (None, 0))
    checks.expect("base64_decode with a null length", lib.decode(b"AAAA", null_out=True), (None, None))
    checks.expect("base64_decode of 5 characters", lib.decode(b"AAAAA"), (None, untouched))
    checks.expect("base64_decode of nothing", lib.decode(b""), (b"", 0))
    for method in ("encrypt", "decrypt", "encryptForHex"):
        checks.expect(method + "(null)", lib.jni_call(method, None, 1, 2, 3), None)
    checks.expect("decrypt of 5 characters", lib.jni_call("decrypt", "AAAAA", 1, 2, 3), None)
    checks.expect("decrypt of 4 characters (3 bytes)", lib.jni_call("decrypt", "AAAA", 1, 2, 3), None)
    checks.expect("decrypt of \"\"", lib.jni_call("decrypt", "", 1, 2, 3), None)
    checks.expect("encryptForHex of \",\" alone", lib.jni_call("encryptForHex", ",", 1, 2, 3),
                  reference.token(b",", reference.key_words(1, 2, 3, None)).decode())
    checks.expect("encryptForHex of \"\"", lib.jni_call("encryptForHex", "", 1, 2, 3), None)
    checks.expect("encryptForHex of \"zz\"", lib.jni_call("encryptForHex", "zz", 1, 2, 3), None)
    checks.report("the null rules of every entry")


def random_text(rng, alphabet, length):
    return "".join(rng.choice(alphabet) for _ in range(length))


def check_random(checks, lib, default_key, count, rng):
    hex_alphabet = "0123456789abcdefABCDEF,, +-\tgz"
    number_alphabet = "0123456789 +-\t\n" + "x"
    base64_alphabet = reference.ALPHABET + "=*\u00e9"
    for i in range(count):
        a, b, c = (rng.choice((0, 1, -1, 2**31 - 1, -2**31, rng.getrandbits(32) - 2**31)) for _ in range(3))
        if rng.random() < 0.7 or (default_key is None and a == b == c == 0):
            a = rng.getrandbits(32) - 2**31 | 1
        words = reference.key_words(a, b, c, default_key)
        length = rng.choice((rng.randrange(0, 48), rng.randrange(0, 300), rng.randrange(300, 1200)))
        plain = bytes(rng.getrandbits(8) for _ in range(length))
        kind = i % 6
        if kind == 0:
            key = lib.secret(a, b, c)
            checks.expect("tea_secret(%d, %d, %d)" % (a, b, c), key, reference.key_bytes(words))
            cipher = lib.cipher("tea_encrypt", plain, key)
            checks.expect("tea_encrypt of %d bytes" % length, cipher,
                          (reference.encipher(reference.padded(plain), words), len(reference.padded(plain))))
        elif kind == 1:
            blocks = reference.padded(plain)
            checks.expect("tea_decrypt of %d bytes" % len(blocks),
                          lib.cipher("tea_decrypt", blocks, reference.key_bytes(words)),
                          (reference.decipher(blocks, words), len(blocks)))
        elif kind == 2:
            text = reference.base64_encode(plain)
            checks.expect("base64_encode of %d bytes" % length, lib.encode(plain), (text, len(text)))
        elif kind == 3:
            text = random_text(rng, reference.ALPHABET + "=*", rng.randrange(0, 80) & ~3 if rng.random() < 0.8
                               else rng.randrange(0, 80)).encode()
            want = reference.lenient_base64(text)
            checks.expect("base64_decode of %r" % text, lib.decode(text),
                          (want, len(want)) if want is not None else (None, 0xA5A5A5A5A5A5A5A5))
        elif kind == 4:
            number = rng.choice((str(rng.getrandbits(32) - 2**31), str(rng.getrandbits(70)),
                                 random_text(rng, number_alphabet, rng.randrange(0, 24))))
            checks.expect("encrypt(%r, %d, %d, %d)" % (number, a, b, c), lib.jni_call("encrypt", number, a, b, c),
                          reference.token(reference.number_block(number), words).decode())
            hex_text = random_text(rng, hex_alphabet, rng.randrange(0, 60))
            payload = reference.hex_comma_payload(hex_text)
            checks.expect("encryptForHex(%r)" % hex_text, lib.jni_call("encryptForHex", hex_text, a, b, c),
                          None if payload is None else reference.token(payload, words).decode())
        else:
            if rng.random() < 0.5:
                text = reference.base64_encode(reference.encipher(reference.padded(plain), words)).decode()
            else:
                text = random_text(rng, base64_alphabet, rng.randrange(0, 64))
            want = reference.jni_decrypt(text, words)
            checks.expect("decrypt(%r)" % text, lib.jni_call("decrypt", text, a, b, c), want)
    checks.report("%d random cases against the reference" % count)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cases", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--remove-on-failure", action="store_true")
    parser.add_argument("--key-file")
    parser.add_argument("library")
    parser.add_argument("jni_h")
    args = parser.parse_args()
    if args.remove_on_failure:
        sys.exit(check_or_remove(args.library))
    seed = args.seed if args.seed is not None else random.randrange(2**32)
    name = os.path.basename(args.library)
    try:
        failures = run(args, random.Random(seed))
    except Failure as e:
        print("FAIL: %s: %s" % (name, e))
        failures = 1
    except Exception as e:  # a file that the readers or the emulator cannot take is refused too
        print("FAIL: %s: %s: %s" % (name, type(e).__name__, e))
        failures = 1
    if failures:
        print("FAIL: %s under emulation (seed %d)" % (name, seed))
        sys.exit(1)
    print("ok: %s under emulation (seed %d)" % (name, seed))


def check_or_remove(library):
    """Runs the check in a process of its own and removes the library unless
    it passed: the emulator is native code, and a crash of it must not leave
    the library to be installed or packed."""
    argv = [a for a in sys.argv[1:] if a != "--remove-on-failure"]
    status = subprocess.run([sys.executable, os.path.abspath(__file__)] + argv).returncode
    if status == 0:
        return 0
    ending = "status %d" % status if status > 0 else "signal %d" % -status
    os.remove(library)
    print("FAIL: the check under emulation ended with %s; %s was removed" % (ending, library))
    sys.stdout.flush()
    return 1


def run(args, rng):
    with open(args.library, "rb") as f:
        data = f.read()
    if data[:4] == b"\xcf\xfa\xed\xfe":
        image = loaders.load_macho(data, IMAGE_BASE)
    else:
        image = loaders.load_pe(args.library, IMAGE_BASE)
    return run_on(Machine(image), args, rng)


def run_on(m, args, rng, imports=None):
    """The checks of run on a library mapped into m, its imports bound to
    the stand-ins of imports (system_imports when None); the number of
    wrong answers."""
    image = m.image
    functions, data_cells = (imports or system_imports)(m)
    unknown = sorted(set(image.imports) - set(functions) - set(data_cells))
    if unknown:
        raise Failure("imports with no stand-in: %s" % " ".join(unknown))
    for name, slots in image.imports.items():
        target = data_cells[name] if name in data_cells else m.stub(name, functions[name])
        for slot in slots:
            m.write(slot, struct.pack("<Q", target))
    with open(os.path.join(TESTS, "data", "exported-symbols.txt")) as f:
        wanted = {line.strip() for line in f if line.strip() and not line.startswith("#")}
    if set(image.exports) != wanted:
        raise Failure("exports %s, want %s" % (sorted(image.exports), sorted(wanted)))
    if image.system == "windows":
        prepare_thread_block(m)
    for address, init_args in image.initialisers:
        status = m.call(address, *init_args)
        if image.system == "windows" and address == image.initialisers[-1][0] and status & 0xFFFFFFFF == 0:
            raise Failure("DllMainCRTStartup refused to attach")
    for start in m.heap.live("library"):
        m.heap.blocks[start][1] = "runtime"
    print("ok: %s mapped, %d imports bound, %d initialisers run" % (os.path.basename(args.library),
                                                                      len(image.imports), len(image.initialisers)))
    jni = Jni(m, args.jni_h)
    lib = Library(m, jni)
    default_key = reference.read_key_file(args.key_file) if args.key_file else None
    failures = 0
    for check in (lambda c: check_known_answers(c, lib, default_key),
                  lambda c: check_token_table(c, lib, os.path.join(TESTS, "data", "token-table.txt")),
                  lambda c: check_null_rules(c, lib),
                  lambda c: check_random(c, lib, default_key, args.cases, rng)):
        checks = Checks()
        check(checks)
        failures += checks.failures
    return failures


def prepare_thread_block(m):
    """x18 holds the thread's TEB on arm64 Windows; its TLS array (at 0x58)
    holds a copy of the library's TLS template at the library's index."""
    start, end, index_address = m.image.tls
    block = m.system_alloc(max(end - start, 8))
    m.write(block, m.read(start, end - start))
    array = m.system_alloc(8 * 64)
    index = struct.unpack("<I", m.read(index_address, 4))[0]
    m.write(array + 8 * index, struct.pack("<Q", block))
    teb = m.system_alloc(0x1000)
    m.write(teb + 0x30, struct.pack("<Q", teb))
    m.write(teb + 0x58, struct.pack("<Q", array))
    m.uc.reg_write(A64.UC_ARM64_REG_X18, teb)


if __name__ == "__main__":
    main()
