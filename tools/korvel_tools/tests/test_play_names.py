"""tools/play's reading of a script's path: folder and name as dirname(1) and basename(1) split it."""

import subprocess
import unittest

from korvel_tools.play_names import posix_basename, posix_dirname


class PathSplit(unittest.TestCase):
    def test_as_dirname_and_basename_split_it(self):
        for path in ("a.txt", "d/a.txt", "d/", "d//", "/a", "/", "//", "/x/y/", "./a b.txt",
                     "../it's/a.txt", "d//a.txt", "-", ".", ".."):
            with self.subTest(path=path):
                folder = subprocess.run(["dirname", "--", path], capture_output=True, text=True)
                name = subprocess.run(["basename", "--", path], capture_output=True, text=True)
                self.assertEqual(posix_dirname(path), folder.stdout.rstrip("\n"))
                self.assertEqual(posix_basename(path), name.stdout.rstrip("\n"))


if __name__ == "__main__":
    unittest.main()
