#!/usr/bin/env python3
"""Start-up time of the windowed program: from the moment it is started to the first paint of
the main window (offscreen, no splash, null sound output), the median of several runs.

    bench/startup_time.py build/steploom [runs]
"""
import os, re, statistics, subprocess, sys, tempfile, time

binary = sys.argv[1] if len(sys.argv) > 1 else "build/steploom"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
times = []
for i in range(runs):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config",
                   XDG_DATA_HOME=home + "/data", XDG_RUNTIME_DIR=home,
                   QT_QPA_PLATFORM="offscreen", STEPLOOM_REPORT_FIRST_PAINT="1")
        start = time.monotonic_ns()
        p = subprocess.run([binary, "--no-splash", "--audio=null"], env=env,
                           capture_output=True, text=True, timeout=60)
        m = re.search(r"first paint at (\d+) ns", p.stderr)
        if not m:
            sys.exit("no first paint reported:\n" + p.stderr)
        times.append((int(m.group(1)) - start) / 1e6)
print("first paint after start: median %.0f ms (runs: %s)" %
      (statistics.median(times), ", ".join("%.0f" % t for t in times)))
