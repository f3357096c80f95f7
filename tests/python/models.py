"""Small models made through the platform module's builders, shared by the
tests of the Python modules."""

import morvel_lumbra_py as lumbra


def tie_by_position(model, builder):
    """Ties every component mesh vertex to one unique vertex per position."""
    unique = {}
    kinds = [model.corners, model.lines, model.surfaces]
    if isinstance(model, lumbra.BRep):
        kinds.append(model.blocks)
    for components in kinds:
        for component in components():
            for vertex, point in enumerate(component.points()):
                key = tuple(round(x, 9) for x in point)
                if key not in unique:
                    unique[key] = builder.create_unique_vertex()
                builder.set_unique_vertex(
                    component.component_id(), vertex, unique[key])


def section_from_lists(points, triangles, lines):
    """One surface from point and triangle lists, bounded by lines given by
    their points, with a corner at both ends of each; every vertex is then
    tied by position."""
    section = lumbra.Section()
    builder = lumbra.SectionBuilder(section)
    corners = {}

    def corner(point):
        key = tuple(point)
        if key not in corners:
            corners[key] = builder.add_corner(lumbra.Point2D(list(point)))
        return corners[key]

    surface = builder.add_surface(points, triangles)
    for line_points in lines:
        line = builder.add_line(line_points, [[i, i + 1] for i in
                                              range(len(line_points) - 1)])
        builder.add_corner_line_boundary_relationship(
            corner(line_points[0]), line)
        builder.add_corner_line_boundary_relationship(
            corner(line_points[-1]), line)
        builder.add_line_surface_boundary_relationship(line, surface)
    tie_by_position(section, builder)
    return section


def square_lists(n=4, line_n=None):
    """The unit square as point and triangle lists, n x n cells of two
    triangles (vertex i + (n + 1) j at (i/n, j/n), triangles 2c and 2c + 1
    in cell c), and its 4 sides of line_n edges (n by default)
    counter-clockwise from (0, 0)."""
    line_n = line_n or n
    ends = [(0, 0), (1, 0), (1, 1), (0, 1)]
    lines = []
    for k in range(4):
        (x0, y0), (x1, y1) = ends[k], ends[(k + 1) % 4]
        lines.append([[x0 + (x1 - x0) * i / line_n, y0 + (y1 - y0) * i / line_n]
                      for i in range(line_n + 1)])
    points = [[i / n, j / n] for j in range(n + 1) for i in range(n + 1)]

    def v(i, j):
        return i + (n + 1) * j

    triangles = []
    for j in range(n):
        for i in range(n):
            triangles.append([v(i, j), v(i + 1, j), v(i + 1, j + 1)])
            triangles.append([v(i, j), v(i + 1, j + 1), v(i, j + 1)])
    return points, triangles, lines


def square_section(n=4):
    """The unit square: 4 corners, 4 lines of n edges counter-clockwise
    from (0, 0), one surface of n x n cells of two triangles."""
    return section_from_lists(*square_lists(n))


# The faces of the unit cube, counter-clockwise seen from outside, as
# corner numbers x + 2y + 4z.
CUBE_FACES = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4),
              (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
# Five tetrahedra filling the unit cube.
CUBE_TETRAHEDRA = [[0, 1, 2, 4], [3, 2, 1, 7], [5, 1, 4, 7],
                   [6, 2, 7, 4], [1, 2, 4, 7]]


def cube_point(k):
    return [float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1)]


def cube_brep():
    """The unit cube: 8 corners, 12 lines of one edge, 6 surfaces of two
    triangles facing out, and one block of five tetrahedra bounded by
    them."""
    brep = lumbra.BRep()
    builder = lumbra.BRepBuilder(brep)
    corners = [builder.add_corner(lumbra.Point3D(cube_point(k)))
               for k in range(8)]
    lines = {}
    for a in range(8):
        for bit in (1, 2, 4):
            b = a | bit
            if b != a:
                line = builder.add_line([cube_point(a), cube_point(b)],
                                        [[0, 1]])
                builder.add_corner_line_boundary_relationship(corners[a], line)
                builder.add_corner_line_boundary_relationship(corners[b], line)
                lines[(a, b)] = line
    block = builder.add_block([cube_point(k) for k in range(8)],
                              CUBE_TETRAHEDRA)
    for face in CUBE_FACES:
        surface = builder.add_surface([cube_point(k) for k in face],
                                      [[0, 1, 2], [0, 2, 3]])
        for i in range(4):
            a, b = sorted((face[i], face[(i + 1) % 4]))
            builder.add_line_surface_boundary_relationship(lines[(a, b)],
                                                           surface)
        builder.add_surface_block_boundary_relationship(surface, block)
    tie_by_position(brep, builder)
    return brep
