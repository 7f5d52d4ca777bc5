"""The bytes on the shaped link during one run, from link_shaper's samples.

Usage: in_flight.py SAMPLES START END
Prints "MEAN PEAK RATE T1 ... T8": the mean and the peak megabytes held on the link towards the client, the mean
delivery rate in megabits per second, then the mean megabytes held in each eighth of the run.
"""
import sys


def main():
    path, start, end = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    samples = []
    with open(path) as lines:
        for line in lines:
            fields = line.split()
            if len(fields) == 5 and start <= float(fields[0]) <= end:
                samples.append((float(fields[0]), int(fields[1]), int(fields[3])))
    if len(samples) < 2:
        print("- - -" + " -" * 8)
        return
    held = [sample[1] / 1e6 for sample in samples]
    rate = (samples[-1][2] - samples[0][2]) * 8 / 1e6 / (samples[-1][0] - samples[0][0])
    eighths = []
    for part in range(8):
        low, high = part * len(held) // 8, max((part + 1) * len(held) // 8, part * len(held) // 8 + 1)
        window = held[low:high]
        eighths.append(f"{sum(window) / len(window):.2f}")
    print(f"{sum(held) / len(held):.2f} {max(held):.2f} {rate:.0f} {' '.join(eighths)}")


if __name__ == "__main__":
    main()
