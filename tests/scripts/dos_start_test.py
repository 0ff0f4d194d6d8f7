#!/usr/bin/env python3
"""The start-up checks of hdrscan.com on processors that DOSBox does not
emulate: an 8086 and a 286 are told that a 386 is needed, a 386 with less
than the 64 KiB segment is told so, and a 386 goes on. The real bytes of
hdrscan.com run on a small interpreter that knows only 8086 instructions,
so the checks are also shown to be code an 8086 runs: any other
instruction before the 386 code stops the run. What each processor does
with FLAGS bits 12 to 15 is modelled as Intel documents it; that part
rests on the documentation alone. The critical error handler is run the
same way.

  dos_start_test.py HDRSCAN.COM HDRSCAN.ELF
"""
import subprocess
import sys

SEGMENT = 0x1000
REGS16 = ["ax", "cx", "dx", "bx", "sp", "bp", "si", "di"]
SREGS = ["es", "cs", "ss", "ds"]

# What POPF leaves in FLAGS bits 12 to 15 (I/O privilege level, nested
# task, and bit 15) on each processor, from the value popped.
FLAG_MODELS = {
    # Bits 12 to 15 always set.
    "8086": lambda v: v | 0xF000,
    # In real mode, bits 12 to 15 always clear.
    "286": lambda v: v & 0x0FFF,
    # Bits 12 to 14 as popped, bit 15 clear.
    "386": lambda v: v & 0x7FFF,
    # A virtual 8086 task: the privilege level stays as the monitor set it
    # (0 or 3), the nested task bit follows the value.
    "386 V86, IOPL 0": lambda v: v & 0x4FFF,
    "386 V86, IOPL 3": lambda v: (v & 0x4FFF) | 0x3000,
}


class Stop(Exception):
    pass


class Machine:
    """An 8086 in real mode, one 64 KiB segment of memory, enough of DOS
    (INT 21h functions 40h and 4Ch) for the start-up's refusal."""

    def __init__(self, image, model, memory_top, stop_at):
        self.mem = bytearray(0x10000)
        self.mem[0x100:0x100 + len(image)] = image
        self.mem[0] = 0xCD
        self.mem[1] = 0x20
        self.mem[2] = memory_top & 0xFF
        self.mem[3] = memory_top >> 8
        self.r = dict.fromkeys(REGS16, 0)
        self.r["sp"] = 0xFFFE
        self.s = dict.fromkeys(SREGS, SEGMENT)
        self.ip = 0x100
        self.flags_model = FLAG_MODELS[model]
        self.flags = self.flags_model(0x0202)
        self.stop_at = stop_at
        self.written = {}
        self.exit_code = None

    def byte(self):
        b = self.mem[self.ip]
        self.ip = (self.ip + 1) & 0xFFFF
        return b

    def word(self):
        return self.byte() | self.byte() << 8

    def push(self, v):
        self.r["sp"] = (self.r["sp"] - 2) & 0xFFFF
        self.mem[self.r["sp"]] = v & 0xFF
        self.mem[self.r["sp"] + 1] = v >> 8

    def pop(self):
        v = self.mem[self.r["sp"]] | self.mem[self.r["sp"] + 1] << 8
        self.r["sp"] = (self.r["sp"] + 2) & 0xFFFF
        return v

    def set_logic(self, v):
        # AND, OR, TEST: CF and OF clear, ZF and SF from the result.
        self.flags &= ~0x08C1
        if v == 0:
            self.flags |= 0x40
        if v & 0x8000:
            self.flags |= 0x80

    def set_sub(self, a, b):
        v = (a - b) & 0xFFFF
        self.set_logic(v)
        if a < b:
            self.flags |= 0x01
        return v

    def set_reg8(self, n, v):
        name = REGS16[n & 3]
        if n < 4:
            self.r[name] = (self.r[name] & 0xFF00) | v
        else:
            self.r[name] = (self.r[name] & 0x00FF) | v << 8

    def modrm_reg_reg(self):
        m = self.byte()
        if m >> 6 != 3:
            raise Stop("a memory operand the model lacks at %#x" % (self.ip - 2))
        return (m >> 3) & 7, m & 7

    def interrupt(self, n):
        if n != 0x21:
            raise Stop("INT %02Xh" % n)
        ah = self.r["ax"] >> 8
        if ah == 0x40:
            dx, cx = self.r["dx"], self.r["cx"]
            self.written.setdefault(self.r["bx"], b"")
            self.written[self.r["bx"]] += bytes(self.mem[dx:dx + cx])
            self.r["ax"] = cx
            self.flags &= ~0x01
        elif ah == 0x4C:
            self.exit_code = self.r["ax"] & 0xFF
            raise Stop("exit")
        else:
            raise Stop("INT 21h function %02Xh" % ah)

    def step(self):
        at = self.ip
        segment_override = None
        op = self.byte()
        if op == 0x2E:
            segment_override = "cs"
            op = self.byte()
        if op == 0xFC:  # CLD
            self.flags &= ~0x400
        elif op == 0xFA:  # CLI
            self.flags &= ~0x200
        elif op == 0xFB:  # STI
            self.flags |= 0x200
        elif op == 0x9C:  # PUSHF
            self.push(self.flags)
        elif op == 0x9D:  # POPF
            self.flags = self.flags_model((self.pop() & 0xFFD7) | 0x0002)
        elif 0x50 <= op <= 0x57:
            self.push(self.r[REGS16[op - 0x50]])
        elif 0x58 <= op <= 0x5F:
            self.r[REGS16[op - 0x58]] = self.pop()
        elif 0xB8 <= op <= 0xBF:
            self.r[REGS16[op - 0xB8]] = self.word()
        elif 0xB0 <= op <= 0xB7:
            self.set_reg8(op - 0xB0, self.byte())
        elif op == 0x89:  # MOV r/m16, r16
            m = self.byte()
            reg = REGS16[(m >> 3) & 7]
            if m >> 6 == 3:
                self.r[REGS16[m & 7]] = self.r[reg]
            elif m & 0xC7 == 0x06:
                address = self.word()
                if segment_override not in (None, "cs"):
                    raise Stop("segment")
                self.mem[address] = self.r[reg] & 0xFF
                self.mem[address + 1] = self.r[reg] >> 8
            else:
                raise Stop("a memory operand the model lacks at %#x" % at)
        elif op == 0x8B:
            reg, rm = self.modrm_reg_reg()
            self.r[REGS16[reg]] = self.r[REGS16[rm]]
        elif op == 0x8C:  # MOV r16, Sreg
            reg, rm = self.modrm_reg_reg()
            self.r[REGS16[rm]] = self.s[SREGS[reg]]
        elif op == 0x29:  # SUB r/m16, r16
            reg, rm = self.modrm_reg_reg()
            self.r[REGS16[rm]] = self.set_sub(self.r[REGS16[rm]], self.r[REGS16[reg]])
        elif op == 0xA1:  # MOV AX, [moffs16]
            address = self.word()
            self.r["ax"] = self.mem[address] | self.mem[address + 1] << 8
        elif op == 0x25:
            self.r["ax"] &= self.word()
            self.set_logic(self.r["ax"])
        elif op == 0x0D:
            self.r["ax"] |= self.word()
            self.set_logic(self.r["ax"])
        elif op == 0xA9:
            self.set_logic(self.r["ax"] & self.word())
        elif op == 0x3D:
            self.set_sub(self.r["ax"], self.word())
        elif op in (0x72, 0x73, 0x74, 0x75, 0xEB):
            offset = self.byte()
            offset -= 256 if offset & 0x80 else 0
            taken = {0x72: self.flags & 0x01, 0x73: not self.flags & 0x01, 0x74: self.flags & 0x40,
                     0x75: not self.flags & 0x40, 0xEB: True}[op]
            if taken:
                self.ip = (self.ip + offset) & 0xFFFF
        elif op == 0xE9:
            offset = self.word()
            self.ip = (self.ip + offset) & 0xFFFF
        elif op == 0xCD:
            self.interrupt(self.byte())
        elif op == 0xCF:  # IRET
            self.ip = self.pop()
            self.pop()
            self.flags = self.flags_model(self.pop())
            raise Stop("iret")
        else:
            raise Stop("opcode %02X at %#x is no 8086 instruction the model knows" % (op, at))

    def run(self, limit=1000):
        for _ in range(limit):
            if self.ip == self.stop_at:
                return "reached the 386 code"
            try:
                self.step()
            except Stop as why:
                return str(why)
        return "no end"


