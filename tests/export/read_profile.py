"""Reads a DXF drawing of any profile with ezdxf and prints, as JSON, what
the profile tests compare: per layer the extents and the length of what is
drawn (every entity flattened to 0.00001), the entity kinds, and what the
file itself holds (sections, group codes, comments) for a strict R12 check."""
import json
import math
import sys

import ezdxf
import ezdxf.path


def raw_pairs(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    return [(int(lines[i]), lines[i + 1]) for i in range(0, len(lines) - 1, 2)]


def main(path):
    pairs = raw_pairs(path)
    sections, kinds, codes, comments = [], {}, set(), []
    section, previous = None, None
    for code, value in pairs:
        codes.add(code)
        if code == 999:
            comments.append(value)
        if previous == (0, "SECTION") and code == 2:
            section = value
            sections.append(value)
        if code == 0 and section == "ENTITIES" and value not in ("ENDSEC", "EOF"):
            kinds[value] = kinds.get(value, 0) + 1
        previous = (code, value)

    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    layers = {}
    texts = []
    for e in doc.modelspace():
        if e.dxftype() == "TEXT":
            texts.append(e.dxf.text)
            continue
        points = [(v.x, v.y) for v in ezdxf.path.make_path(e).flattening(0.00001)]
        layer = layers.setdefault(e.dxf.layer, {"box": [1e300, 1e300, -1e300, -1e300],
                                                "length": 0.0, "entities": 0})
        layer["entities"] += 1
        for (x, y) in points:
            box = layer["box"]
            box[0], box[1] = min(box[0], x), min(box[1], y)
            box[2], box[3] = max(box[2], x), max(box[3], y)
        for a, b in zip(points, points[1:]):
            layer["length"] += math.hypot(b[0] - a[0], b[1] - a[1])
    json.dump({
        "dxfversion": doc.dxfversion,
        "audit_errors": [str(err.message) for err in auditor.errors],
        "insunits": doc.header.get("$INSUNITS"),
        "sections": sections,
        "entity_kinds": kinds,
        "group_codes": sorted(codes),
        "comments": comments,
        "texts": texts,
        "layers": layers,
        "layer_colours": {layer.dxf.name: layer.dxf.color for layer in doc.layers},
    }, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
