"""The metric module: its classes, signatures, conversions, errors, the
constraints file, the metric built from constraints and object lifetimes."""

import gc
import json
import weakref

import pytest

import morvel_lumbra_py as lumbra
import morvel_fenwold_py_metric as metric_module
from morvel_fenwold_py_metric import (BRepMetricConstraints, ConstantMetric2D,
                                      ConstantMetric3D, FenwoldMetric,
                                      Metric2D, Metric3D,
                                      SectionMetricConstraints)

from models import cube_brep, square_section

L = "morvel_lumbra_py."
M = "morvel_fenwold_py_metric."
EPSILON_MESSAGE = "[MetricConstraints] Metric should be larger than epsilon, provided "
GRADATION_MESSAGE = "[MetricConstraints] Gradation should be larger than 1, provided "
JSON_MESSAGE = "[MetricConstraints] Only json file supported"
NO_METRIC_MESSAGE = "[MetricConstraints] Define at least the default metric"
REPLACED_MESSAGE = ("[MetricConstraints::build_metric] This metric was replaced "
                    "by a later build_metric call on its constraints object and "
                    "can no longer be used")


def section_constraints():
    section = square_section()
    return section, SectionMetricConstraints(section)


def brep_constraints():
    brep = cube_brep()
    return brep, BRepMetricConstraints(brep)


BOTH_KINDS = [pytest.param(section_constraints, id="section"),
              pytest.param(brep_constraints, id="brep")]


def signature(function):
    return function.__doc__.splitlines()[0]


def test_module_defines_its_classes_in_order():
    assert metric_module.__doc__ == "Morvel-Fenwold Python binding for metric"
    names = [name for name in vars(metric_module) if not name.startswith("_")]
    assert names == ["FenwoldMetric", "Metric2D", "Metric3D",
                     "ConstantMetric2D", "ConstantMetric3D",
                     "SectionMetricConstraints", "BRepMetricConstraints"]
    assert ConstantMetric2D.__bases__ == (Metric2D,)
    assert ConstantMetric3D.__bases__ == (Metric3D,)


@pytest.mark.parametrize("cls, methods", [
    (SectionMetricConstraints,
     ["__init__", "import_constraints", "export_constraints",
      "set_default_metric", "default_metric", "set_gradation", "gradation",
      "set_corner_metric", "corner_metric", "set_line_metric", "line_metric",
      "set_surface_metric", "surface_metric", "build_metric"]),
    (BRepMetricConstraints,
     ["__init__", "import_constraints", "export_constraints",
      "set_default_metric", "default_metric", "set_gradation", "gradation",
      "set_corner_metric", "corner_metric", "set_line_metric", "line_metric",
      "set_surface_metric", "surface_metric", "set_block_metric",
      "block_metric", "build_metric"]),
])
def test_constraints_methods_in_order(cls, methods):
    defined = [name for name in vars(cls)
               if not name.startswith("_") or name == "__init__"]
    assert defined == methods


