#!/usr/bin/env python3
"""The idle cut's cost per minute of video, against the encoding of the same minute side by side.

Makes a minute of a raw capture as tools/play takes it (1024x768, 25 frames
a second, lossless H.264 in yuv444p): a still screen with a caret blinking
at 0.5 s and a line typed at 150 ms a key now and then.  Then times, in
alternating rounds:
  - the idle cut: every frame decoded and its digest taken, the stretches
    and cuts found (what --idle-limit adds to a recording);
  - the encoding of that minute to .mp4 as tools/play encodes it (the
    work a recording does anyway).
Prints the medians, the cut's seconds per minute of video and the ratio
cut / encoding.

    python3 bench/idle_cut.py [--repeat N]

Needs ffmpeg.  Not a test: CTest does not run it.
"""

import argparse
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Callable

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools"))

from korvel_tools import idlecut  # noqa: E402
from korvel_tools.video import ENCODERS  # noqa: E402

SECONDS = 60
W, H = 1024, 768


def capture(path: Path) -> None:
    """The synthetic minute: drawn by ffmpeg's own filters, encoded as the capture is."""
    typing = "+".join(f"between(t,{a},{a + 3})" for a in range(5, SECONDS, 12))
    graph = (f"color=c=white:s={W}x{H}:r=25:d={SECONDS},"
             # the caret: shown half of each second
             "drawbox=x=300:y=60:w=2:h=16:color=black:t=fill:enable='lt(mod(t,1),0.5)',"
             # a line that grows at 150 ms a key while typing goes on
             f"drawbox=x=20:y=60:w='8*floor(mod(t,12)/0.15)':h=16:color=gray:t=fill:enable='{typing}'")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", graph, "-c:v", "libx264",
                    "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv444p", "-y", str(path)],
                   check=True, timeout=600)


def timed(action: Callable[[], object]) -> float:
    start = time.monotonic()
    action()
    return time.monotonic() - start


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        raw, out = Path(tmp) / "raw.mkv", Path(tmp) / "out.mp4"
        capture(raw)
        cut_times: list[float] = []
        encode_times: list[float] = []
        cuts: list[tuple[float, float]] = []
        for _ in range(args.repeat):
            start = time.monotonic()
            cuts = idlecut.idle_cuts(raw, 1.0)
            cut_times.append(time.monotonic() - start)
            encode_times.append(timed(lambda: subprocess.run(
                ["ffmpeg", "-nostdin", "-loglevel", "error", "-i", f"file:{raw}", *ENCODERS["mp4"], "-y",
                 str(out)], check=True, timeout=600)))
        cut, encode = statistics.median(cut_times), statistics.median(encode_times)
        kept = SECONDS - sum(b - a for a, b in cuts)
        print(f"idle cut (digests, stretches, cuts): {cut:.2f} s for {SECONDS} s of video "
              f"({cut * 60 / SECONDS:.2f} s a minute); {len(cuts)} cuts, {kept:.1f} s kept")
        print(f"encoding to .mp4:                    {encode:.2f} s")
        print(f"ratio idle cut / encoding: {cut / encode:.2f}")


if __name__ == "__main__":
    main()
