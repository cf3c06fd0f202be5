#!/usr/bin/python3
# Writes golden_skeletons.inc from the work volumes that thinning_golden_test dumps with
# VOLMIRA_DUMP_WORK=<folder> (work<shape>_<nx>_<ny>_<nz>_<minx>_<miny>_<minz>.bin, x fastest):
# scikit-image's skeletonize_3d on each, in source coordinates.
# Usage: make_golden_skeletons.py <folder> > golden_skeletons.inc
import glob, os, sys
import numpy as np
from skimage.morphology import skeletonize_3d

names = {0: "bent_tube", 1: "fork", 2: "ellipsoid"}
print("// scikit-image 0.19's skeletonize_3d of the work volumes of thinning_golden_test.cpp's shapes,")
print("// as (x, y, z) triples of the source; made by make_golden_skeletons.py.")
for f in sorted(glob.glob(os.path.join(sys.argv[1], "work*.bin"))):
    k, nx, ny, nz, mx, my, mz = map(int, os.path.basename(f)[4:-4].split("_"))
    work = np.fromfile(f, np.uint8).reshape(nz, ny, nx)
    points = np.argwhere(skeletonize_3d(work) > 0)
    print("static const int k_%s[] = {%s};" % (names[k], ",".join(
        "%d,%d,%d" % (p[2] + mx - 1, p[1] + my - 1, p[0] + mz - 1) for p in points)))
