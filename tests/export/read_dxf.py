"""Reads a DXF drawing with ezdxf and prints what the tests check as JSON."""
import json
import sys

import ezdxf


def point(p):
    return [p[0], p[1], p[2]]


def main(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    header = {}
    for name in ("$ACADVER", "$INSUNITS", "$LUNITS", "$MEASUREMENT", "$DIMSCALE", "$DIMLFAC", "$HANDSEED"):
        header[name] = doc.header.get(name)
    handles = [int(e.dxf.handle, 16) for e in doc.entitydb.values() if e.dxf.handle]
    entities = []
    for e in doc.modelspace():
        item = {"type": e.dxftype(), "layer": e.dxf.layer, "color": e.dxf.color,
                "linetype": e.dxf.linetype, "owner": e.dxf.owner}
        if e.dxftype() == "LINE":
            item["start"] = point(e.dxf.start)
            item["end"] = point(e.dxf.end)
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
        "max_handle": max(handles),
        "layers": [{"name": layer.dxf.name, "color": layer.dxf.color} for layer in doc.layers],
        "linetypes": [lt.dxf.name for lt in doc.linetypes],
        "styles": [s.dxf.name for s in doc.styles],
        "dimstyles": [d.dxf.name for d in doc.dimstyles],
        "layouts": doc.layouts.names(),
        "entities": entities,
        "active_view": {"center": [vport.dxf.center[0], vport.dxf.center[1]],
                        "height": vport.dxf.height, "aspect_ratio": vport.dxf.aspect_ratio},
    }
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
