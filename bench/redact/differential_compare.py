"""Runs two builds' redact_lines over the differential's corpus and prints where their maskings differ.

A planted secret is visible when any 8 bytes of its random part are in the masked line that held it; an ordinary line
is masked when it comes out changed. Printed: the visible secrets of each build (by form), the leaks the second build
fixes, the new ones and those left in both (by form and case: the key's name and the shape around it), the ordinary
lines each masks (by kind) and which the second masks more or less, the lines with a secret both hide but mask
differently, and a sample of each kind of difference.
With one program, only its own counts and samples of its leaks and masked ordinary lines.
Usage: differential_compare.py CORPUS_DIR BEFORE_PROGRAM [AFTER_PROGRAM] [--samples N]
"""
import argparse
import collections
import json
import os
import subprocess
import sys

MASK = "***redacted***"
WINDOW = 8  # Random letters and digits: 8 of them in a row never turn up by chance in a line.
SAMPLE_WIDTH = 360


def masked_lines(program, corpus_log, line_count):
    with open(corpus_log, "rb") as corpus:
        result = subprocess.run([program], stdin=corpus, capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{program} failed ({result.returncode}): {result.stderr.decode(errors='replace')[:2000]}")
    lines = result.stdout.decode(errors="replace").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) != line_count:
        sys.exit(f"{program} wrote {len(lines)} lines for the corpus's {line_count}")
    return lines


def visible(secret, output):
    line = output[secret["value_line"]]
    grams = {line[index:index + WINDOW] for index in range(len(line) - WINDOW + 1)}
    return any(piece[index:index + WINDOW] in grams
               for piece in secret["pieces"] for index in range(len(piece) - WINDOW + 1))


def masked_amount(source, masked):
    """How many bytes of the line the masking took (a mask itself counts nothing)."""
    return len(source) - len(masked.replace(MASK, ""))


def shorten(text):
    return text if len(text) <= SAMPLE_WIDTH else f"{text[:SAMPLE_WIDTH]}… (+{len(text) - SAMPLE_WIDTH} bytes)"


class Run:
    def __init__(self, name, program, corpus_log, truth, lines):
        self.name = name
        self.output = masked_lines(program, corpus_log, truth["lines"])
        self.leaks = {index for index, secret in enumerate(truth["secrets"]) if visible(secret, self.output)}
        self.masked_ordinary = {entry["line"] for entry in truth["ordinary"]
                                if self.output[entry["line"]] != lines[entry["line"]]}


def print_counts(title, runs, keys_of, items):
    """A table of how many of `items` each run counts, by the key `keys_of` gives each."""
    print(f"\n{title}")
    totals = collections.Counter()
    for item in items:
        totals[keys_of(item)] += 1
    per_run = [collections.Counter(keys_of(item) for item in items if run_has(run, item)) for run in runs]
    print(f"  {'':34}" + "".join(f"{run.name:>10}" for run in runs) + f"{'of':>10}")
    for key in sorted(totals):
        print(f"  {key:34}" + "".join(f"{counts[key]:>10}" for counts in per_run) + f"{totals[key]:>10}")


def run_has(run, item):
    kind, index = item
    return index in (run.leaks if kind == "secret" else run.masked_ordinary)


def print_cases(title, secrets, indices, limit=25):
    """How many of the secrets at `indices` each form and case holds, most first."""
    counts = collections.Counter(f"{secrets[index]['form']} / {secrets[index]['case']}" for index in indices)
    print(f"\n{title}: {len(indices)}" + (f" (the {limit} largest cases)" if len(counts) > limit else ""))
    for case, count in counts.most_common(limit):
        print(f"  {count:>7}  {case}")


