#!/usr/bin/env python3
"""Start-up figures of the real launcher window under Xvfb (a script, never a pass/fail test).

Measures, over five starts, the time from starting the process to the first command the page calls being
answered (read from the launcher's own debug line, which is stamped when the answer is handed to the shell),
and the resident memory once the launcher has idled: the launcher process alone and with its WebKit helper
processes. Run under an X server, e.g.:
    xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/launcher_startup.py build/launcher/orvane-launcher
"""
import datetime
import os
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5
IDLE_SECONDS = 10  # Long enough for the boot task's Java probes and the page's first paint to settle.
ANSWER_MARK = "answered a command"


def log_time(line):
    stamp = line.split()[0].rstrip("Z")
    return datetime.datetime.fromisoformat(stamp).replace(tzinfo=datetime.timezone.utc).timestamp()


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def descendants(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        if parent == pid:
            found.append(int(entry))
            found.extend(descendants(int(entry)))
    return found


def one_start(program, data_dir, runtime_dir, measure_memory):
    env = dict(os.environ, LOCALAPPDATA=data_dir, XDG_RUNTIME_DIR=runtime_dir, NO_COLOR="1",
               ORVANE_LOG="info,orvane_launcher::bridge=debug")
    started = time.time()
    launcher = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, text=True)
    answered = None
    for line in launcher.stderr:
        if ANSWER_MARK in line:
            answered = log_time(line)
            break
    memory = None
    if measure_memory and answered is not None:
        time.sleep(IDLE_SECONDS)
        own = resident_kib(launcher.pid)
        helpers = sum(resident_kib(child) for child in descendants(launcher.pid))
        memory = (own, own + helpers)
    launcher.terminate()
    launcher.communicate(timeout=30)
    if answered is None:
        sys.exit("the launcher ended before the page's first call was answered")
    return (answered - started) * 1000.0, memory


def main():
    if len(sys.argv) != 2 or not os.environ.get("DISPLAY"):
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as top:
        data_dir = os.path.join(top, "data")
        runtime_dir = os.path.join(top, "run")
        os.makedirs(runtime_dir, mode=0o700)
        one_start(program, data_dir, runtime_dir, False)  # Creates the data folder and database first.
        timings = []
        memory = None
        for run in range(RUNS):
            elapsed, measured = one_start(program, data_dir, runtime_dir, run == RUNS - 1)
            timings.append(elapsed)
            memory = measured or memory
    print("start to first answered invoke (ms): " + ", ".join(f"{t:.0f}" for t in timings))
    print(f"median: {statistics.median(timings):.0f} ms")
    if memory:
        print(f"idle resident memory after {IDLE_SECONDS} s: launcher {memory[0] / 1024:.1f} MiB, "
              f"with WebKit helpers {memory[1] / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
