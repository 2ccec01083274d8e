"""The pool of desktops: claims and releases of its slots, the order they are tried in, the machine's bound, and a slot's prefix copied from the template."""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

from korvel_tools import desktop, pool


class Claims(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self._tmp.cleanup)
        self.pool = pool.Pool(self._tmp.name, limit=3)

    def claim(self, **kw):
        slot = self.pool.claim(wait=False, **kw)
        if slot:
            self.addCleanup(slot.release)
        return slot

    def test_each_claim_gets_a_slot_of_its_own_until_the_pool_is_full(self):
        numbers = [self.claim().number for _ in range(3)]
        self.assertEqual(numbers, [1, 2, 3])
        self.assertIsNone(self.claim(), "a fourth claim beyond the limit")

    def test_a_released_slot_is_claimed_again_and_its_folder_is_the_desktops(self):
        first, second = self.claim(), self.claim()
        first.release()
        again = self.claim()
        self.assertEqual(again.number, 1)
        self.assertEqual(again.dir, Path(os.path.realpath(self._tmp.name)) / "1")
        self.assertEqual(again.desktop().dir, again.dir)
        self.assertEqual(again.desktop().template, self.pool.dir / pool.TEMPLATE)
        self.assertEqual(second.number, 2)

    def test_a_kept_desktop_is_claimed_before_a_free_slot_without_one(self):
        for number in (1, 2, 3):
            self.pool.slot_dir(number).mkdir()
        (self.pool.slot_dir(3) / "env").write_text("export DISPLAY=:9\n")
        self.assertEqual([self.claim().number for _ in range(3)], [3, 1, 2])

    def test_a_claim_held_by_another_process_excludes_and_goes_with_it(self):
        # The other process claims slot 1 and says so; killed outright, it
        # leaves the slot free, with nobody to release it.
        code = ("import sys; sys.path.insert(0, sys.argv[1]); from korvel_tools import pool; "
                "s = pool.Pool(sys.argv[2], limit=3).claim(wait=False); print(s.number, flush=True); "
                "import time; time.sleep(60)")
        tools = str(Path(desktop.__file__).resolve().parents[1])
        other = subprocess.Popen([sys.executable, "-c", code, tools, self._tmp.name], stdout=subprocess.PIPE)
        self.addCleanup(lambda: other.poll() is None and other.kill())
        self.assertEqual(other.stdout.readline().strip(), b"1")
        mine = self.claim()
        self.assertEqual(mine.number, 2)
        mine.release()
        other.send_signal(signal.SIGKILL)
        other.wait(10)
        other.stdout.close()
        self.assertEqual(self.claim().number, 1)

    def test_a_program_started_by_the_holder_does_not_keep_the_claim(self):
        slot = self.claim()
        child = subprocess.Popen(["sleep", "30"])
        self.addCleanup(lambda: (child.kill(), child.wait()))
        slot.release()
        self.assertEqual(self.claim().number, 1, "the child kept the claim")

    def test_a_claim_in_a_full_pool_waits_for_a_release_and_says_so_once(self):
        held = [self.claim() for _ in range(3)]
        said = []
        threading.Timer(0.5, held[1].release).start()
        started = time.monotonic()
        slot = self.pool.claim(say=said.append, interval=0.05)
        self.addCleanup(slot.release)
        self.assertEqual(slot.number, 2)
        self.assertGreaterEqual(time.monotonic() - started, 0.4)
        self.assertEqual(len(said), 1, said)
        self.assertIn("all 3 desktops", said[0])

    def test_unclaimed_yields_the_free_slots_that_exist_and_releases_each(self):
        held = self.claim()  # slot 1
        for number in (2, 5):  # 5: made by a bigger machine's pool
            self.pool.slot_dir(number).mkdir()
        for name in ("template", "07", "wine-dpi120"):  # no slots
            (self.pool.dir / name).mkdir()
        seen = [slot.number for slot in self.pool.unclaimed()]
        self.assertEqual(seen, [2, 5])
        self.assertEqual(self.claim().number, 2, "unclaimed() kept its claim")
        self.assertEqual(held.number, 1)


class MachineBound(unittest.TestCase):
    def test_processors_and_memory_bound_the_desktops(self):
        gib = 1 << 30
        cases = [  # processors, available memory, desktops
            (15, 22 * gib, 30),      # two a processor
            (2, 22 * gib, 8),        # a small machine still runs a few
            (15, 3 * gib, 10),       # memory-bound: 300 MB each
            (4, 100 << 20, 1),       # never none
            (3, None, 8),            # memory unknown: processors alone
        ]
        for cpus, memory, expected in cases:
            with self.subTest(cpus=cpus, memory=memory):
                self.assertEqual(pool.machine_limit(cpus, memory), expected)

    def test_available_memory_is_read_from_meminfo(self):
        with tempfile.TemporaryDirectory() as tmp:
            meminfo = Path(tmp) / "meminfo"
            meminfo.write_text("MemTotal:       24677180 kB\nMemFree:  100 kB\nMemAvailable:   23211340 kB\n")
            self.assertEqual(pool.available_memory(meminfo), 23211340 * 1024)
            meminfo.write_text("MemTotal:       24677180 kB\n")  # an old kernel's
            self.assertIsNone(pool.available_memory(meminfo))
            self.assertIsNone(pool.available_memory(Path(tmp) / "none"))


class PrefixCopy(unittest.TestCase):
    def test_the_copy_links_wines_programs_and_copies_the_settings(self):
        with tempfile.TemporaryDirectory() as tmp:
            template, target = Path(tmp) / "template", Path(tmp) / "1"
            system32 = template / "drive_c" / "windows" / "system32"
            system32.mkdir(parents=True)
            (template / "dosdevices").mkdir()
            os.symlink("../drive_c", template / "dosdevices" / "c:")
            os.symlink("/", template / "dosdevices" / "z:")
            for name, text in (("user.reg", "[Software]\n"), ("system.reg", "sys\n"),
                               (".update-timestamp", "123\n"), (".lock", ""), ("env", "export X=1\n"),
                               ("xvfb.log", "log\n"), (".korvel-desktop", "")):
                (template / name).write_text(text)
            (system32 / "user32.dll").write_text("MZ user32")
            (system32 / "NOTEPAD.EXE").write_text("MZ notepad")
            (template / "drive_c" / "windows" / "win.ini").write_text("[windows]\n")
            target.mkdir()
            (target / ".claim").write_text("")  # the slot's own, before the copy

            desktop.copy_prefix(template, target)
            names = sorted(p.name for p in target.iterdir())
            self.assertEqual(names, [".claim", ".update-timestamp", "dosdevices", "drive_c", "system.reg",
                                     "user.reg"])
            self.assertEqual(os.readlink(target / "dosdevices" / "c:"), "../drive_c")
            self.assertEqual(os.readlink(target / "dosdevices" / "z:"), "/")
            copied = target / "drive_c" / "windows" / "system32"
            for name in ("user32.dll", "NOTEPAD.EXE"):
                self.assertTrue((copied / name).samefile(system32 / name), f"{name} is not linked")
            for rel in ("user.reg", "drive_c/windows/win.ini"):
                self.assertFalse((target / rel).samefile(template / rel), f"{rel} is shared")
            # A slot's settings are its own.
            (target / "user.reg").write_text("[Software\\\\Wine]\n")
            self.assertEqual((template / "user.reg").read_text(), "[Software]\n")
            # Copied again over itself (a slot whose prefix was half made).
            desktop.copy_prefix(template, target)
            self.assertEqual((target / "user.reg").read_text(), "[Software]\n")


if __name__ == "__main__":
    unittest.main()
