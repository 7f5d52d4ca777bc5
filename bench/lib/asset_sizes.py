"""Object sizes shaped like the vendor's modern asset index, shared by the benchmarks that serve asset-like files.

Sizes are drawn from a log-linear curve through the index's quantiles (median 20 KB, 90th percentile 104 KB,
99th 2.8 MB, largest 18 MB) with a fixed seed, so every run serves the same set; the last object is the largest.
"""
import math
import random

QUANTILES = [(0.0, 120), (0.5, 20_000), (0.9, 104_000), (0.99, 2_800_000), (1.0, 18_000_000)]
SEED = 20260101


def size_at(p):
    for (p0, s0), (p1, s1) in zip(QUANTILES, QUANTILES[1:]):
        if p <= p1:
            t = (p - p0) / (p1 - p0)
            return int(math.exp(math.log(s0) + t * (math.log(s1) - math.log(s0))))
    return QUANTILES[-1][1]


def asset_sizes(count, rng):
    """`count` sizes drawn with `rng` (a random.Random the caller goes on using for the contents)."""
    return [size_at(rng.random()) for _ in range(count - 1)] + [QUANTILES[-1][1]]


def seeded_rng():
    return random.Random(SEED)