@pytest.mark.parametrize("function, expected", [
    (FenwoldMetric.initialize, "initialize() -> None"),
    (Metric2D.metric,
     f"metric(self: {M}Metric2D, arg0: {L}Point2D) -> float"),
    (Metric3D.metric,
     f"metric(self: {M}Metric3D, arg0: {L}Point3D) -> float"),
    (ConstantMetric2D.__init__,
     f"__init__(self: {M}ConstantMetric2D, arg0: float) -> None"),
    (ConstantMetric3D.constant_metric,
     f"constant_metric(self: {M}ConstantMetric3D) -> float"),
    (SectionMetricConstraints.__init__,
     f"__init__(self: {M}SectionMetricConstraints, arg0: {L}Section) -> None"),
    (BRepMetricConstraints.__init__,
     f"__init__(self: {M}BRepMetricConstraints, arg0: {L}BRep) -> None"),
    (SectionMetricConstraints.import_constraints,
     f"import_constraints(self: {M}SectionMetricConstraints, arg0: str) -> None"),
    (BRepMetricConstraints.export_constraints,
     f"export_constraints(self: {M}BRepMetricConstraints, arg0: str) -> None"),
    (SectionMetricConstraints.set_gradation,
     f"set_gradation(self: {M}SectionMetricConstraints, arg0: float) -> None"),
    (SectionMetricConstraints.set_corner_metric,
     f"set_corner_metric(self: {M}SectionMetricConstraints, "
     f"arg0: {L}Corner2D, arg1: float) -> None"),
    (SectionMetricConstraints.surface_metric,
     f"surface_metric(self: {M}SectionMetricConstraints, "
     f"arg0: {L}Surface2D) -> Optional[float]"),
    (BRepMetricConstraints.line_metric,
     f"line_metric(self: {M}BRepMetricConstraints, "
     f"arg0: {L}Line3D) -> Optional[float]"),
    (BRepMetricConstraints.set_block_metric,
     f"set_block_metric(self: {M}BRepMetricConstraints, "
     f"arg0: {L}Block3D, arg1: float) -> None"),
    (SectionMetricConstraints.build_metric,
     f"build_metric(self: {M}SectionMetricConstraints) -> {M}Metric2D"),
    (BRepMetricConstraints.build_metric,
     f"build_metric(self: {M}BRepMetricConstraints) -> {M}Metric3D"),
])
def test_signatures_name_the_registered_classes(function, expected):
    assert signature(function) == expected


@pytest.mark.parametrize("cls", [FenwoldMetric, Metric2D, Metric3D])
def test_classes_without_constructor_raise_type_error(cls):
    with pytest.raises(TypeError):
        cls()


def test_initialize_twice_initialises_once():
    assert FenwoldMetric.initialize() is None
    assert FenwoldMetric.initialize() is None


@pytest.mark.parametrize("cls, value, point, expected", [
    (ConstantMetric2D, 0.1, lumbra.Point2D([0.3, 0.7]), 0.1),
    (ConstantMetric2D, -1.0, lumbra.Point2D([1e30, -1e30]), -1.0),
    (ConstantMetric2D, 0.0, lumbra.Point2D(), 0.0),
    (ConstantMetric3D, 2, lumbra.Point3D([1.0, 2.0, 3.0]), 2.0),
    (ConstantMetric3D, 0.5, lumbra.Point3D([-5.0, 0.0, 1e9]), 0.5),
])
def test_constant_metric_answers_its_value_everywhere(cls, value, point,
                                                      expected):
    metric = cls(value)
    assert metric.metric(point) == expected
    assert metric.constant_metric() == expected
    assert type(metric.constant_metric()) is float


def wrong_argument_calls():
    section = square_section()
    brep = cube_brep()
    section_constraints = SectionMetricConstraints(section)
    corner3d = brep.corners()[0]
    return [
        lambda: ConstantMetric2D(0.1).metric(lumbra.Point3D()),
        lambda: ConstantMetric2D(0.1).metric((0.5, 0.5)),
        lambda: ConstantMetric3D(0.1).metric(None),
        lambda: ConstantMetric2D("0.1"),
        lambda: SectionMetricConstraints(brep),
        lambda: BRepMetricConstraints(section),
        lambda: SectionMetricConstraints(None),
        lambda: section_constraints.set_corner_metric(corner3d, 1.0),
        lambda: section_constraints.set_line_metric(None, 1.0),
        lambda: section_constraints.set_default_metric("1.0"),
        lambda: section_constraints.set_gradation(None),
        lambda: section_constraints.import_constraints(5),
        lambda: section_constraints.corner_metric(section.lines()[0]),
    ], section_constraints


def test_wrong_argument_types_raise_type_error_and_change_nothing():
    calls, constraints = wrong_argument_calls()
    for call in calls:
        with pytest.raises(TypeError):
            call()
    assert constraints.default_metric() == 0.0
    assert constraints.gradation() == 1.2


