"""Traces the iso-line half way between board and part in a photo with
sub-pixel interpolation (skimage) and prints the closed contours of at least
100 square pixels as JSON lists of [x, y] picture pixels."""
import json
import sys

import numpy as np
from skimage import io, measure


def main(path, level):
    grey = io.imread(path, as_gray=True) * 255.0
    out = []
    for c in measure.find_contours(grey, float(level)):
        if len(c) < 8 or not np.allclose(c[0], c[-1]):
            continue
        x, y = c[:-1, 1], c[:-1, 0]
        area = 0.5 * abs(np.dot(x, np.roll(y, 1)) - np.dot(y, np.roll(x, 1)))
        if area >= 100:
            out.append([[float(a), float(b)] for a, b in zip(x, y)])
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
