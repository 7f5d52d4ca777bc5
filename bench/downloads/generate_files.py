"""Writes N files whose sizes follow the vendor's modern asset index, and the list the benchmark fetches.

The sizes come from bench/lib/asset_sizes.py, with its fixed seed, so every run fetches the same set.
Usage: generate_files.py ROOT BASE_URL COUNT
"""
import hashlib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from asset_sizes import asset_sizes, seeded_rng  # noqa: E402


def main():
    root, base_url, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    rng = seeded_rng()
    sizes = asset_sizes(count, rng)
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