def unbound_calls_with_valid_arguments():
    brep = cube_brep()
    section = square_section()
    return [
        (Metric2D.metric, [lumbra.Point2D()]),
        (Metric3D.metric, [lumbra.Point3D()]),
        (ConstantMetric2D.metric, [lumbra.Point2D()]),
        (ConstantMetric3D.constant_metric, []),
        (SectionMetricConstraints.default_metric, []),
        (SectionMetricConstraints.set_gradation, [1.5]),
        (SectionMetricConstraints.corner_metric, [section.corners()[0]]),
        (SectionMetricConstraints.set_surface_metric,
         [section.surfaces()[0], 0.5]),
        (SectionMetricConstraints.export_constraints, ["unused.json"]),
        (BRepMetricConstraints.set_block_metric, [brep.blocks()[0], 0.5]),
        (BRepMetricConstraints.build_metric, []),
    ]


def test_none_in_place_of_the_object_raises_type_error():
    for method, arguments in unbound_calls_with_valid_arguments():
        with pytest.raises(TypeError):
            method(None, *arguments)


@pytest.mark.parametrize("make", BOTH_KINDS)
def test_new_constraints_hold_no_default_and_gradation_1_2(make):
    _, constraints = make()
    assert constraints.default_metric() == 0.0
    assert constraints.gradation() == 1.2


@pytest.mark.parametrize("make", BOTH_KINDS)
@pytest.mark.parametrize("setter, value, message", [
    ("set_default_metric", 0.0, EPSILON_MESSAGE + "0"),
    ("set_default_metric", 1e-6, EPSILON_MESSAGE + "1e-06"),
    ("set_default_metric", -0.5, EPSILON_MESSAGE + "-0.5"),
    ("set_gradation", 1.0, GRADATION_MESSAGE + "1"),
    ("set_gradation", 0.25, GRADATION_MESSAGE + "0.25"),
    ("set_corner_metric", 0.0, EPSILON_MESSAGE + "0"),
    ("set_line_metric", 1e-7, EPSILON_MESSAGE + "1e-07"),
    ("set_surface_metric", -2.0, EPSILON_MESSAGE + "-2"),
])
def test_setter_range_errors_keep_the_library_message(make, setter, value,
                                                       message):
    model, constraints = make()
    component = {"set_corner_metric": model.corners,
                 "set_line_metric": model.lines,
                 "set_surface_metric": model.surfaces}.get(setter)
    args = ([component()[0]] if component else []) + [value]
    with pytest.raises(RuntimeError) as error:
        getattr(constraints, setter)(*args)
    assert str(error.value) == message
    assert constraints.default_metric() == 0.0
    assert constraints.gradation() == 1.2
    if component:
        getter = getattr(constraints, setter[len("set_"):])
        assert getter(component()[0]) is None


def component_kinds(model):
    kinds = [("corner", model.corners()), ("line", model.lines()),
             ("surface", model.surfaces())]
    if isinstance(model, lumbra.BRep):
        kinds.append(("block", model.blocks()))
    return kinds


@pytest.mark.parametrize("make", BOTH_KINDS)
def test_component_sizes_are_none_until_set_and_then_overwritten(make):
    model, constraints = make()
    for kind, components in component_kinds(model):
        setter = getattr(constraints, f"set_{kind}_metric")
        getter = getattr(constraints, f"{kind}_metric")
        first, other = components[0], components[1] if len(components) > 1 else None
        assert getter(first) is None
        setter(first, 5.0)
        assert getter(first) == 5.0
        setter(first, 0.2)
        assert getter(first) == 0.2
        if other is not None:
            assert getter(other) is None


@pytest.mark.parametrize("make", BOTH_KINDS)
@pytest.mark.parametrize("name", ["sizes.JSON", "sizes.json.bak", "sizes.",
                                  "sizes"])
