"""Maps a macOS dylib (arm64, x86-64) or an arm64 Windows DLL into a unicorn
CPU emulator (or, for call_natively.py, into this process) the way dyld or
the Windows loader would, with each import pointed at a stand-in of
call_library.py: the segments or sections at their addresses, the rebases
and binds or the base relocations applied, and the initialisers listed. The
Mach-O reader is this file's own (the rebase and bind opcodes of
LC_DYLD_INFO, which ld64.lld writes); PE files are read with Debian's
python3-pefile.
"""
import struct

PAGE = 0x4000


def page_up(value):
    return (value + PAGE - 1) & ~(PAGE - 1)


class Image:
    """What the harness needs of a mapped library."""

    def __init__(self, arch, system):
        self.arch = arch  # "arm64" or "x86_64"
        self.system = system  # "macos" or "windows"
        self.regions = []  # (address, bytes) to map
        self.exports = {}  # C name -> address
        self.symbols = {}  # C name -> address of every symbol defined in a section, local ones too
        self.protections = []  # (address, size, PROT_* bits) of each Mach-O segment, for a native mapping
        self.imports = {}  # name -> list of slot addresses to fill with its stand-in
        self.initialisers = []  # (address, arguments) in the order to call them
        self.range = (0, 0)
        self.file_ranges = []  # (address, size, file offset) of what the file holds

    def file_offset(self, address):
        """Where in the file the byte mapped at address comes from."""
        for start, size, offset in self.file_ranges:
            if start <= address < start + size:
                return offset + address - start
        raise ValueError("%#x comes from no byte of the file" % address)


def uleb(data, at):
    result = shift = 0
    while True:
        byte = data[at]
        at += 1
        result |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return result, at


def sleb(data, at):
    start = at
    result, at = uleb(data, at)
    if data[at - 1] & 0x40:
        result -= 1 << (7 * (at - start))
    return result, at


LC_SEGMENT_64 = 0x19
LC_SYMTAB = 0x2
LC_DYLD_INFO = 0x22
LC_DYLD_INFO_ONLY = 0x80000022
LC_DYLD_CHAINED_FIXUPS = 0x80000034
S_MOD_INIT_FUNC_POINTERS = 0x9
S_INIT_FUNC_OFFSETS = 0x16
CPU_TYPE_X86_64 = 0x01000007
CPU_TYPE_ARM64 = 0x0100000C


def load_macho(data, base):
    magic, cputype, _, _, ncmds, _, _, _ = struct.unpack_from("<IiiIIIII", data, 0)
    if magic != 0xFEEDFACF:
        raise ValueError("not a 64-bit Mach-O file")
    arch = {CPU_TYPE_ARM64: "arm64", CPU_TYPE_X86_64: "x86_64"}.get(cputype)
    if arch is None:
        raise ValueError("Mach-O CPU type %#x" % cputype)
    image = Image(arch, "macos")
    segments, sections = [], []
    symtab = dyld_info = None
    at = 32
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<II", data, at)
        if cmd == LC_SEGMENT_64:
            name, vmaddr, vmsize, fileoff, filesize, _, initprot, nsects, _ = struct.unpack_from(
                "<16sQQQQiiII", data, at + 8)
            segments.append((vmaddr, vmsize, fileoff, filesize))
            # VM_PROT_READ, WRITE, EXECUTE have the bits of Linux's PROT_*.
            image.protections.append((base + vmaddr, vmsize, initprot))
            for s in range(nsects):
                fields = struct.unpack_from("<16s16sQQIIIIIIII", data, at + 72 + 80 * s)
                sections.append(fields)
        elif cmd == LC_SYMTAB:
            symtab = struct.unpack_from("<IIII", data, at + 8)
        elif cmd in (LC_DYLD_INFO, LC_DYLD_INFO_ONLY):
            dyld_info = struct.unpack_from("<10I", data, at + 8)
        elif cmd == LC_DYLD_CHAINED_FIXUPS:
            raise ValueError("chained fixups, which this reader does not apply")
        at += cmdsize
    if dyld_info is None or symtab is None:
        raise ValueError("no LC_DYLD_INFO or LC_SYMTAB")
    memory = bytearray(page_up(max(v + s for v, s, _, _ in segments)))
    for vmaddr, vmsize, fileoff, filesize in segments:
        memory[vmaddr:vmaddr + filesize] = data[fileoff:fileoff + filesize]
        image.file_ranges.append((base + vmaddr, filesize, fileoff))
    image.range = (base, base + len(memory))

    rebase_off, rebase_size, bind_off, bind_size, weak_off, weak_size, lazy_off, lazy_size, _, _ = dyld_info
    for address in macho_rebases(data[rebase_off:rebase_off + rebase_size], segments):
        value, = struct.unpack_from("<Q", memory, address)
        struct.pack_into("<Q", memory, address, value + base)
    for opcodes in (data[bind_off:bind_off + bind_size], data[lazy_off:lazy_off + lazy_size],
                    data[weak_off:weak_off + weak_size]):
        for address, name, addend in macho_binds(opcodes, segments):
            if addend:
                raise ValueError("a bind of %s with an addend" % name)
            # Mach-O spells C names with a leading '_'.
            c_name = name[1:] if name.startswith("_") else name
            image.imports.setdefault(c_name, []).append(base + address)

    symoff, nsyms, stroff, _ = symtab
    for i in range(nsyms):
        strx, ntype, nsect, _, value = struct.unpack_from("<IBBHQ", data, symoff + 16 * i)
        if (ntype & 0xE0) == 0 and (ntype & 0x0E) == 0x0E and nsect != 0:  # no N_STAB; N_SECT
            name = data[stroff + strx:].split(b"\0", 1)[0].decode()
            # Mach-O spells C names with a leading '_'.
            name = name[1:] if name.startswith("_") else name
            image.symbols[name] = base + value
            if ntype & 0x01:  # N_EXT
                image.exports[name] = base + value
    for _, _, addr, size, offset, _, _, _, flags, _, _, _ in sections:
        kind = flags & 0xFF
        if kind == S_MOD_INIT_FUNC_POINTERS:
            for i in range(0, size, 8):
                pointer, = struct.unpack_from("<Q", memory, addr + i)
                image.initialisers.append((pointer, ()))
        elif kind == S_INIT_FUNC_OFFSETS:
            for i in range(0, size, 4):
                offset32, = struct.unpack_from("<I", memory, addr + i)
                image.initialisers.append((base + offset32, ()))
    image.regions.append((base, bytes(memory)))
    return image


