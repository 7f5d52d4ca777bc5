"""Writes N files whose sizes follow the vendor's modern asset index, and the list the benchmark fetches.

Sizes are drawn from a log-linear curve through the index's quantiles (median 20 KB, 90th percentile 104 KB,
99th 2.8 MB, largest 18 MB) with a fixed seed, so every run fetches the same set.
Usage: generate_files.py ROOT BASE_URL COUNT
"""
import hashlib
import math
import os
import random
import sys

QUANTILES = [(0.0, 120), (0.5, 20_000), (0.9, 104_000), (0.99, 2_800_000), (1.0, 18_000_000)]


def size_at(p):
    for (p0, s0), (p1, s1) in zip(QUANTILES, QUANTILES[1:]):
        if p <= p1:
            t = (p - p0) / (p1 - p0)
            return int(math.exp(math.log(s0) + t * (math.log(s1) - math.log(s0))))
    return QUANTILES[-1][1]


def main():
    root, base_url, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    rng = random.Random(20260101)
    sizes = [size_at(rng.random()) for _ in range(count - 1)] + [QUANTILES[-1][1]]
    with open(os.path.join(root, "list.txt"), "w") as listing, open(os.path.join(root, "curl.cfg"), "w") as config:
        for index, size in enumerate(sizes):
            data = rng.randbytes(size)
            sha1 = hashlib.sha1(data).hexdigest()
            relative = f"{sha1[:2]}/{sha1}"
            os.makedirs(os.path.join(root, "srv", sha1[:2]), exist_ok=True)
            with open(os.path.join(root, "srv", relative), "wb") as out:
                out.write(data)
            listing.write(f"{base_url}/{relative} {sha1} {relative}\n")
            config.write(f'url = "{base_url}/{relative}"\noutput = "{relative}"\n')
    print(f"{count} files, {sum(sizes) / 1e6:.0f} MB, median {sorted(sizes)[count // 2] / 1e3:.0f} KB")


if __name__ == "__main__":
    main()
