"""Remeshes a unit square with a circular inclusion from Python, with a size
of 0.03 along the circle growing to 0.1 away from it:

    PYTHONPATH=build/release/python /usr/bin/python3 apps/remesh_section.py
"""

import math

import morvel_lumbra_py as lumbra
import morvel_fenwold_py_metric as metric
import morvel_fenwold_py_section as section_remesh


def circle_inclusion_section(n=32):
    """The unit square with the disk of centre (0.5, 0.5) and radius 0.25
    inside it, from point and index lists: n points on the circle and on the
    square's border (n a multiple of 8). Returns the section and the uuids
    of the circle line, the disk and the surface outside it."""
    section = lumbra.Section()
    builder = lumbra.SectionBuilder(section)
    # The square's border counter-clockwise from (1, 0.5), point k facing
    # point k of the circle.
    border = []
    for k in range(n):
        side, t = divmod(4 * k / n + 0.5, 1)
        border.append([[1, t], [1 - t, 1], [0, 1 - t], [t, 0]][int(side) % 4])
    circle = [[0.5 + 0.25 * math.cos(2 * math.pi * k / n),
               0.5 + 0.25 * math.sin(2 * math.pi * k / n)] for k in range(n)]

    corners = [builder.add_corner(lumbra.Point2D(border[k]))
               for k in range(n // 8, n, n // 4)]
    sides = [builder.add_line([border[(n // 8 + j * n // 4 + i) % n]
                               for i in range(n // 4 + 1)],
                              [[i, i + 1] for i in range(n // 4)])
             for j in range(4)]
    circle_corner = builder.add_corner(lumbra.Point2D(circle[0]))
    circle_line = builder.add_line(circle,
                                   [[k, (k + 1) % n] for k in range(n)])
    # A fan inside the circle, one ring of triangles outside it.
    disk = builder.add_surface([[0.5, 0.5]] + circle,
                               [[0, k + 1, (k + 1) % n + 1] for k in range(n)])
    outside = builder.add_surface(
        circle + border,
        [t for k in range(n) for t in ([k, n + k, n + (k + 1) % n],
                                       [k, n + (k + 1) % n, (k + 1) % n])])

    for j in range(4):
        builder.add_corner_line_boundary_relationship(corners[j], sides[j])
        builder.add_corner_line_boundary_relationship(corners[(j + 1) % 4],
                                                      sides[j])
        builder.add_line_surface_boundary_relationship(sides[j], outside)
    builder.add_corner_line_boundary_relationship(circle_corner, circle_line)
    builder.add_line_surface_boundary_relationship(circle_line, disk)
    builder.add_line_surface_boundary_relationship(circle_line, outside)

    # The vertices at one position share one unique vertex.
    unique = {}
    for component in section.corners() + section.lines() + section.surfaces():
        for v, point in enumerate(component.points()):
            key = tuple(round(x, 9) for x in point)
            if key not in unique:
                unique[key] = builder.create_unique_vertex()
            builder.set_unique_vertex(component.component_id(), v,
                                      unique[key])
    return section, circle_line, disk, outside


def main():
    section, circle_line, disk, outside = circle_inclusion_section()
    constraints = metric.SectionMetricConstraints(section)
    constraints.set_default_metric(0.1)
    constraints.set_line_metric(section.line(circle_line), 0.03)
    constraints.set_gradation(1.3)

    section_remesh.FenwoldSection.initialize()
    output, mapping = section_remesh.remesh_section(
        section, constraints.build_metric())

    for name, surface in (("disk", disk), ("outside", outside)):
        twin = output.surface(mapping.at("Surface").in2out(surface))
        print(f"{name}: {twin.nb_vertices()} vertices, "
              f"{len(twin.triangles())} triangles")
    twin_circle = output.line(mapping.at("Line").in2out(circle_line))
    print(f"circle: {len(twin_circle.edges())} edges")


if __name__ == "__main__":
    main()
