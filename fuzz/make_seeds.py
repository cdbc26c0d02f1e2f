#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into fuzz/corpus/<target>/, in the input layouts
that the targets' header comments describe. Run from anywhere; it replaces the seeds it writes."""
import base64
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


def word(v):
    return struct.pack("<H", v & 0xFFFF)


def long(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


# ---- edit_field ----------------------------------------------------------------------------
UPPER, TO_END, TRIM, INSERT, CLEAR, MASK, CTRL_LETTER, EXTRA, FOLLOW, HELP, MOUSE, SHOWN = (1 << i for i in range(12))
DRIVER = UPPER | TRIM | CLEAR | CTRL_LETTER | EXTRA | FOLLOW
ENTER, ESC, BACKSPACE = 0x0D, 0x1B, 0x08
BREAK, F1, HOME, LEFT, RIGHT, END, INS, DEL = 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87


def field(kind, options, max_length, row, column, prompt, attrs=(7, 15, 14), visible=0, mask=7,
          pad=0x20, cursor=(1, 1), shape=0x2000, text=b"", low=0, high=0, value=0, keys=b""):
    data = bytearray([kind]) + word(options) + bytes([visible, mask, pad, max_length, row - 1, column - 1, len(prompt)])
    data += prompt + bytes(attrs) + bytes([cursor[0] - 1, cursor[1] - 1]) + word(shape)
    if kind == 0:
        data += bytes([len(text)]) + text
    elif kind == 1:
        data += word(low) + word(high) + word(value)
    else:
        data += long(low) + long(high) + long(value)
    return data + bytes(keys)


QUESTION_1 = b"Touch depending on [H]igh, [L]ow or [C]urrent  : "
QUESTION_5 = b"How many error-cycles do you want      [0-255] : "
write("edit_field", "dialogue-letter", field(0, DRIVER, 1, 6, 1, QUESTION_1, text=b"C", keys=b"h" + bytes([ENTER])))
write("edit_field", "dialogue-cycles", field(1, DRIVER, 3, 10, 1, QUESTION_5, (7, 15, 0), low=0, high=255, value=5,
                                             keys=b"256" + bytes([ENTER]) + b"x7" + bytes([ENTER])))
write("edit_field", "long-hex-minimum", field(2, DRIVER, 11, 12, 5, b"N: ", low=0, high=0, value=-5,
                                              keys=b"$80000000" + bytes([ENTER])))
write("edit_field", "words-and-literal", field(0, INSERT | TO_END | CTRL_LETTER | EXTRA | FOLLOW, 20, 3, 10, b"Text: ",
                                               text=b"ab cd ef",
                                               keys=bytes([0x10, 0x01, 0x06, 0x14, 0x11]) + b"d" + bytes([HOME, DEL, ESC])))
write("edit_field", "scrolling", field(0, DRIVER | TO_END, 40, 20, 1, b"Path: ", visible=5, text=b"C:\\SOME\\LONGER\\PATH\\VOV.EXE",
                                       keys=bytes([END, BACKSPACE, BACKSPACE, BACKSPACE, LEFT]) + b"x" + bytes([0x12, ENTER])))
write("edit_field", "masked", field(0, MASK | EXTRA | INSERT | HELP | MOUSE | SHOWN, 8, 2, 30, b"Password? ", mask=ord("*"), pad=ord("."),
                                    keys=b"secret" + bytes([F1, INS]) + b"!" + bytes([ENTER])))
write("edit_field", "narrow-bell", field(1, DRIVER, 5, 25, 70, b"", low=10, high=20, value=15,
                                         keys=b"abc" + bytes([ENTER]) + b"12" + bytes([ENTER])))
write("edit_field", "break-escapes", field(0, DRIVER, 1, 7, 1, b"Q: ", text=b"Y", keys=b"n" + bytes([BREAK])))
write("edit_field", "no-extra-column", field(0, CLEAR | FOLLOW, 0, 1, 75, b"Zero:", keys=b"ab" + bytes([RIGHT, ENTER])))
write("edit_field", "long-range-refused", field(2, DRIVER, 12, 15, 1, b"A number from -100 to 100, please: ", low=-100, high=100,
                                                value=1000, keys=b"-101" + bytes([ENTER, ENTER]) + b"-$64" + bytes([ENTER])))

# ---- number_syntax ------------------------------------------------------------------------
for i, text in enumerate([b"0", b"255", b"-0", b"+7", b"$FF", b"$ff", b"$80000000", b"-$80000000", b"2147483647",
                          b"2147483648", b"-2147483648", b"$FFFFFFFF", b"$100000000", b"$000000000001",
                          b"0000000000002147483647", b"1 2", b"12a", b"", b"-", b"$", b"+$", b"--1", b"  7  "]):
    write("number_syntax", "text-%02d" % i, text)

# ---- find_bytes ---------------------------------------------------------------------------
MARKER = bytes([8]) + b"VUZ801IZ"
write("find_bytes", "first-match", bytes([0, 3, 0]) + b"abc" + b"xxabxabcabc")
write("find_bytes", "near-matches", bytes([0, 5, 2]) + b"\x00\x00\x01\x00\x01" + bytes([0, 0, 1, 0, 0, 1, 0, 1, 0, 0]))
write("find_bytes", "search-4100-at-2", bytes([1, 9]) + word(4100) + bytes([0, 1]) + long(2) + MARKER + b"x")
write("find_bytes", "search-across-boundary", bytes([1, 9]) + word(10000) + bytes([0, 1]) + long(10000 - 4096 - 4) + MARKER + b"xy")
write("find_bytes", "search-twice", bytes([1, 9]) + word(30000) + bytes([0, 2]) + long(100) + long(29000) + MARKER + b"x")
write("find_bytes", "search-long-pattern", bytes([0xC1]) + word(3000) + word(12000) + bytes([2, 2]) + long(5000) + long(9000))
write("find_bytes", "search-empty-pattern", bytes([1, 0]) + word(9000) + bytes([0, 0]) + b"abc")

# ---- find_on_path -------------------------------------------------------------------------
def env(flags, strings, program=None, offset=0, present=0, name=None):
    data = bytearray([flags | (0x20 if name is not None else 0)]) + word(offset) + bytes([present])
    if name is not None:
        data += bytes([len(name)]) + name
    block = b"".join(s + b"\0" for s in strings) + (b"" if strings else b"\0") + b"\0"
    if program is not None:
        block += b"\x01\x00" + program + b"\0"
    return data + block


DOS6, DOS2 = 6, 1
write("find_on_path", "own-directory", env(DOS6, [b"COMSPEC=C:\\COMMAND.COM", b"PATH=C:\\DOS\\;C:\\UTIL"], b"C:\\TOOLS\\DOVOZE.EXE", present=1))
write("find_on_path", "path-order", env(DOS6, [b"PATH=C:\\DOS\\;C:\\UTIL"], b"C:\\DOVOZE.EXE", present=3))
write("find_on_path", "empty-entries", env(DOS6, [b"PATH=;;A:\\;C:;\\;"], b""))
write("find_on_path", "dos-2", env(DOS2, [b"PATH=C:\\BIN"], present=1))
write("find_on_path", "xpath-and-lower", env(DOS6, [b"XPATH=C:\\X", b"path=C:\\Y", b"A=PATH=C:\\Z", b"PATH=C:\\W"], b"DOVOZE.EXE"))
write("find_on_path", "long-entry", env(DOS6, [b"PATH=C:\\" + b"L" * 300 + b";D:\\"], b"C:" + b"D" * 120, name=b"VOV.EXE"))
write("find_on_path", "unterminated", bytes([DOS6 | 3 << 3]) + word(32700) + bytes([0]) + b"PATH=C:\\LATE")
write("find_on_path", "end-near-limit", bytes([DOS6 | 1 << 3]) + word(32760) + bytes([1]) + b"\0\0\x01\0C:\\A\\B.EXE\0")

# ---- key_decoder --------------------------------------------------------------------------
E = 0xFE


def quiet(ms):
    return bytes([E, ms])


write("key_decoder", "cursor-keys", bytes([E]) + b"\x1b[A\x1b[B\x1bOC\x1bOD\x1b[1;5C\x1b[1;3D")
write("key_decoder", "function-keys", bytes([E]) + b"\x1bOP\x1b[15~\x1b[24;2~\x1b[[A\x1b[[E")
write("key_decoder", "lone-escape", bytes([E]) + b"\x1b" + quiet(10) + quiet(50) + b"\x1bx")
write("key_decoder", "typing", bytes([E]) + b"Hello, world!\r\x7f\x08\t\x03\x11d")
write("key_decoder", "utf8", bytes([E]) + "é░ü€".encode() + b"\xc3(" + b"\xe2\x82" + quiet(60))
write("key_decoder", "unknown-sequences", bytes([E]) + b"\x1b[200~x\x1b[201~\x1b[?1;2c\x1bO5z")
write("key_decoder", "overlong", bytes([E]) + b"\x1b[" + b"1;" * 30 + b"m" + b"a")
write("key_decoder", "escape-byte-itself", bytes([0x1B]) + b"\x1b\x1b" + b"[A" + bytes([0x1B, 80]))

# ---- inputs that once made a target fail, kept as regressions -------------------------------
# A PATH= that is no string's start, then high bytes: the search for the PATH string once went on
# running for minutes in a draft of the vector FindBytes.
write("find_on_path", "regression-path-scan", base64.b64decode("AQAKKFBUQUg9CihQQVRIPf///////37//0g9NNL///////9+/1hYWFjS"))