def print_samples(title, entries, runs, lines, count):
    """Up to `count` entries (line span, label), taken in turn from each label so every kind shows."""
    print(f"\n== {title}: {len(entries)}")
    by_label = collections.defaultdict(list)
    for span, label in entries:
        by_label[label].append(span)
    chosen = []
    while len(chosen) < count and any(by_label.values()):
        for label in sorted(by_label):
            if by_label[label] and len(chosen) < count:
                chosen.append((by_label[label].pop(0), label))
    for (first, last), label in chosen:
        print(f"-- [{label}] line {first + 1}")
        for index in range(first, last + 1):
            print(f"   in:     {shorten(lines[index])}")
            for run in runs:
                if run.output[index] != lines[index]:
                    print(f"   {run.name + ':':7} {shorten(run.output[index])}")
                else:
                    print(f"   {run.name + ':':7} (unchanged)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("corpus_dir")
    parser.add_argument("before")
    parser.add_argument("after", nargs="?")
    parser.add_argument("--samples", type=int, default=6)
    arguments = parser.parse_args()

    corpus_log = os.path.join(arguments.corpus_dir, "corpus.log")
    with open(os.path.join(arguments.corpus_dir, "truth.json")) as truth_file:
        truth = json.load(truth_file)
    with open(corpus_log, encoding="utf-8") as corpus:
        lines = corpus.read().split("\n")[:truth["lines"]]
    runs = [Run("before", arguments.before, corpus_log, truth, lines)]
    if arguments.after:
        runs.append(Run("after", arguments.after, corpus_log, truth, lines))
    secrets, ordinary = truth["secrets"], truth["ordinary"]
    ordinary_kind = {entry["line"]: entry["kind"] for entry in ordinary}

    print(f"corpus: {truth['lines']} lines, {len(secrets)} planted secrets, {len(ordinary)} ordinary lines")
    print(f"  {'':34}" + "".join(f"{run.name:>10}" for run in runs))
    print(f"  {'secrets visible (leaks)':34}" + "".join(f"{len(run.leaks):>10}" for run in runs))
    print(f"  {'ordinary lines masked':34}" + "".join(f"{len(run.masked_ordinary):>10}" for run in runs))
    print_counts("secrets visible, by form", runs, lambda item: secrets[item[1]]["form"],
                 [("secret", index) for index in range(len(secrets))])
    print_counts("ordinary lines masked, by kind", runs, lambda item: ordinary_kind[item[1]],
                 [("ordinary", entry["line"]) for entry in ordinary])

    def secret_entries(indices):
        return [(tuple(secrets[index]["lines"]), secrets[index]["form"]) for index in sorted(indices)]

    def ordinary_entries(line_indices):
        # The line before an ordinary one shows whether a key left open there reached into it.
        return [((max(line - 1, 0), line), ordinary_kind[line]) for line in sorted(line_indices)]

    if len(runs) == 1:
        print_cases("leaks by case", secrets, runs[0].leaks)
        print_samples("leaks", secret_entries(runs[0].leaks), runs, lines, arguments.samples)
        print_samples("ordinary lines masked", ordinary_entries(runs[0].masked_ordinary), runs, lines,
                      arguments.samples)
        return

    before, after = runs
    fixed, new = before.leaks - after.leaks, after.leaks - before.leaks
    more, less, elsewhere = set(), set(), set()
    for entry in ordinary:
        line = entry["line"]
        if before.output[line] == after.output[line]:
            continue
        taken_before = masked_amount(lines[line], before.output[line])
        taken_after = masked_amount(lines[line], after.output[line])
        (more if taken_after > taken_before else less if taken_after < taken_before else elsewhere).add(line)
    both_hide = [index for index in range(len(secrets)) if index not in before.leaks and index not in after.leaks]
    keeps_more, keeps_less = set(), set()
    for index in both_hide:
        first, last = secrets[index]["lines"]
        for line in range(first, last + 1):
            if before.output[line] != after.output[line]:
                taken_before = masked_amount(lines[line], before.output[line])
                taken_after = masked_amount(lines[line], after.output[line])
                (keeps_more if taken_after <= taken_before else keeps_less).add(index)
                break

    print(f"\nleaks fixed: {len(fixed)}, new leaks: {len(new)}")
    print(f"ordinary lines masked more: {len(more)}, less: {len(less)}, as much but elsewhere: {len(elsewhere)}")
    print(f"secret lines both hide but mask differently: after takes as much or less of the line {len(keeps_more)}, "
          f"more {len(keeps_less)}")
    print_cases("leaks fixed, by case", secrets, fixed)
    print_cases("new leaks, by case", secrets, new)
    print_cases("leaks in both, by case", secrets, before.leaks & after.leaks)
    print_samples("leaks fixed", secret_entries(fixed), runs, lines, arguments.samples)
    print_samples("new leaks", secret_entries(new), runs, lines, arguments.samples)
    print_samples("ordinary lines masked more", ordinary_entries(more), runs, lines, arguments.samples)
    print_samples("ordinary lines masked less", ordinary_entries(less), runs, lines, arguments.samples)
    print_samples("ordinary lines masked as much, elsewhere", ordinary_entries(elsewhere), runs, lines,
                  arguments.samples)
    print_samples("secret lines where after takes more of the line", secret_entries(keeps_less), runs, lines,
                  arguments.samples)
    print_samples("secret lines where after takes as much or less of the line", secret_entries(keeps_more), runs,
                  lines, arguments.samples)


if __name__ == "__main__":
    main()
