"""Reads an SVG with svgelements and prints its size and, for each group
with an id, the shapes in it (stroke, fill, closed, box in CSS pixels, 96
per inch, and its points) as JSON. A circle element also gives its centre
and radius; a path gives the centre and radius of each of its arcs as SVG's
arc rules place them."""
import json
import sys

from svgelements import SVG, Arc, Circle, Group, Line, Move, Path


def flat(path):
    """The path as points: the ends of its lines, arcs at 64 points each."""
    out = []
    for segment in path.segments():
        if isinstance(segment, Move) or segment.start is None:
            continue
        if isinstance(segment, Line):
            out.append([segment.start.x, segment.start.y])
        elif isinstance(segment, Arc):
            out.extend([p.x, p.y] for p in (segment.point(k / 64) for k in range(64)))
        else:
            out.append([segment.start.x, segment.start.y])
    return out


def arcs_of(path):
    return [{"centre": [s.center.x, s.center.y], "radius": s.rx}
            for s in path.segments() if isinstance(s, Arc)]


def paths_of(group):
    out = []
    for child in group:
        if isinstance(child, Path):
            out.append({
                "stroke": str(child.stroke),
                "fill": str(child.fill),
                "closed": str(child.d()).strip().upper().endswith("Z"),
                "box": list(child.bbox(transformed=True)),
                "flat": flat(child),
                "arcs": arcs_of(child),
            })
        elif isinstance(child, Circle):
            out.append({
                "stroke": str(child.stroke),
                "fill": str(child.fill),
                "closed": True,
                "box": list(child.bbox(transformed=True)),
                "flat": flat(Path(child)),
                "circle": {"centre": [child.cx, child.cy], "radius": child.rx},
            })
    return out


def main(path):
    svg = SVG.parse(path)
    groups = [{"id": e.id, "paths": paths_of(e)}
              for e in svg.elements() if isinstance(e, Group) and e.id and e is not svg]
    json.dump({"width": svg.width, "height": svg.height, "groups": groups}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
