"""The reference quantiles: numpy.percentile with its default (linear) method.

Usage: check_percentiles.py FILE
Each line of FILE is a fraction p followed by the samples; prints one line per input line holding
numpy.percentile(samples, 100 p) as repr of a float (17 significant digits)."""
import sys

import numpy

with open(sys.argv[1], encoding="utf-8") as file:
    for line in file:
        fields = line.split()
        if not fields:
            continue
        p = float(fields[0])
        samples = [float(field) for field in fields[1:]]
        print(repr(float(numpy.percentile(samples, p * 100.0))))
