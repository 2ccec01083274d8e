"""docs/ci's workflow read as the CI engine reads it: its jobs, the matrix job's expressions and a step's shell script with the variables a matrix entry gives it, for the tests that play a plan as a job would."""

import json
import re
from pathlib import Path
from typing import Any

import yaml

EXPRESSION = re.compile(r"\$\{\{\s*(.*?)\s*\}\}")
MATRIX_KEY = re.compile(r"\bmatrix\.([A-Za-z_][A-Za-z0-9_-]*)")


class WorkflowError(Exception):
    """The workflow holds what these tests cannot stand in for."""


def load(path: Path) -> dict[str, Any]:
    """The workflow as a mapping.  YAML 1.1 reads the key "on" as True:
    it is given back under "on"."""
    data = yaml.safe_load(path.read_text(encoding="utf-8"))
    if not isinstance(data, dict):
        raise WorkflowError(f"{path}: no mapping at its top")
    if True in data:
        data["on"] = data.pop(True)
    return data


def matrix_job(workflow: dict[str, Any]) -> tuple[str, dict[str, Any]]:
    """The one job whose matrix is an expression: (its id, the job)."""
    found = [(name, job) for name, job in workflow["jobs"].items()
             if isinstance(job.get("strategy", {}).get("matrix"), str)]
    if len(found) != 1:
        raise WorkflowError(f"{len(found)} jobs with a matrix made by an expression, not one")
    return found[0]


def matrix_source(job: dict[str, Any]) -> tuple[str, str]:
    """Where the matrix comes from: fromJSON(needs.JOB.outputs.NAME) gives (JOB, NAME)."""
    match = re.fullmatch(r"\$\{\{\s*fromJSON\(needs\.([\w-]+)\.outputs\.([\w-]+)\)\s*\}\}", job["strategy"]["matrix"])
    if not match:
        raise WorkflowError(f"the matrix is not read from a job's output: {job['strategy']['matrix']}")
    return match.group(1), match.group(2)


def matrix_keys(job: dict[str, Any]) -> set[str]:
    """Every key of the matrix that the job's expressions use."""
    keys: set[str] = set()
    for expression in EXPRESSION.findall(json.dumps(job)):
        keys.update(MATRIX_KEY.findall(expression))
    return keys


def evaluate(text: str, entry: dict[str, Any], env: dict[str, str]) -> str:
    """`text` with each ${{ ... }} the job uses replaced as the engine
    would for `entry`: matrix.KEY, toJSON(matrix.KEY), env.NAME.
    WorkflowError for any other expression."""
    def one(match: re.Match[str]) -> str:
        expression = match.group(1)
        if m := re.fullmatch(r"matrix\.([\w-]+)", expression):
            value = entry[m.group(1)]
            return value if isinstance(value, str) else json.dumps(value)
        if m := re.fullmatch(r"toJSON\(matrix\.([\w-]+)\)", expression):
            return json.dumps(entry[m.group(1)], indent=2)
        if m := re.fullmatch(r"env\.([\w-]+)", expression):
            return env[m.group(1)]
        raise WorkflowError(f"an expression these tests cannot evaluate: {expression}")
    return EXPRESSION.sub(one, text)


def job_env(workflow: dict[str, Any], job: dict[str, Any], entry: dict[str, Any]) -> dict[str, str]:
    """The variables a step of `job` sees for the matrix entry: the
    workflow's, then the job's, evaluated."""
    env: dict[str, str] = {}
    for scope in (workflow.get("env", {}), job.get("env", {})):
        for name, value in scope.items():
            env[name] = evaluate(str(value), entry, env)
    return env


def step(job: dict[str, Any], name: str) -> dict[str, Any]:
    """The job's step of that name."""
    for candidate in job["steps"]:
        if candidate.get("name") == name:
            return dict(candidate)
    raise WorkflowError(f"no step named {name!r}")


def step_script(workflow: dict[str, Any], job: dict[str, Any], name: str) -> str:
    """The shell script of the step as bash is to run it: no expression
    may be left in it (the values come in as variables)."""
    shell = workflow.get("defaults", {}).get("run", {}).get("shell")
    if shell != "bash":
        raise WorkflowError(f"the steps' shell is {shell!r}, not bash")
    script = str(step(job, name)["run"])
    if EXPRESSION.search(script):
        raise WorkflowError(f"the step {name!r} pastes an expression into its script")
    return script
