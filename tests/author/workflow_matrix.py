"""The job matrix of docs/ci/tutorials.yml as the workflow makes it: its plans step run as the CI engine runs it (tools/dry-run --paths --json on the examples), the document's shape against the keys the matrix job's expressions use, and the JSON of names and fills that need escaping read back by a JSON parser."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from typing import Any

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

from korvel_tools.e2e import workflow  # noqa: E402

WORKFLOW = ROOT / "docs" / "ci" / "tutorials.yml"
BASH = ["bash", "--noprofile", "--norc", "-eo", "pipefail"]  # the engine's "shell: bash"
ENTRY_KEYS = {"name", "script", "plan", "args", "snapshot", "error"}
NAME_REFUSED = re.compile(r'[\s":<>|*?\\/]|[^\x21-\x7e]')


def dry_run(*args: str, cwd: Path = ROOT) -> subprocess.CompletedProcess[bytes]:
    return subprocess.run([str(ROOT / "tools" / "dry-run"), "--paths", "--json", *args], cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=300)


class TheWorkflowsMatrix(unittest.TestCase):
    def check_entries(self, document: dict[str, Any]) -> None:
        """Each entry as the matrix job uses it."""
        self.assertEqual(set(document), {"include"})  # any other key would be a matrix dimension
        names = [e["name"] for e in document["include"]]
        self.assertEqual(len(names), len(set(names)), names)  # one artifact each
        for e in document["include"]:
            self.assertEqual(set(e), ENTRY_KEYS, e)
            self.assertIsNone(NAME_REFUSED.search(e["name"]), e["name"])
            self.assertEqual(e["args"][:2], ["--choose", e["plan"]])
            self.assertTrue(all(a == "--fill" for a in e["args"][2::2]), e["args"])
            self.assertRegex(e["plan"], r"^[0-9](,[0-9])*$")
            self.assertTrue(e["snapshot"].endswith(".snap"))

    def test_the_plans_step_makes_the_matrix_the_play_job_reads(self) -> None:
        flow = workflow.load(WORKFLOW)
        job_id, job = workflow.matrix_job(flow)
        source_job, output = workflow.matrix_source(job)
        self.assertIn(source_job, job["needs"] if isinstance(job["needs"], list) else [job["needs"]])
        plans_job = flow["jobs"][source_job]
        step_output = re.fullmatch(r"\$\{\{\s*steps\.([\w-]+)\.outputs\.([\w-]+)\s*\}\}",
                                   plans_job["outputs"][output])
        assert step_output, plans_job["outputs"][output]
        step_id, step_name = step_output.groups()
        [plans_step] = [s for s in plans_job["steps"] if s.get("id") == step_id]

        # The step's own script, with the folder the workflow names.
        with tempfile.TemporaryDirectory() as tmp:
            github_output = Path(tmp, "output")
            github_output.write_text("")
            env = dict(os.environ, **workflow.job_env(flow, plans_job, {}), GITHUB_OUTPUT=str(github_output))
            self.assertEqual(env["TUTORIALS"], "examples")
            ran = subprocess.run([*BASH, "-c", workflow.step_script(flow, plans_job, plans_step["name"])], cwd=ROOT,
                                 env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
            self.assertEqual(ran.returncode, 0, ran.stderr.decode())
            lines = github_output.read_text().splitlines()
        # One line NAME=VALUE: the form the engine reads without a delimiter.
        self.assertEqual(len(lines), 1, lines)
        name, _, value = lines[0].partition("=")
        self.assertEqual(name, step_name)
        self.assertTrue(value.isascii())
        document = json.loads(value)
        self.check_entries(document)

        # Every key the play job's expressions use is in every entry, and
        # the entries are the examples' plans: every tutorial, each once
        # per plan, the menus' with their --choose lists.
        used = workflow.matrix_keys(job)
        self.assertLessEqual({"name", "script", "snapshot", "args"}, used)
        for e in document["include"]:
            self.assertLessEqual(used, set(e), e)
            self.assertTrue((ROOT / e["script"]).is_file(), e["script"])
            self.assertIsNone(e["error"])
        scripts = sorted(str(p.relative_to(ROOT)) for p in (ROOT / "examples").glob("*.txt"))
        self.assertEqual(sorted({e["script"] for e in document["include"]}), scripts)
        by_script = {e["script"]: e for e in document["include"]}
        self.assertEqual(by_script["examples/tutorial.txt"]["plan"].count(","), 2, by_script)
        self.assertEqual(by_script["examples/notepad-hello.txt"]["args"], ["--choose", "0"])
        self.assertEqual(by_script["examples/notepad-hello.txt"]["snapshot"], "examples/notepad-hello.snap")
        # The play job's variables, made from an entry, are what it plays.
        entry = by_script["examples/tutorial.txt"]
        env = workflow.job_env(flow, job, entry)
        self.assertEqual(env["SCRIPT"], "examples/tutorial.txt")
        self.assertEqual(json.loads(env["PLAN_ARGS"]), entry["args"])

    def test_names_and_fills_that_need_escaping_come_back_as_written(self) -> None:
        fill = '1=Zoë "50%" \\ off\tand\nmore 😀'
        with tempfile.TemporaryDirectory() as tmp:
            folder = Path(tmp, "Kurs für Zoë")
            folder.mkdir()
            script = folder / "Zoë's [tricky] $1 tutorial.txt"  # a double quote the player cannot take
            shutil.copyfile(ROOT / "examples" / "tutorial.txt", script)
            shutil.copyfile(ROOT / "examples" / "notepad-hello.txt", folder / "a.TXT")
            (folder / "notes.md").write_text("no tutorial\n")
            ran = dry_run("--fill", fill, str(folder))
            self.assertEqual(ran.returncode, 0, ran.stderr.decode())
            out = ran.stdout.decode("ascii")  # every character beyond ASCII escaped
            self.assertEqual(out.count("\n"), 1)
            document = json.loads(out)
        self.check_entries(document)
        second, first = document["include"]  # in the names' byte order ("Z" before "a"); notes.md is none
        self.assertEqual(first["script"], f"{folder}/a.TXT")
        self.assertEqual(first["snapshot"], f"{folder}/a.snap")
        self.assertEqual(second["script"], str(script))
        self.assertEqual(second["args"][2:], ["--fill", fill])
        self.assertEqual(second["snapshot"], f"{folder}/Zoë's [tricky] $1 tutorial-{second['plan'].replace(',', '-')}.snap")
        self.assertEqual(second["name"], f"Zo_'s_[tricky]_$1_tutorial-{second['plan'].replace(',', '-')}")

    def test_faults_end_with_their_exit_codes_and_the_plans_found(self) -> None:
        with tempfile.TemporaryDirectory() as tmp:
            good = Path(tmp, "good.txt")
            good.write_text(":(notepad.exe\nhello\n")
            failing = Path(tmp, "failing.txt")
            failing.write_text(":(notepad.exe\n:*M\nWhich?\n1A|First\n2B|Second\n*\n:LA\na\n:GE\n:LB\n:GNowhere\n:LE\n")
            empty = Path(tmp, "empty")
            empty.mkdir()
            cases = [
                # arguments, exit code, plans in the document, what stderr says
                ([good], 0, ["0"], None),
                ([good, failing], 1, ["0", "1", "2"],
                 r"failing\.txt: the plan --choose 2 ends in an error: 11:1 error: the player shows"),
                ([empty, good], 2, ["0"], r"empty: error: the folder holds no tutorial"),
                ([Path(tmp, "none.txt"), failing], 2, ["1", "2"], r"none\.txt: error: cannot read the script"),
            ]
            for args, code, plans, said in cases:
                with self.subTest(args=[a.name for a in args]):
                    ran = dry_run(*map(str, args))
                    self.assertEqual(ran.returncode, code, ran.stderr.decode())
                    document = json.loads(ran.stdout)
                    self.check_entries(document)
                    self.assertEqual([e["plan"] for e in document["include"]], plans)
                    if said:
                        self.assertRegex(ran.stderr.decode(), said)
                    errors = [e["error"] for e in document["include"] if e["error"]]
                    self.assertEqual(len(errors), 1 if failing in args else 0, errors)
            ran = subprocess.run([str(ROOT / "tools" / "dry-run"), "--json", str(good)], capture_output=True)
            self.assertEqual((ran.returncode, ran.stderr.decode().strip()),
                             (2, "dry-run: --json writes the plans of --paths: it needs --paths"))


if __name__ == "__main__":
    unittest.main()
