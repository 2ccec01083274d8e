#!/usr/bin/env python3
"""Peak memory of the authoring tools against the size of the script.

Writes scripts of 1, 10 and 100 MB (text lines with keys and variables,
settings, a label on every hundredth line with a go-to forward to it, a text
panel every thousand lines), runs the native korvel-check and korvel-dry-run
on each, from the file and from a pipe, and prints each run's maximum
resident set beside the script's size, as ratios.  The tools' own base (the
same tool on a one-line script, measured in the same run) is printed too.

    bench/author_memory.py [BUILD_DIR] [--sizes 1,10,100]

BUILD_DIR defaults to build/release (take figures from an optimised build).
"""
import os
import subprocess
import sys
import tempfile

MB = 1000 * 1000


def write_script(path: str, size: int) -> int:
    """A script of `size` bytes or a little less, in whole lines."""
    lines = [":(notepad.exe\n", ":=20\n", ":$1var\n"]
    written = sum(len(l) for l in lines)
    line = 4
    chunk: list[str] = []
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.writelines(lines)
        while True:
            if line % 1000 == 0:
                text = ":#M\nA panel's text, line %d.\n.Nmore\n#\n" % line
                step = 4
            elif line % 100 == 0:
                text = ":GL%d\nskipped\n:LL%d\n" % (line, line)
                step = 3
            elif line % 10 == 0:
                text = ":=20\n"
                step = 1
            else:
                text = "L%d $1 #a]!\n" % line
                step = 1
            if written + len(text) > size:
                break
            chunk.append(text)
            written += len(text)
            line += step
            if len(chunk) >= 10000:
                out.write("".join(chunk))
                chunk = []
        out.write("".join(chunk))
    return written


def peak_kb(command: list[str], work: str, stdin_path: str | None = None) -> tuple[int, int]:
    """Runs the command; returns (exit code, its maximum resident set in KB).

    GNU time measures it: a child forked from this Python process would count
    the interpreter's own pages, which it holds until its exec.
    """
    report = os.path.join(work, "peak")
    timed = ["/usr/bin/time", "-q", "-f", "%M", "-o", report] + command
    if stdin_path:
        # A real pipe, not the file handed over as standard input.
        feeder = subprocess.Popen(["cat", stdin_path], stdout=subprocess.PIPE)
        process = subprocess.Popen(timed, stdin=feeder.stdout, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        assert feeder.stdout is not None
        feeder.stdout.close()
        code = process.wait()
        feeder.wait()
    else:
        code = subprocess.call(timed, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    with open(report) as f:
        return code, int(f.read().split()[-1])


def main() -> None:
    args = sys.argv[1:]
    sizes = [1, 10, 100]
    if "--sizes" in args:
        at = args.index("--sizes")
        sizes = [int(s) for s in args[at + 1].split(",")]
        del args[at:at + 2]
    build = args[0] if args else "build/release"
    tools = {
        "check": [os.path.join(build, "korvel-check")],
        "dry-run": [os.path.join(build, "korvel-dry-run")],
    }
    if not os.path.exists("/usr/bin/time"):
        sys.exit("needs GNU time (/usr/bin/time; tools/install-deps installs it)")
    for tool in tools.values():
        if not os.path.exists(tool[0]):
            sys.exit("missing %s: build it first (cmake --build %s --target korvel-check korvel-dry-run)"
                     % (tool[0], build))
    with tempfile.TemporaryDirectory() as work:
        small = os.path.join(work, "small.txt")
        with open(small, "w") as out:
            out.write("Hello\n")
        base = {name: peak_kb(tool + [small], work)[1] for name, tool in tools.items()}
        print("Base (a one-line script): " + ", ".join("%s %d KB" % (n, kb) for n, kb in base.items()))
        print()
        print("%-8s %-6s %9s %11s %13s %15s %5s" % ("tool", "from", "script", "peak", "peak / size",
                                                      "(peak-base)/size", "exit"))
        for size in sizes:
            path = os.path.join(work, "script-%d.txt" % size)
            written = write_script(path, size * MB)
            for name, tool in tools.items():
                for source in ("file", "pipe"):
                    if source == "file":
                        code, kb = peak_kb(tool + [path], work)
                    else:
                        code, kb = peak_kb(tool + ["-"], work, stdin_path=path)
                    peak = kb * 1024
                    print("%-8s %-6s %6.1f MB %8.1f MB %13.2f %15.2f %5d" % (
                        name, source, written / MB, peak / MB, peak / written,
                        (peak - base[name] * 1024) / written, code))
            os.remove(path)


if __name__ == "__main__":
    main()
