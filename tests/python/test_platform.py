"""The platform module: identifiers, points, models made from point and index
lists and read back, relationships, unique vertices, mappings and
lifetimes."""

import gc
import subprocess
import sys
import weakref

import pytest

import morvel_lumbra_py as lumbra

from models import CUBE_TETRAHEDRA, cube_brep, cube_point, square_section

NO_ID = 4294967295


def test_uuid_text_round_trip_and_comparisons():
    first, second = lumbra.uuid(), lumbra.uuid()
    assert first != second
    copy = lumbra.uuid(first.string())
    assert copy == first and hash(copy) == hash(first)
    assert str(copy) == first.string()
    assert len({first, second, copy}) == 2
    assert (first < second) == (first.string() < second.string())
    upper = lumbra.uuid(first.string().upper())
    assert upper == first
    with pytest.raises(RuntimeError) as error:
        lumbra.uuid("not-a-uuid")
    assert str(error.value) == "[uuid] Invalid string: not-a-uuid"


@pytest.mark.parametrize("cls, coordinates", [
    (lumbra.Point2D, [1.5, -2.0]),
    (lumbra.Point3D, [0.0, 1e-9, 3.25]),
])
def test_points_read_back_their_coordinates(cls, coordinates):
    point = cls(coordinates)
    assert list(point) == coordinates
    assert point.values() == coordinates
    assert len(point) == len(coordinates)
    assert point == cls(coordinates)
    assert list(cls()) == [0.0] * len(coordinates)
    with pytest.raises(IndexError):
        point[len(coordinates)]
    with pytest.raises(IndexError):
        point.set_value(-1, 1.0)
    with pytest.raises(TypeError):
        cls(coordinates + [1.0])


def test_section_components_read_back_their_lists():
    section = lumbra.Section()
    builder = lumbra.SectionBuilder(section)
    corner = builder.add_corner(lumbra.Point2D([0.25, 0.5]))
    line_points = [[0.0, 0.0], [0.5, 0.1], [1.0, 0.0]]
    line = builder.add_line(line_points, [[0, 1], [1, 2]])
    surface_points = [lumbra.Point2D(p) for p in
                      ([0, 0], [1, 0], [1, 1], [0, 1])]
    surface = builder.add_surface(surface_points, [[0, 1, 2], [0, 2, 3]])

    assert (section.nb_corners(), section.nb_lines(),
            section.nb_surfaces()) == (1, 1, 1)
    assert [c.id() for c in section.corners()] == [corner]
    assert section.corner(corner).points() == [lumbra.Point2D([0.25, 0.5])]
    assert [list(p) for p in section.line(line).points()] == line_points
    assert section.line(line).edges() == [[0, 1], [1, 2]]
    assert section.surface(surface).points() == surface_points
    assert section.surface(surface).triangles() == [[0, 1, 2], [0, 2, 3]]
    assert section.surface(surface).polygons() == [[0, 1, 2], [0, 2, 3]]
    component_id = section.surface(surface).component_id()
    assert component_id.id() == surface
    assert component_id.type() == lumbra.ComponentType("Surface")


def test_brep_block_reads_back_its_tetrahedra():
    brep = lumbra.BRep()
    builder = lumbra.BRepBuilder(brep)
    points = [cube_point(k) for k in range(8)]
    block = builder.add_block(points, CUBE_TETRAHEDRA)
    assert brep.nb_blocks() == 1
    assert [list(p) for p in brep.block(block).points()] == points
    assert brep.block(block).tetrahedra() == CUBE_TETRAHEDRA
    assert str(brep.block(block).component_type()) == "Block"


@pytest.mark.parametrize("add, points, elements, message", [
    ("add_line", [[0, 0], [1, 0]], [[0, 2]],
     "[SectionBuilder::add_line] Edge 0 uses vertex 2, but only 2 points are given"),
    ("add_line", [[0, 0], [1, 0]], [[0, 1], [1, 1]],
     "[SectionBuilder::add_line] Edge 1 uses vertex 1 twice"),
    ("add_surface", [[0, 0], [1, 0], [0, 1]], [[0, 1, 3]],
     "[SectionBuilder::add_surface] Triangle 0 uses vertex 3, but only 3 points are given"),
    ("add_surface", [[0, 0], [1, 0], [0, 1]], [[0, 1, 0]],
     "[SectionBuilder::add_surface] Triangle 0 uses vertex 0 twice"),
])
def test_invalid_index_lists_are_refused_before_anything_is_added(
        add, points, elements, message):
    section = lumbra.Section()
    builder = lumbra.SectionBuilder(section)
    with pytest.raises(RuntimeError) as error:
        getattr(builder, add)(points, elements)
    assert str(error.value) == message
    assert (section.nb_lines(), section.nb_surfaces()) == (0, 0)


@pytest.mark.parametrize("call", [
    lambda b: b.add_line([[0, 0, 0]], []),
    lambda b: b.add_corner([0.0, 0.0]),
    lambda b: b.add_surface([[0, 0], [1, 0], [0, 1]], [[0, 1]]),
    lambda b: b.add_corner_line_boundary_relationship("corner", "line"),
])
def test_wrong_list_shapes_raise_type_error(call):
    section = lumbra.Section()
    with pytest.raises(TypeError):
        call(lumbra.SectionBuilder(section))
    assert section.nb_corners() + section.nb_lines() == 0


