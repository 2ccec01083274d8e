"""Characters the X keymap lacks, bound on spare keycodes (through libX11) so that real key presses type them exactly."""

import ctypes
import ctypes.util
import os
import threading

NO_SYMBOL = 0
UNICODE_KEYSYM = 0x1000000  # a keysym for any character: this plus its code point


def keysym_for(char: str) -> int:
    """The keysym of `char`: Latin-1's own below U+0100 (Wine reads the
    Unicode keysym of such a character as a byte of its locale's encoding
    and gets U+FFFD), the Unicode keysym above."""
    code = ord(char)
    return code if code < 0x100 else UNICODE_KEYSYM + code


class KeymapError(Exception):
    """The display or libX11 could not be used, or no keycode is spare."""


class _Display:
    """One connection to the X display of $DISPLAY, through libX11."""

    def __init__(self, display: str | None = None) -> None:
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        try:
            self.x = ctypes.CDLL(name)
        except OSError as e:
            raise KeymapError(f"libX11 cannot be loaded ({e})")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_int)]
        x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                          ctypes.POINTER(ctypes.c_int)]
        x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                             ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        wanted = (display or os.environ.get("DISPLAY") or "").encode()
        self.dpy: int | None = x.XOpenDisplay(wanted or None)
        if not self.dpy:
            raise KeymapError(f"cannot open the X display {wanted.decode()!r}")

    def close(self) -> None:
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None

    def mapping(self) -> dict[int, list[int]]:
        """{keycode: [keysyms]} of the whole keymap."""
        low, high = ctypes.c_int(), ctypes.c_int()
        self.x.XDisplayKeycodes(self.dpy, ctypes.byref(low), ctypes.byref(high))
        per = ctypes.c_int()
        count = high.value - low.value + 1
        syms = self.x.XGetKeyboardMapping(self.dpy, low.value, count, ctypes.byref(per))
        if not syms:
            raise KeymapError("the keymap cannot be read")
        try:
            return {low.value + i: [syms[i * per.value + j] for j in range(per.value)]
                    for i in range(count)}
        finally:
            self.x.XFree(syms)

    def set(self, keycode: int, syms: list[int]) -> None:
        array = (ctypes.c_ulong * len(syms))(*syms)
        self.x.XChangeKeyboardMapping(self.dpy, keycode, len(syms), array, 1)

    def sync(self) -> None:
        self.x.XSync(self.dpy, 0)


class Bindings:
    """A few spare keycodes (those without any keysym), each bound in turn
    to one character on both levels, so that it types that character with
    or without Shift.  A typing tool that binds a lone keysym gets it read
    by the X rules as the pair (lower case, upper case), and a capital with
    a diacritic comes out in lower case.  Wine gives each bound keycode a
    virtual key from a small pool (seven were free here), so only `slots`
    are bound at once, the one used longest ago taken for a new character;
    release() empties them again."""

    def __init__(self, display: str | None = None, slots: int = 3) -> None:
        self.display = display
        self.slots = slots
        self.codes: dict[str, int] = {}  # character -> keycode, the one used longest ago first
        self._x: _Display | None = None
        self._free: list[int] = []
        self._lock = threading.Lock()  # the viewer types in a thread; the release may come from another

    def _open(self) -> _Display:
        if self._x is None:
            self._x = _Display(self.display)
            # A keycode is sent by its number, and xdotool reads "8" or "9"
            # as the keysym of a digit: those two are never used.
            spare = sorted(code for code, syms in self._x.mapping().items()
                           if code >= 10 and all(s == NO_SYMBOL for s in syms))
            if not spare:
                self.close()
                raise KeymapError("the keymap has no spare keycode")
            self._free = spare[:self.slots]
        return self._x

    def code_for(self, char: str) -> tuple[int, bool]:
        """(keycode, changed): a keycode that types `char`, and whether the
        keymap had to change for it (a program then needs a moment to read
        the new keymap before the key comes)."""
        with self._lock:
            return self._code_for(char)

    def _code_for(self, char: str) -> tuple[int, bool]:
        x = self._open()
        code = self.codes.pop(char, None)
        if code is not None:
            self.codes[char] = code
            return code, False
        if self._free:
            code = self._free.pop(0)
        else:
            code = self.codes.pop(next(iter(self.codes)))
        x.set(code, [keysym_for(char)] * 2)
        x.sync()
        self.codes[char] = code
        return code, True

    def release(self) -> None:
        """Empties the keycodes bound here; the display is let go."""
        with self._lock:
            if self._x is None:
                return
            for code in self.codes.values():
                self._x.set(code, [NO_SYMBOL] * 2)
            self.codes = {}
            self._x.sync()
            self.close()

    def close(self) -> None:
        if self._x is not None:
            self._x.close()
            self._x = None
