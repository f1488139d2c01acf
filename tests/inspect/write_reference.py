"""Writes the plate's reference drawing with ezdxf, as a CAD program would.

usage: write_reference.py OUT.dxf VARIANT
VARIANT: lines_arcs (inches, LINE/ARC/CIRCLE, with dimensions, text, a hatch
and a centre line around it), polyline_mm (one closed LWPOLYLINE with bulges,
millimetres), block (the holes as inserts of one block, scaled, turned and
mirrored), curves (a SPLINE and an ELLIPSE for the holes), no_units (no
$INSUNITS), r12 (an R12 file: one closed POLYLINE with VERTEX bulges). Each is turned and moved away from the origin.
"""
import math
import sys

import ezdxf
from ezdxf.math import Matrix44, rational_bspline_from_arc

W, H, CHAMFER, FILLET = 4.0, 2.5, 0.15, 0.3
ANGLE, ORIGIN = 30.0, (5.0, -3.0)


def place(x, y, scale=1.0):
    a = math.radians(ANGLE)
    return (scale * (ORIGIN[0] + x * math.cos(a) - y * math.sin(a)),
            scale * (ORIGIN[1] + x * math.sin(a) + y * math.cos(a)))


def outline_lines(msp, scale=1.0):
    corners = [(0, 0), (W - CHAMFER, 0), (W, CHAMFER), (W, H - FILLET)]
    for a, b in zip(corners, corners[1:]):
        msp.add_line(place(*a, scale), place(*b, scale))
    centre = place(W - FILLET, H - FILLET, scale)
    msp.add_arc(centre, FILLET * scale, ANGLE, ANGLE + 90)
    msp.add_line(place(W - FILLET, H, scale), place(0, H, scale))
    msp.add_line(place(0, H, scale), place(0, 0, scale))


def main():
    out, variant = sys.argv[1], sys.argv[2]
    doc = ezdxf.new("R12" if variant == "r12" else "R2010")
    msp = doc.modelspace()
    scale = 25.4 if variant == "polyline_mm" else 1.0
    if variant != "r12":
        doc.header["$INSUNITS"] = 4 if variant == "polyline_mm" else 1
    if variant == "no_units":
        del doc.header["$INSUNITS"]
    if variant in ("lines_arcs", "no_units", "block", "curves"):
        outline_lines(msp)
    if variant in ("lines_arcs", "no_units"):
        msp.add_circle(place(1.0, 1.25), 0.25)
        msp.add_circle(place(2.6, 1.4), 0.375)
    if variant == "lines_arcs":
#What a drawing carries besides the part.
        doc.linetypes.add("CENTER", pattern=[2.0, 1.25, -0.25, 0.25, -0.25])
        msp.add_line(place(0.5, 1.25), place(1.5, 1.25), dxfattribs={"linetype": "CENTER"})
        dim = msp.add_linear_dim(base=place(0, -0.5), p1=place(0, 0), p2=place(W, 0), angle=ANGLE)
        dim.render()
        msp.add_text("PLATE 4 X 2.5").set_placement(place(0.5, 3.0))
        hatch = msp.add_hatch()
        hatch.paths.add_polyline_path([place(0.2, 0.2), place(0.6, 0.2), place(0.6, 0.6)])
#A stray open line that belongs to no outline.
        msp.add_line(place(6, 0), place(7, 0.5))
    elif variant == "polyline_mm":
        a = math.radians(ANGLE)
        bulge = math.tan(math.pi / 8)  # a quarter turn, counter-clockwise
        points = [(0, 0, 0), (W - CHAMFER, 0, 0), (W, CHAMFER, 0), (W, H - FILLET, bulge),
                  (W - FILLET, H, 0), (0, H, 0)]
        msp.add_lwpolyline([place(x, y, scale) + (0, 0, b) for x, y, b in points],
                           format="xyseb", close=True)
        msp.add_circle(place(1.0, 1.25, scale), 0.25 * scale)
        msp.add_circle(place(2.6, 1.4, scale), 0.375 * scale)
    elif variant == "r12":
        bulge = math.tan(math.pi / 8)
        points = [(0, 0, 0), (W - CHAMFER, 0, 0), (W, CHAMFER, 0), (W, H - FILLET, bulge),
                  (W - FILLET, H, 0), (0, H, 0)]
        line = msp.add_polyline2d([])
        line.append_formatted_vertices([place(x, y) + (b,) for x, y, b in points], format="xyb")
        line.close(True)
        msp.add_circle(place(1.0, 1.25), 0.25)
        msp.add_circle(place(2.6, 1.4), 0.375)
    elif variant == "block":
        block = doc.blocks.new(name="HOLE", base_point=(1, 1))
        block.add_circle((1.25, 1), 0.25)  # off the base point on purpose
#Hole 1 as drawn; hole 2 half as large again, turned and mirrored.
        msp.add_blockref("HOLE", place(1.0 - 0.25, 1.25), dxfattribs={"rotation": ANGLE})
        c = place(2.6, 1.4)
        t = math.radians(ANGLE + 60)
        msp.add_blockref("HOLE", (c[0] + 0.375 * math.cos(t), c[1] + 0.375 * math.sin(t)),
                         dxfattribs={"xscale": -1.5, "yscale": 1.5, "rotation": ANGLE + 60})
    elif variant == "curves":
        spline = msp.add_spline()
        spline.apply_construction_tool(
            rational_bspline_from_arc(center=place(1.0, 1.25), radius=0.25, start_angle=0,
                                      end_angle=360))
        c = place(2.6, 1.4)
        msp.add_ellipse(c, major_axis=(0.375 * math.cos(1), 0.375 * math.sin(1)), ratio=1.0)
    doc.saveas(out)


if __name__ == "__main__":
    main()
