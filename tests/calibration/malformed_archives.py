# Writes archives that a loader must refuse, one per case, into the folder
# given as argument; prints the case names.
import io
import os
import struct
import sys
import zipfile

import numpy as np

out = sys.argv[1]


def npy(array):
    buffer = io.BytesIO()
    np.save(buffer, array)
    return buffer.getvalue()


def raw_npy(header, data, version=(1, 0)):
    text = header.encode("latin1")
    text += b" " * ((64 - (10 + len(text) + 1) % 64) % 64) + b"\n"
    return b"\x93NUMPY" + bytes(version) + struct.pack("<H", len(text)) + text + data


def header(descr="<f4", shape="(3, 4)", fortran="False"):
    return "{'descr': '%s', 'fortran_order': %s, 'shape': %s, }" % (descr, fortran, shape)


x = np.arange(12, dtype=np.float32).reshape(3, 4)
y = x * 2
spacing = npy(np.float64(0.5))
cases = {}


def case(name, map_x=None, map_y=None, grid=spacing, compression=zipfile.ZIP_STORED):
    members = []
    if map_x is not None:
        members.append(("map_x.npy", map_x))
    if map_y is not None:
        members.append(("map_y.npy", map_y))
    if grid is not None:
        members.append(("grid_spacing.npy", grid))
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as archive:
        for member, data in members:
            archive.writestr(member, data)
    cases[name] = buffer.getvalue()


good_x, good_y = npy(x), npy(y)
case("good", good_x, good_y)
case("wrong dtype", npy(x.astype(np.float64)), good_y)
case("integer elements", npy(x.astype(np.int32)), good_y)
case("big-endian", npy(x.astype(">f4")), good_y)
case("spacing as float32", good_x, good_y, npy(np.float32(0.5)))
case("lying shape", raw_npy(header(shape="(3000, 4000)"), x.tobytes()), good_y)
case("huge shape", raw_npy(header(shape="(100000, 100000)"), x.tobytes()), good_y)
case("overflowing shape", raw_npy(header(shape="(4294967295, 4294967295, 4294967295)"), x.tobytes()), good_y)
case("data too short", raw_npy(header(), x.tobytes()[:-4]), good_y)
case("data too long", raw_npy(header(), x.tobytes() + b"\0\0\0\0"), good_y)
case("negative dimension", raw_npy(header(shape="(-3, 4)"), x.tobytes()), good_y)
case("fortran order", raw_npy(header(fortran="True"), x.tobytes()), good_y)
case("unknown header key", raw_npy(header()[:-1] + "'extra': 1, }", x.tobytes()), good_y)
case("header not a dictionary", raw_npy("[1, 2, 3]", x.tobytes()), good_y)
case("unsupported version", raw_npy(header(), x.tobytes(), version=(9, 0)), good_y)
case("header longer than entry", b"\x93NUMPY\x01\x00" + struct.pack("<H", 60000) + b"{'descr'", good_y)
case("not an array", b"this is not an array at all", good_y)
case("empty member", b"", good_y)
case("missing map_y", good_x, None)
case("missing spacing", good_x, good_y, None)
case("one-dimensional map", npy(x.reshape(12)), npy(y.reshape(12)))
case("maps differ in size", good_x, npy(y.reshape(4, 3)))
case("empty map", npy(np.zeros((0, 4), np.float32)), npy(np.zeros((0, 4), np.float32)))
case("spacing with two values", good_x, good_y, npy(np.array([0.5, 1.0])))
cases["truncated archive"] = cases["good"][: len(cases["good"]) // 2]
cases["not a zip"] = b"PK\x03\x04 certainly not a zip archive"
cases["empty file"] = b""
# A data byte changed after the checksum was taken.
tampered = bytearray(cases["good"])
tampered[tampered.find(x.tobytes()) + 5] ^= 0xFF
cases["checksum mismatch"] = bytes(tampered)

for index, (name, data) in enumerate(cases.items()):
    with open(os.path.join(out, "%02d.npz" % index), "wb") as f:
        f.write(data)
    print(name)