def test_relationships_and_unique_vertices_of_a_built_section():
    section = square_section(n=3)
    surface = section.surfaces()[0]
    lines = section.boundaries(surface)
    assert [l.id() for l in lines] == [l.id() for l in section.lines()]
    for line in lines:
        assert [s.id() for s in section.incidences(line)] == [surface.id()]
        corners = section.boundaries(line)
        assert len(corners) == 2
        for corner in corners:
            assert line.id() in [l.id() for l in section.incidences(corner)]
    # Every corner shares its unique vertex with one vertex of its two lines
    # and one of the surface, all at the corner's point.
    for corner in section.corners():
        unique = section.unique_vertex(corner.component_id(), 0)
        assert unique != NO_ID
        tied = section.component_mesh_vertices(unique)
        assert sorted(str(cid.type()) for cid, _ in tied) == [
            "Corner", "Line", "Line", "Surface"]
        for cid, vertex in tied:
            owner = section.component_type(cid.id())
            component = {"Corner": section.corner, "Line": section.line,
                         "Surface": section.surface}[str(owner)](cid.id())
            assert component.points()[vertex] == corner.points()[0]


def test_unique_vertex_edits_through_the_builder():
    section = lumbra.Section()
    builder = lumbra.SectionBuilder(section)
    corner = section.corner(builder.add_corner(lumbra.Point2D()))
    first = builder.create_unique_vertices(2)
    assert section.nb_unique_vertices() == first + 2
    assert section.unique_vertex(corner.component_id(), 0) == NO_ID
    builder.set_unique_vertex(corner.component_id(), 0, first + 1)
    assert section.unique_vertex(corner.component_id(), 0) == first + 1
    builder.unset_unique_vertex(corner.component_id(), 0)
    assert section.unique_vertex(corner.component_id(), 0) == NO_ID
    with pytest.raises(RuntimeError):
        builder.set_unique_vertex(corner.component_id(), 1, first)
    with pytest.raises(RuntimeError):
        builder.set_unique_vertex(corner.component_id(), 0, first + 2)


@pytest.mark.parametrize("make, model_class, builder_class, types", [
    (square_section, lumbra.Section, lumbra.SectionBuilder,
     ["Corner", "Line", "Surface"]),
    (cube_brep, lumbra.BRep, lumbra.BRepBuilder,
     ["Block", "Corner", "Line", "Surface"]),
])
def test_copy_mapping_pairs_every_component_both_ways(make, model_class,
                                                      builder_class, types):
    original = make()
    copy = model_class()
    mapping = builder_class(copy).copy(original)
    assert [str(t) for t in mapping.types()] == types
    assert mapping.size() == len(types)
    for type_name in types:
        assert mapping.has_mapping_type(type_name)
        pairs = mapping.at(type_name)
        components = getattr(original, type_name.lower() + "s")()
        assert len(pairs) == len(components)
        for component in components:
            out = pairs.in2out(component.id())
            assert pairs.out2in(out) == component.id()
            twin = copy.component_type(out)
            assert str(twin) == type_name
            assert pairs.in2out_map()[component.id()] == out
    assert copy.nb_unique_vertices() == original.nb_unique_vertices()
    with pytest.raises(IndexError):
        mapping.at("Missing")
    with pytest.raises(IndexError):
        mapping.at("Corner").in2out(lumbra.uuid())


def test_none_in_place_of_the_object_raises_type_error():
    section = square_section()
    mapping = lumbra.SectionBuilder(lumbra.Section()).copy(section)
    unbound_calls = [
        (lumbra.uuid.string, []),
        (lumbra.ComponentID.id, []),
        (lumbra.Point2D.values, []),
        (lumbra.Point3D.inexact_equal, [lumbra.Point3D()]),
        (lumbra.Section.nb_corners, []),
        (lumbra.Section.corner, [section.corners()[0].id()]),
        (lumbra.BRep.nb_blocks, []),
        (lumbra.Line2D.edges, []),
        (lumbra.Component2D.id, []),
        (lumbra.ModelMapping.at, ["Corner"]),
        (lumbra.BijectiveMapping.size, []),
        (lumbra.SectionBuilder.add_corner, [lumbra.Point2D()]),
        (lumbra.SectionBuilder.create_unique_vertex, []),
        (lumbra.BRepBuilder.add_block, [[[0, 0, 0]], []]),
    ]
    assert mapping.size() == 3
    for method, arguments in unbound_calls:
        with pytest.raises(TypeError):
            method(None, *arguments)


def test_components_keep_their_model_alive():
    section = square_section()
    section_ref = weakref.ref(section)
    line = section.lines()[0]
    builder = lumbra.SectionBuilder(section)
    del section
    gc.collect()
    assert line.edges() == [[i, i + 1] for i in range(4)]
    del line
    gc.collect()
    assert section_ref() is not None
    del builder
    gc.collect()
    assert section_ref() is None


@pytest.mark.parametrize("imports", [
    "import morvel_lumbra_py, morvel_fenwold_py_metric",
    "import morvel_fenwold_py_metric, morvel_lumbra_py",
])
def test_modules_share_one_type_registry_in_either_import_order(imports):
    script = (imports + "\n"
              "import morvel_lumbra_py as l, morvel_fenwold_py_metric as m\n"
              "print(m.ConstantMetric2D(0.5).metric(l.Point2D([1.0, 2.0])))\n")
    result = subprocess.run([sys.executable, "-c", script],
                            capture_output=True, text=True, check=False)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "0.5"
