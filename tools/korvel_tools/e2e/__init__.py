"""The end-to-end tests' helpers, one module a facility: env (where things
are, polling), windows (the desktop's windows through kvinspect.exe), xinput (a
person's input through xdotool), player (korvel.exe's runs), probe
(kvprobe.exe and the key messages expected).  A test file takes them all as
one namespace: `from korvel_tools import e2e`.  Imported by name where they
are needed: panels (the player's panels as a viewer meets them), screen (the
screen's pixels), play_cmd (tools/play as a user runs it) and fidelity_table.

The build and the desktop in use are env's settings, read at each use: a
test or bench that plays another build, or on another desktop, sets
e2e.env.PLAYER, e2e.env.HOOK or e2e.env.WINE_DIR (not copied here, so that
no stale copy can be read or set)."""

from . import env
from .env import (MAIN_POOL, PLAY_POOL, PROBE, ROOT, SCRATCH, INSPECT, WINDOWS_DIR, SetupError, check_setup,
                  play_pool, poll, scratch, wine_env)
from .player import Player, answer_error_box, guards_running, play
from .probe import (BUTTON_MESSAGES, KEY_MESSAGES, SCAN, SYNTHESIZED, WM_CHAR, WM_KEYDOWN, WM_KEYUP,
                    WM_LBUTTONDOWN, WM_LBUTTONUP, WM_SYSCHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, Message, Probe,
                    key_messages, log_comments, lparam, msg, name, read_log)
from .windows import (ERROR_CAPTION, KEYS_WINDOW, NOTEPAD, close_window, cursor, dialog_texts, inspect, inspect_out,
                      wait_gone, wait_window, window_exists, window_state)
from .xinput import give_panel_x_focus, give_x_focus, move_cursor, x_focused_title, xdotool

__all__ = [
    "env", "MAIN_POOL", "PLAY_POOL", "PROBE", "ROOT", "SCRATCH", "INSPECT", "WINDOWS_DIR",
    "SetupError", "check_setup", "play_pool", "poll", "scratch", "wine_env",
    "Player", "answer_error_box", "guards_running", "play",
    "BUTTON_MESSAGES", "KEY_MESSAGES", "SCAN", "SYNTHESIZED", "WM_CHAR", "WM_KEYDOWN", "WM_KEYUP",
    "WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_SYSCHAR", "WM_SYSKEYDOWN", "WM_SYSKEYUP", "Message", "Probe",
    "key_messages", "log_comments", "lparam", "msg", "name", "read_log",
    "ERROR_CAPTION", "KEYS_WINDOW", "NOTEPAD", "close_window", "cursor", "dialog_texts", "inspect", "inspect_out",
    "wait_gone", "wait_window", "window_exists", "window_state",
    "give_panel_x_focus", "give_x_focus", "move_cursor", "x_focused_title", "xdotool",
]
