"""A plan of a folder of tutorials played as docs/ci/tutorials.yml's play job plays it: the matrix made by tools/dry-run --paths --json, one entry's variables evaluated as the CI engine does, and the job's own step run with bash; its artifact holds the video, the subtitles, the snapshot, its diff, the screenshot and the guide, and its exit code says whether the snapshot file is missing, differs or matches."""

import json
import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e import workflow  # noqa: E402
from korvel_tools.e2e.play_cmd import play_env, run_play  # noqa: E402

WORKFLOW = e2e.ROOT / "docs" / "ci" / "tutorials.yml"
BASH = ["bash", "--noprofile", "--norc", "-eo", "pipefail"]  # the engine's "shell: bash"
COURSE = (":(notepad.exe\n:$1friend\n:%S\nWho are you?\n1Name\n%\n"
          ":*MRU\nWhich greeting?\n1A|The first\n2B|The second\n*\n"
          ":LA\nHello $1, first]!\n:GE\n:LB\nHello $1, second]!\n:LE\n")


def tearDownModule():
    # The desktops of the play job's runs would outlast the tests.
    run_play("--stop", timeout=120)


class ThePlayJob(unittest.TestCase):
    def test_a_matrix_entry_played_by_the_jobs_step(self):
        work = e2e.scratch("ci")
        course = work / "course"
        course.mkdir()
        (course / "greeting.txt").write_text(COURSE, encoding="utf-8")
        made = subprocess.run([str(e2e.ROOT / "tools" / "dry-run"), "--paths", "--json", "--fill", "1=Zoë Ann",
                               str(course)], capture_output=True, timeout=300)
        self.assertEqual(made.returncode, 0, made.stderr.decode())
        entries = json.loads(made.stdout)["include"]
        self.assertEqual([e["plan"] for e in entries], ["1", "2"])
        entry = entries[1]
        self.assertEqual(entry["args"], ["--choose", "2", "--fill", "1=Zoë Ann"])

        flow = workflow.load(WORKFLOW)
        _, job = workflow.matrix_job(flow)
        env = workflow.job_env(flow, job, entry)
        self.assertEqual(env["OUT"], f"build/ci/{entry['name']}")
        out = work / "artifact" / entry["name"]  # the job's folder, in the scratch folder rather than the checkout's
        env["OUT"] = str(out)
        script = workflow.step_script(flow, job, "Play the plan")
        uploads = workflow.step(job, "Keep the video, the snapshot, its diff and the guide")
        self.assertEqual((uploads["with"]["path"], uploads["if"]), ("${{ env.OUT }}", "always()"))

        def play() -> tuple[int, str]:
            if out.exists():
                shutil.rmtree(out)
            ran = subprocess.run([*BASH, "-c", script], cwd=e2e.ROOT, env=play_env(**env),
                                 stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
            return ran.returncode, ran.stdout.decode("utf-8", "replace") + ran.stderr.decode("utf-8", "replace")

        # No snapshot file yet: the job fails and says so, and its artifact
        # holds what the run left, the snapshot to commit among it.
        rc, said = play()
        self.assertEqual(rc, 1, said)
        self.assertIn(f"::error file={entry['script']}::no snapshot {entry['snapshot']} to compare with", said)
        for name in ("video.mp4", "video.vtt", "snapshot.txt", "screen.png", "guide/index.html", "guide/guide.md"):
            self.assertTrue((out / name).is_file(), f"{name} missing from the artifact: {sorted(os.listdir(out))}")
        self.assertEqual((out / "snapshot.diff").read_text(), "")
        snapshot = (out / "snapshot.txt").read_text(encoding="utf-8")
        self.assertIn("  | Hello Zoë Ann, second\n", snapshot)
        self.assertIn("Which greeting?", (out / "video.vtt").read_text(encoding="utf-8"))

        # Committed, it is what the next run is compared with: a match.
        Path(entry["snapshot"]).write_text(snapshot, encoding="utf-8")
        rc, said = play()
        self.assertEqual(rc, 0, said)
        self.assertIn(f"the snapshot matches {entry['snapshot']}", said)
        self.assertEqual((out / "snapshot.diff").read_text(), "")

        # A snapshot that differs fails the job, the diff in its artifact.
        Path(entry["snapshot"]).write_text(snapshot.replace("second", "third"), encoding="utf-8")
        rc, said = play()
        self.assertEqual(rc, 1, said)
        diff = (out / "snapshot.diff").read_text(encoding="utf-8")
        self.assertTrue(diff.startswith(f"--- {entry['snapshot']}\n+++ this run\n"), diff)
        self.assertIn("-  | Hello Zoë Ann, third\n+  | Hello Zoë Ann, second\n", diff)
        self.assertTrue((out / "video.mp4").is_file())


if __name__ == "__main__":
    unittest.main()
