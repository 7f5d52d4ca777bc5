#!/usr/bin/env python3
"""Start-up figures of the real launcher window under Xvfb (a script, never a pass/fail test).

Starts the launcher once to create its data folder, then measures warm starts. For each start it reads the
stamps of the launcher's own log lines: the window shown, the page loaded, the page's first command answered and
the first view (Home) painted, which the page reports after the frame that shows it. Times are from starting the
process; the table gives the median of the starts and their spread.

Memory is proportional (PSS, from /proc/<pid>/smaps_rollup) over the launcher and every process under it (the
WebKit web and network processes), so pages they share are counted once: idle, some seconds after Home is painted,
and again after every view of the side bar has been opened and Home shown again. Run under an X server, e.g.:
    xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/launcher_startup.py build/launcher/orvane-launcher [more...]
Visiting the views needs xdotool. Given several programs (say a build before and after a change), the starts take
turns, so a busy machine weighs on each alike, and each gets its own table.
"""
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RUNS = 5
IDLE_SECONDS = 10  # The idle point: long enough for the boot's Java probes to settle.
WINDOW_NAME = "^Orvane Launcher$"
# Log lines that mark each stage, in the order a start reaches them.
STAGES = [
    ("window", "showed the window"),
    ("page loaded", "loaded the page"),
    ("first answer", "answered a command"),
    ("Home painted", "the page painted its first view"),
]
# The side bar's entries in a 1280x840 window: x, then every entry's y from Home down; Home is the first.
SIDEBAR_X = 132
SIDEBAR_ENTRIES_Y = [125, 165, 205, 245, 285, 358, 398, 438, 511, 551, 591]


def log_time(line):
    stamp = line.split()[0].rstrip("Z")
    return datetime.datetime.fromisoformat(stamp).replace(tzinfo=datetime.timezone.utc).timestamp()


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        if parent == pid:
            found.append(int(entry))
    return found


def process_tree(pid):
    tree = [pid]
    for child in children(pid):
        tree.extend(process_tree(child))
    return tree


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def rollup_kib(pid, field):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def memory_of_tree(pid):
    """PSS and RSS in MiB by process name (launcher, web, network...) and in total."""
    by_name = {}
    for member in process_tree(pid):
        pss = rollup_kib(member, "Pss") / 1024
        rss = rollup_kib(member, "Rss") / 1024
        if pss == 0 and rss == 0:
            continue
        name = "launcher" if member == pid else process_name(member)
        old = by_name.get(name, (0.0, 0.0))
        by_name[name] = (old[0] + pss, old[1] + rss)
    total = (sum(p for p, _ in by_name.values()), sum(r for _, r in by_name.values()))
    return by_name, total


class Launcher:
    def __init__(self, program, data_dir, runtime_dir):
        env = dict(os.environ, LOCALAPPDATA=data_dir, XDG_RUNTIME_DIR=runtime_dir, NO_COLOR="1",
                   ORVANE_LOG="info,orvane_launcher::bridge=debug,orvane::shell=debug")
        self.started = time.time()
        self.process = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, text=True)
        self.marks = {}
        self.painted = threading.Event()
        # Drains the log so the launcher never blocks on a full pipe while it idles.
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stderr:
            for stage, mark in STAGES:
                if stage not in self.marks and mark in line:
                    self.marks[stage] = (log_time(line) - self.started) * 1000.0
                    if stage == STAGES[-1][0]:
                        self.painted.set()
        self.painted.set()

    def wait_painted(self, limit=120):
        self.painted.wait(limit)
        if STAGES[-1][0] not in self.marks:
            self.stop()
            sys.exit("the launcher did not report its first painted view")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.reader.join(timeout=30)


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, capture_output=True, text=True, timeout=60).stdout


def visit_every_view():
    window = xdotool("search", "--sync", "--onlyvisible", "--name", WINDOW_NAME).split()[0]
    xdotool("windowsize", "--sync", window, "1280", "840")
    time.sleep(1)
    for y in SIDEBAR_ENTRIES_Y[1:] + SIDEBAR_ENTRIES_Y[:1]:
        xdotool("mousemove", "--window", window, str(SIDEBAR_X), str(y), "click", "1")
        time.sleep(2)  # Each view loads its lists before the next one is opened.


def print_memory(title, memory):
    by_name, total = memory
    parts = ", ".join(f"{name} {pss:.0f}" for name, (pss, _) in sorted(by_name.items(), key=lambda kv: -kv[1][0]))
    print(f"{title}: PSS {total[0]:.0f} MiB ({parts}); RSS {total[1]:.0f} MiB")


def measure(program, data_dir, runtime_dir, run, results):
    launcher = Launcher(program, data_dir, runtime_dir)
    launcher.wait_painted()
    if run == RUNS - 1:
        time.sleep(IDLE_SECONDS)
        results["idle"] = memory_of_tree(launcher.process.pid)
        if shutil.which("xdotool"):
            visit_every_view()
            time.sleep(IDLE_SECONDS)
            results["visited"] = memory_of_tree(launcher.process.pid)
    launcher.stop()
    results["starts"].append(launcher.marks)


def report(program, results):
    print(f"== {program}")
    print(f"{'stage (ms from process start)':<32}{'median':>8}  all starts")
    print(f"{'process start':<32}{0:>8}")
    for stage, _ in STAGES:
        values = [marks[stage] for marks in results["starts"] if stage in marks]
        if values:
            print(f"{stage:<32}{statistics.median(values):>8.0f}  " + ", ".join(f"{v:.0f}" for v in values))
    print_memory(f"idle {IDLE_SECONDS} s after Home", results["idle"])
    if "visited" in results:
        print_memory("after every view, back on Home", results["visited"])


def main():
    if len(sys.argv) < 2 or not os.environ.get("DISPLAY"):
        sys.exit(__doc__)
    programs = [os.path.abspath(program) for program in sys.argv[1:]]
    results = {program: {"starts": []} for program in programs}
    with tempfile.TemporaryDirectory() as top:
        data_dir = os.path.join(top, "data")
        runtime_dir = os.path.join(top, "run")
        os.makedirs(runtime_dir, mode=0o700)
        for program in programs:  # The first start creates the data folder and database; each is warm after.
            first = Launcher(program, data_dir, runtime_dir)
            first.wait_painted()
            first.stop()
        for run in range(RUNS):
            for program in programs:
                measure(program, data_dir, runtime_dir, run, results[program])
    for program in programs:
        report(program, results[program])


if __name__ == "__main__":
    main()
