#!/usr/bin/env python3
"""Writes terminal_keys.txt: what each terminal type sends for the keys DOVOZE uses, from the
terminfo database (infocmp), once; the key decoder's test reads the file and needs no terminfo.
An entry's key strings are what the terminal sends once its smkx is in effect, which DOVOZE
sends at the start: each terminal's smkx is a row too (key "mode"), for the test that the
program sends the same.

    python3 tests/unit/host/data/make_terminal_keys.py > tests/unit/host/data/terminal_keys.txt
"""
import re
import subprocess

TERMINALS = """xterm xterm-256color xterm-color vt100 vt220 vt320 linux screen screen-256color
screen.xterm-256color tmux tmux-256color rxvt rxvt-unicode rxvt-unicode-256color Eterm putty
putty-256color st st-256color alacritty kitty konsole konsole-256color vte vte-256color
gnome-256color mintty nsterm Apple_Terminal iterm2 ms-terminal cygwin xfce terminology mlterm
teraterm""".split()

# Capability: the key it names.
KEYS = {
    "kcuu1": "Up", "kcud1": "Down", "kcub1": "Left", "kcuf1": "Right",
    "khome": "Home", "kend": "End", "kpp": "PgUp", "knp": "PgDn", "kich1": "Ins", "kdch1": "Del", "kbs": "Backspace",
    "kf1": "F1", "kLFT": "Shift+Left", "kRIT": "Shift+Right", "kHOM": "Shift+Home",
    "kEND": "Shift+End", "kIC": "Shift+Ins", "kDC": "Shift+Del", "kLFT5": "Ctrl+Left",
    "kRIT5": "Ctrl+Right", "kHOM5": "Ctrl+Home", "kEND5": "Ctrl+End", "kDC5": "Ctrl+Del",
}
# The keypad's capabilities: the key is the one whose bytes they are.
KEYPAD = ["kent", "ka1", "ka3", "kb2", "kc1", "kc3",
          "kpADD", "kpSUB", "kpMUL", "kpDIV", "kpDOT", "kpZRO", "kpCMA"]
KEYPAD_NAME = {"kent": "KpEnter", "kpADD": "Kp+", "kpSUB": "Kp-", "kpMUL": "Kp*",
               "kpDIV": "Kp/", "kpDOT": "Kp.", "kpZRO": "Kp0"}
# The DEC application keypad: SS3 and a final byte.
SS3_KEYPAD = {"M": "KpEnter", "k": "Kp+", "l": "Kp+", "m": "Kp-", "j": "Kp*", "n": "Kp.",
              "o": "Kp/", **{chr(ord("p") + d): "Kp%d" % d for d in range(10)}}


def unescape(text):
    out, i = bytearray(), 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            n = text[i + 1]
            if n in "Ee":
                out.append(0x1B); i += 2
            elif re.fullmatch(r"[0-7]{3}", text[i + 1:i + 4]):
                out.append(int(text[i + 1:i + 4], 8)); i += 4
            else:
                out += {"n": b"\n", "r": b"\r", "t": b"\t", "b": b"\b", "f": b"\f", "s": b" ",
                        "l": b"\n", "0": b"\x80"}.get(n, n.encode()); i += 2
        elif c == "^":
            n = text[i + 1]
            out.append(0x7F if n == "?" else ord(n.upper()) & 0x1F); i += 2
        else:
            out += c.encode(); i += 1
    return bytes(out)


def capabilities(terminal):
    text = subprocess.run(["infocmp", "-1", "-x", terminal], check=True, capture_output=True,
                          text=True).stdout
    caps = {}
    for line in text.splitlines():
        m = re.match(r"^\s+([A-Za-z0-9]+)=(.*),$", line)
        if m and (m.group(1) in KEYS or m.group(1) in KEYPAD or m.group(1) == "smkx"):
            caps[m.group(1)] = unescape(m.group(2))
    return caps


def keypad_key(cap, value, caps):
    if len(value) == 3 and value[:2] == b"\x1bO":
        return KEYPAD_NAME.get(cap) or SS3_KEYPAD.get(chr(value[2]), "none")
    for other, name in KEYS.items():
        if caps.get(other) == value:
            return name
    return KEYPAD_NAME.get(cap, "none") if cap == "kent" else "none"


print("# terminal capability bytes key -- from infocmp, by make_terminal_keys.py")
for terminal in TERMINALS:
    caps = capabilities(terminal)
    if "smkx" in caps:
        print(terminal, "smkx", " ".join("%02X" % b for b in caps["smkx"]), "mode", sep="\t")
    for cap in list(KEYS) + KEYPAD:
        if cap not in caps:
            continue
        value = caps[cap]
        key = KEYS[cap] if cap in KEYS else keypad_key(cap, value, caps)
        print(terminal, cap, " ".join("%02X" % b for b in value), key, sep="\t")