def macho_rebases(opcodes, segments):
    at = 0
    address = 0
    while at < len(opcodes):
        byte = opcodes[at]
        at += 1
        op, imm = byte & 0xF0, byte & 0x0F
        if op == 0x00:
            break
        if op == 0x10:
            if imm != 1:
                raise ValueError("rebase type %d" % imm)
        elif op == 0x20:
            offset, at = uleb(opcodes, at)
            address = segments[imm][0] + offset
        elif op == 0x30:
            step, at = uleb(opcodes, at)
            address += step
        elif op == 0x40:
            address += imm * 8
        elif op == 0x50:
            for _ in range(imm):
                yield address
                address += 8
        elif op == 0x60:
            count, at = uleb(opcodes, at)
            for _ in range(count):
                yield address
                address += 8
        elif op == 0x70:
            yield address
            step, at = uleb(opcodes, at)
            address += 8 + step
        elif op == 0x80:
            count, at = uleb(opcodes, at)
            skip, at = uleb(opcodes, at)
            for _ in range(count):
                yield address
                address += 8 + skip
        else:
            raise ValueError("rebase opcode %#x" % byte)


def macho_binds(opcodes, segments):
    at = 0
    address = addend = 0
    name = None
    while at < len(opcodes):
        byte = opcodes[at]
        at += 1
        op, imm = byte & 0xF0, byte & 0x0F
        if op == 0x00:
            continue  # lazy binds end each entry with DONE
        if op in (0x10, 0x30):
            pass
        elif op == 0x20:
            _, at = uleb(opcodes, at)
        elif op == 0x40:
            end = opcodes.index(b"\0", at)
            name = opcodes[at:end].decode()
            at = end + 1
        elif op == 0x50:
            if imm != 1:
                raise ValueError("bind type %d" % imm)
        elif op == 0x60:
            addend, at = sleb(opcodes, at)
        elif op == 0x70:
            offset, at = uleb(opcodes, at)
            address = segments[imm][0] + offset
        elif op == 0x80:
            step, at = uleb(opcodes, at)
            address += step
        elif op == 0x90:
            yield address, name, addend
            address += 8
        elif op == 0xA0:
            yield address, name, addend
            step, at = uleb(opcodes, at)
            address += 8 + step
        elif op == 0xB0:
            yield address, name, addend
            address += 8 + imm * 8
        elif op == 0xC0:
            count, at = uleb(opcodes, at)
            skip, at = uleb(opcodes, at)
            for _ in range(count):
                yield address, name, addend
                address += 8 + skip
        else:
            raise ValueError("bind opcode %#x" % byte)


IMAGE_FILE_MACHINE_ARM64 = 0xAA64
DLL_PROCESS_ATTACH = 1


def load_pe(path, base):
    import pefile

    pe = pefile.PE(path)
    if pe.FILE_HEADER.Machine != IMAGE_FILE_MACHINE_ARM64:
        raise ValueError("PE machine %#x, not arm64" % pe.FILE_HEADER.Machine)
    image = Image("arm64", "windows")
    # Loaded away from its preferred base, as Windows' ASLR loads it, so
    # that the base relocations are applied too.
    pe.relocate_image(base)
    memory = pe.get_memory_mapped_image(ImageBase=base)
    image.range = (base, base + page_up(len(memory)))
    image.regions.append((base, memory))
    for section in pe.sections:
        image.file_ranges.append((base + section.VirtualAddress, section.SizeOfRawData, section.PointerToRawData))
    for entry in pe.DIRECTORY_ENTRY_IMPORT:
        dll = entry.dll.decode().upper()
        for imported in entry.imports:
            if imported.name is None:
                raise ValueError("an import by ordinal from %s" % dll)
            image.imports.setdefault(imported.name.decode(), []).append(imported.address)
    for exported in pe.DIRECTORY_ENTRY_EXPORT.symbols:
        image.exports[exported.name.decode()] = base + exported.address
    tls = getattr(pe, "DIRECTORY_ENTRY_TLS", None)
    if tls is not None and tls.struct.AddressOfCallBacks:
        at = tls.struct.AddressOfCallBacks - base
        while True:
            callback, = struct.unpack_from("<Q", memory, at)
            if callback == 0:
                break
            image.initialisers.append((callback, (base, DLL_PROCESS_ATTACH, 0)))
            at += 8
        image.tls = (tls.struct.StartAddressOfRawData, tls.struct.EndAddressOfRawData, tls.struct.AddressOfIndex)
    image.initialisers.append((base + pe.OPTIONAL_HEADER.AddressOfEntryPoint, (base, DLL_PROCESS_ATTACH, 0)))
    return image
