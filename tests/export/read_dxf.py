"""Reads a DXF drawing with ezdxf and prints what the tests check as JSON."""
import json
import sys

import ezdxf
import ezdxf.path


def point(p):
    return [p[0], p[1], p[2]]


def raw_pairs(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    return [(int(lines[i]), lines[i + 1]) for i in range(0, len(lines) - 1, 2)]


def raw_structure(path):
    """What the file itself holds, before a reader adds or repairs anything:
    the LAYER entries in file order, duplicate handles and owner handles that
    point nowhere."""
    pairs = raw_pairs(path)
    layers, handles, owners = [], [], []
    current = None
    for code, value in pairs:
        if code == 0:
            current = value
        elif code == 2 and current == "LAYER":
            layers.append(value)
        elif code in (5, 105) and current not in ("SECTION",):
            handles.append(int(value, 16))
        elif code == 330:
            owners.append(int(value, 16))
    known = set(handles) | {0}
    return {
        "file_layers": layers,
        "duplicate_handles": len(handles) - len(set(handles)),
        "dangling_owners": [hex(o) for o in owners if o not in known],
        "max_file_handle": max(handles),
    }


def main(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    header = {}
    for name in ("$ACADVER", "$INSUNITS", "$LUNITS", "$MEASUREMENT", "$DIMSCALE", "$DIMLFAC", "$HANDSEED"):
        header[name] = doc.header.get(name)
    entities = []
    for e in doc.modelspace():
        item = {"type": e.dxftype(), "layer": e.dxf.layer, "color": e.dxf.color,
                "linetype": e.dxf.linetype, "owner": e.dxf.owner}
        if e.dxftype() == "LINE":
            item["start"] = point(e.dxf.start)
            item["end"] = point(e.dxf.end)
        elif e.dxftype() == "LWPOLYLINE":
            item["closed"] = bool(e.closed)
            item["points"] = [[x, y, b] for x, y, b in e.get_points("xyb")]
            # ezdxf's own reading of the bulges, as points 0.0005 apart at most.
            item["flat"] = [[v.x, v.y] for v in ezdxf.path.make_path(e).flattening(0.0005)]
        elif e.dxftype() == "CIRCLE":
            item["center"] = point(e.dxf.center)
            item["radius"] = e.dxf.radius
        elif e.dxftype() == "TEXT":
            item["text"] = e.dxf.text
            item["insert"] = point(e.dxf.insert)
            item["height"] = e.dxf.height
            item["style"] = e.dxf.style
            item["rotation"] = e.dxf.rotation
            item["halign"] = e.dxf.halign
            item["valign"] = e.dxf.valign
        entities.append(item)
    vport = doc.viewports.get("*Active")[0]
    result = {
        "dxfversion": doc.dxfversion,
        "audit_errors": [str(err.message) for err in auditor.errors],
        "audit_fixes": [str(fix.message) for fix in auditor.fixes],
        "header": header,
        "layers": [{"name": layer.dxf.name, "color": layer.dxf.color} for layer in doc.layers],
        "linetypes": [lt.dxf.name for lt in doc.linetypes],
        "styles": [s.dxf.name for s in doc.styles],
        "dimstyles": [d.dxf.name for d in doc.dimstyles],
        "layouts": doc.layouts.names(),
        "entities": entities,
        "raw": raw_structure(path),
        "active_view": {"center": [vport.dxf.center[0], vport.dxf.center[1]],
                        "height": vport.dxf.height, "aspect_ratio": vport.dxf.aspect_ratio},
    }
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