def test_files_without_json_extension_are_refused(make, name, tmp_path):
    _, constraints = make()
    path = str(tmp_path / name)
    for operation in (constraints.export_constraints,
                      constraints.import_constraints):
        with pytest.raises(RuntimeError) as error:
            operation(path)
        assert str(error.value) == JSON_MESSAGE
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("make", BOTH_KINDS)
@pytest.mark.parametrize("content, message", [
    (None, None),
    ("{ not json", None),
    ('{"default": 0.5, "lines": {"id": "x"}}',
     "[MetricConstraints] JSON value is not an array for lines"),
])
def test_unreadable_files_raise_runtime_error(make, content, message,
                                              tmp_path):
    _, constraints = make()
    path = tmp_path / "sizes.json"
    if content is not None:
        path.write_text(content)
    with pytest.raises(RuntimeError) as error:
        constraints.import_constraints(str(path))
    if message is not None:
        assert str(error.value) == message
    assert constraints.default_metric() == 0.0


@pytest.mark.parametrize("make", BOTH_KINDS)
def test_export_import_round_trip(make, tmp_path):
    model, exported = make()
    exported.set_default_metric(0.5)
    exported.set_gradation(1.5)
    sizes = {}
    for n, (kind, components) in enumerate(component_kinds(model)):
        getattr(exported, f"set_{kind}_metric")(components[0], 0.1 * (n + 1))
        sizes[kind] = 0.1 * (n + 1)
    # File names may also come as bytes or bytearray.
    path = tmp_path / "sizes.json"
    exported.export_constraints(bytes(str(path), "utf-8"))
    document = json.loads(path.read_text())
    assert document["version"] == 1
    assert document["default"] == 0.5

    imported = type(exported)(model)
    imported.import_constraints(bytearray(str(path), "utf-8"))
    assert imported.default_metric() == 0.5
    assert imported.gradation() == 1.5
    for kind, components in component_kinds(model):
        getter = getattr(imported, f"{kind}_metric")
        assert getter(components[0]) == sizes[kind]
        if len(components) > 1:
            assert getter(components[-1]) is None
    assert type(imported.build_metric()) is type(exported.build_metric())


def first_of(model, kind):
    return getattr(model, kind + "s")()[0]


# Which metric build_metric makes: a constant one while at most one value is
# known, a grid metric otherwise.
BUILD_CASES = [
    ("section", None, [], NO_METRIC_MESSAGE),
    ("section", 0.3, [], ConstantMetric2D),
    ("section", None, [("line", 0.1)], ConstantMetric2D),
    ("section", None, [("surface", 0.2)], ConstantMetric2D),
    ("section", 0.3, [("line", 0.1)], Metric2D),
    ("section", None, [("corner", 0.1), ("line", 0.2)], Metric2D),
    ("brep", None, [], NO_METRIC_MESSAGE),
    ("brep", 0.3, [], ConstantMetric3D),
    ("brep", None, [("block", 0.2)], ConstantMetric3D),
    ("brep", 0.5, [("block", 0.2)], Metric3D),
    ("brep", None, [("corner", 0.1), ("surface", 0.2)], Metric3D),
]


def constraints_for(kind, default, sizes):
    model, constraints = (section_constraints() if kind == "section"
                          else brep_constraints())
    apply_sizes(model, constraints, default, sizes)
    return model, constraints


@pytest.mark.parametrize("kind, default, sizes, expected", BUILD_CASES)
def test_build_metric_class_follows_the_metric_built(kind, default, sizes,
                                                     expected):
    model, constraints = constraints_for(kind, default, sizes)
    if isinstance(expected, str):
        with pytest.raises(RuntimeError) as error:
            constraints.build_metric()
        assert str(error.value) == expected
        return
    metric = constraints.build_metric()
    assert type(metric) is expected
    if expected in (ConstantMetric2D, ConstantMetric3D):
        assert metric.constant_metric() == (
            default if default is not None else sizes[0][1])