def symbols(elf):
    out = subprocess.run(["nm", elf], stdout=subprocess.PIPE, check=True, text=True).stdout
    table = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


def main():
    image = open(sys.argv[1], "rb").read()
    table = symbols(sys.argv[2])
    start_386 = table["dos_start_386"]
    enough = SEGMENT + 0x1000
    cpu_text = {2: b"hdrscan: needs a 386 or later\r\n"}
    memory_text = {2: b"hdrscan: needs 64 KiB of memory\r\n"}
    cases = [
        ("8086", enough, "exit", 1, cpu_text),
        ("286", enough, "exit", 1, cpu_text),
        ("8086", SEGMENT + 0x0800, "exit", 1, cpu_text),
        ("386", enough, "reached the 386 code", None, {}),
        ("386", SEGMENT + 0x9000, "reached the 386 code", None, {}),
        ("386 V86, IOPL 0", enough, "reached the 386 code", None, {}),
        ("386 V86, IOPL 3", enough, "reached the 386 code", None, {}),
        ("386", SEGMENT + 0x0FFF, "exit", 1, memory_text),
        ("386", SEGMENT + 0x0800, "exit", 1, memory_text),
    ]
    failures = 0
    for model, top, outcome, code, written in cases:
        m = Machine(image, model, top, start_386)
        got = m.run()
        what = "%s, memory to segment %#x" % (model, top)
        if got != outcome or m.exit_code != code or m.written != written:
            print("FAIL %s: %s, exit %s, wrote %r" % (what, got, m.exit_code, m.written))
            failures += 1
        elif outcome.startswith("reached") and m.flags & 0xFF00 != m.flags_model(0x0202) & 0xFF00:
            # The checks put the system bits back as they found them.
            print("FAIL %s: FLAGS %#x are not what the program found" % (what, m.flags))
            failures += 1
        else:
            print("ok   %s: %s" % (what, got if code is None else "exit %d, %r" % (code, written[2])))

    # The critical error handler answers Fail and keeps DOS's error code.
    for code in (0x00, 0x02, 0x0C):
        m = Machine(image, "386", enough, None)
        m.ip = table["dos_critical_error"]
        m.push(0x0202)
        m.push(SEGMENT)
        m.push(0x1234)
        m.r["di"] = code
        m.r["ax"] = 0x1A00
        got = m.run()
        kept = m.mem[table["dos_critical_code"]] | m.mem[table["dos_critical_code"] + 1] << 8
        if got != "iret" or m.ip != 0x1234 or m.r["ax"] & 0xFF != 3 or kept != code:
            print("FAIL critical error %d: %s, AL %d, kept %d" % (code, got, m.r["ax"] & 0xFF, kept))
            failures += 1
        else:
            print("ok   critical error %d: Fail, code kept" % code)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