def test_grid_metric_follows_the_sizes():
    section, constraints = constraints_for("section", 0.3, [("line", 0.1)])
    metric = constraints.build_metric()
    line_start = section.lines()[0].points()[0]
    assert metric.metric(line_start) == pytest.approx(0.1)
    assert metric.metric(lumbra.Point2D([50.0, 50.0])) == pytest.approx(0.3)

    brep, constraints = constraints_for("brep", 0.5, [("block", 0.2)])
    metric = constraints.build_metric()
    assert metric.metric(lumbra.Point3D([0.5, 0.5, 0.5])) == pytest.approx(0.2)
    assert metric.metric(lumbra.Point3D([50.0, 0.0, 0.0])) == pytest.approx(0.5)


@pytest.mark.parametrize("kind, default, sizes, expected", [
    case for case in BUILD_CASES if not isinstance(case[3], str)])
def test_built_metric_outlives_its_model_and_constraints(kind, default, sizes,
                                                         expected):
    model, constraints = constraints_for(kind, default, sizes)
    model_ref = weakref.ref(model)
    point = (model.corners()[0].points()[0])
    metric = constraints.build_metric()
    value = metric.metric(point)
    del model, constraints
    gc.collect()
    assert model_ref() is not None
    assert metric.metric(point) == value
    del metric
    gc.collect()
    assert model_ref() is None


def test_constraints_keep_their_model_alive():
    section = square_section()
    section_ref = weakref.ref(section)
    constraints = SectionMetricConstraints(section)
    del section
    gc.collect()
    assert section_ref() is not None
    constraints.set_surface_metric(section_ref().surfaces()[0], 0.2)
    constraints.set_default_metric(0.4)
    assert type(constraints.build_metric()) is Metric2D
    del constraints
    gc.collect()
    assert section_ref() is None


def apply_sizes(model, constraints, default, sizes):
    if default is not None:
        constraints.set_default_metric(default)
    for component, size in sizes:
        getattr(constraints, f"set_{component}_metric")(
            first_of(model, component), size)


# Each row: the constraints of the first build, then what is set before the
# second one (constant or grid metric either time).
@pytest.mark.parametrize("first, second", [
    ((0.3, []), (0.4, [])),
    ((0.3, []), (None, [("line", 0.1)])),
    ((None, [("line", 0.1)]), (0.3, [])),
    ((0.3, [("line", 0.1)]), (None, [("line", 0.05)])),
])
def test_replaced_metric_raises_instead_of_reading_freed_memory(first,
                                                                 second):
    section, constraints = constraints_for("section", *first)
    point = lumbra.Point2D([0.0, 0.0])
    earlier = constraints.build_metric()
    assert earlier.metric(point) > 0
    apply_sizes(section, constraints, *second)
    later = constraints.build_metric()
    assert later is not earlier

    queries = [lambda: earlier.metric(point)]
    if isinstance(earlier, ConstantMetric2D):
        queries.append(earlier.constant_metric)
    for query in queries:
        with pytest.raises(RuntimeError) as error:
            query()
        assert str(error.value) == REPLACED_MESSAGE

    # The later metric answers as one built directly from the same sizes.
    fresh = SectionMetricConstraints(section)
    apply_sizes(section, fresh, *first)
    apply_sizes(section, fresh, *second)
    assert later.metric(point) == fresh.build_metric().metric(point)

    # The replaced object stays harmless once everything else is gone.
    del section, constraints, later, fresh
    gc.collect()
    with pytest.raises(RuntimeError):
        earlier.metric(point)


def test_failed_build_also_retires_the_earlier_metric():
    section, constraints = constraints_for("section", 0.3, [("line", 0.1)])
    earlier = constraints.build_metric()
    # A corner of another model: its uuid is unknown to this one.
    constraints.set_corner_metric(square_section().corners()[0], 0.2)
    with pytest.raises(RuntimeError):
        constraints.build_metric()
    with pytest.raises(RuntimeError) as error:
        earlier.metric(lumbra.Point2D())
    assert str(error.value) == REPLACED_MESSAGE
