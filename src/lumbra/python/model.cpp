// Models, their components and the component meshes read back as lists.
// Components are owned by their model: every component a model hands out
// keeps the Python model object alive.

#include <array>
#include <tuple>
#include <vector>

#include <pybind11/stl.h>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/point_set.hpp>
#include <lumbra/mesh/solid_mesh.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>
#include <lumbra/python/internal/definitions.hpp>

namespace py = pybind11;

namespace
{
    using namespace morvel;

    // reference_internal returns components as references into the model and ties the Python model
    // object to each returned object. pybind11 applies it to every element of a returned list as
    // well, which is how the lifetime rule in the file header is kept.
    constexpr auto internal = py::return_value_policy::reference_internal;

    // Collects pointers to the components in the range's iteration order; an empty range gives an
    // empty Python list. The pointers refer to storage the model owns, which is why every caller
    // returns them with reference_internal.
    template < typename C >
    std::vector< const C* > as_list( const ComponentRange< C >& components )
    {
        std::vector< const C* > list;
        list.reserve( components.size() );
        for( const auto& component : components )
        {
            list.push_back( &component );
        }
        return list;
    }

    // Copies each vertex point by value for v from 0 to nb_vertices() - 1. The decayed element
    // type means a reference returned by point() is still stored as a copy, detached from the
    // mesh.
    template < typename Mesh >
    auto mesh_points( const Mesh& mesh )
    {
        std::vector< std::decay_t< decltype( mesh.point( 0 ) ) > > points;
        points.reserve( mesh.nb_vertices() );
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            points.push_back( mesh.point( v ) );
        }
        return points;
    }

    // Inactive edges are skipped, so list positions stop matching mesh edge indices once any edge
    // is inactive. The vertex indices inside each pair remain the mesh's own.
    template < index_t dimension >
    std::vector< std::array< index_t, 2 > > active_edges(
        const EdgedCurve< dimension >& mesh )
    {
        std::vector< std::array< index_t, 2 > > edges;
        for( index_t e = 0; e < mesh.nb_edges(); e++ )
        {
            if( mesh.is_edge_active( e ) )
            {
                edges.push_back( mesh.edge_vertices( e ) );
            }
        }
        return edges;
    }

    // Each active polygon keeps its own length, so mixed meshes come out as lists of different
    // sizes, for example three indices for a triangle and four for a quad.
    template < index_t dimension >
    std::vector< std::vector< index_t > > active_polygons(
        const SurfaceMesh< dimension >& mesh )
    {
        std::vector< std::vector< index_t > > polygons;
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( mesh.is_polygon_active( p ) )
            {
                const auto vertices = mesh.polygon_vertices( p );
                // polygon_vertices gives a range; copying it into a vector detaches the result
                // from the mesh.
                polygons.emplace_back( vertices.begin(), vertices.end() );
            }
        }
        return polygons;
    }

    // Filters like active_polygons but with a fixed size of three. The first active polygon with
    // another vertex count aborts the whole call, so no partial list is returned.
    template < index_t dimension >
    std::vector< std::array< index_t, 3 > > active_triangles(
        const SurfaceMesh< dimension >& mesh )
    {
        std::vector< std::array< index_t, 3 > > triangles;
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( !mesh.is_polygon_active( p ) )
            {
                continue;
            }
            // Inactive polygons were already skipped above, so only active non-triangles raise.
            // The docstring of triangles tells Python callers to expect RuntimeError here.
            if( mesh.nb_polygon_vertices( p ) != 3 )
            {
                throw lumbra_exception( "[Surface::triangles] Polygon ", p,
                    " has ", mesh.nb_polygon_vertices( p ),
                    " vertices; use polygons() for a polygonal surface" );
            }
            // Vertices are read in local order 0, 1, 2, so each triangle keeps the mesh's
            // orientation.
            triangles.push_back( { mesh.polygon_vertex( { p, 0 } ),
                mesh.polygon_vertex( { p, 1 } ),
                mesh.polygon_vertex( { p, 2 } ) } );
        }
        return triangles;
    }

    // Only the three-dimensional solid mesh is read, since only BRep has blocks. Inactive
    // polyhedra are skipped, and any active one that does not have four vertices raises.
    std::vector< std::array< index_t, 4 > > active_tetrahedra(
        const SolidMesh< 3 >& mesh )
    {
        std::vector< std::array< index_t, 4 > > tetrahedra;
        for( index_t p = 0; p < mesh.nb_polyhedra(); p++ )
        {
            if( !mesh.is_polyhedron_active( p ) )
            {
                continue;
            }
            if( mesh.nb_polyhedron_vertices( p ) != 4 )
            {
                throw lumbra_exception( "[Block::tetrahedra] Polyhedron ", p,
                    " has ", mesh.nb_polyhedron_vertices( p ), " vertices" );
            }
            // Filled one local vertex at a time because polyhedron_vertex takes a (polyhedron,
            // local vertex) pair.
            std::array< index_t, 4 > vertices;
            for( index_t v = 0; v < 4; v++ )
            {
                vertices[v] = mesh.polyhedron_vertex( { p, v } );
            }
            tetrahedra.push_back( vertices );
        }
        return tetrahedra;
    }

    // Registers a concrete component as a Python subclass of the Component base of the same
    // dimension, so id and component_type work on it and isinstance sees the hierarchy. The base
    // must already be registered; define_components and define_model call this only after defining
    // it.
    template < typename C >
    py::class_< C, Component< C::dim > > component_class(
        py::module_& module, const char* prefix, const char* doc )
    {
        const auto name = python::dimension_name( prefix, C::dim );
        return py::class_< C, Component< C::dim > >( module, name.c_str(), doc )
            .def( "nb_vertices",
                []( const C& component ) {
                    return component.mesh().nb_vertices();
                } )
            .def(
                "points",
                []( const C& component ) {
                    // The points are copied again on every call, so repeated calls on a large mesh
                    // repeat the copy.
                    return mesh_points( component.mesh() );
                },
                "The points of the mesh vertices, in vertex order." );
    }

    template < index_t dimension >
    void define_components( py::module_& module )
    {
        const auto name = python::dimension_name( "Component", dimension );
        // Defined before the concrete classes because component_class names this class as their
        // parent.
        py::class_< Component< dimension > >( module, name.c_str(),
            "What every component has: its uuid and its type." )
            .def( "id", python::method< Component< dimension > >(
                            &Component< dimension >::id ) )
            .def( "component_type",
                python::method< Component< dimension > >(
                    &Component< dimension >::component_type ) )
            .def( "component_id", python::method< Component< dimension > >(
                                      &Component< dimension >::component_id ) );

        // Corner gets only the shared nb_vertices and points; Line and Surface add their cell
        // lists through the class object component_class returns.
        component_class< Corner< dimension > >(
            module, "Corner", "A corner: its mesh is a set of points." );
        component_class< Line< dimension > >( module, "Line",
            "A line: its mesh is a set of edges between its vertices." )
            .def(
                "edges",
                []( const Line< dimension >& line ) {
                    return active_edges( line.mesh() );
                },
                "The edges of the mesh, each as [first vertex, second "
                "vertex]." );
        component_class< Surface< dimension > >( module, "Surface",
            "A surface: its mesh is a set of polygons, triangles by "
            "default." )
            .def(
                "triangles",
                []( const Surface< dimension >& surface ) {
                    return active_triangles( surface.mesh() );
                },
                "The triangles of the mesh, each as its three vertices in "
                "order; RuntimeError when a polygon is not a triangle." )
            .def(
                "polygons",
                []( const Surface< dimension >& surface ) {
                    return active_polygons( surface.mesh() );
                },
                "The polygons of the mesh, each as its vertices in order." );
    }

    // Member pointers come from detail::ModelBase of the matching dimension and are wrapped with
    // python::method< Model >, so one template binds the shared queries on both Section and BRep.
    template < typename Model, index_t dimension >
    void define_model_queries( py::class_< Model >& model )
    {
        using Base = detail::ModelBase< dimension >;
        using CornerD = Corner< dimension >;
        using LineD = Line< dimension >;
        using SurfaceD = Surface< dimension >;
        // Everything after the constructor is read-only; the returned lists and values reflect the
        // model at the moment of the call.
        model.def( py::init<>(), "An empty model with a new id." )
            .def( "id", python::method< Model >( &Base::id ) )
            .def( "nb_corners", python::method< Model >( &Base::nb_corners ) )
            .def( "nb_lines", python::method< Model >( &Base::nb_lines ) )
            .def( "nb_surfaces", python::method< Model >( &Base::nb_surfaces ) )
            .def( "nb_unique_vertices",
                python::method< Model >( &Base::nb_unique_vertices ) )
            .def(
                "corners",
                []( const Model& m ) { return as_list( m.corners() ); },
                internal )
            .def(
                "lines", []( const Model& m ) { return as_list( m.lines() ); },
                internal )
            .def(
                "surfaces",
                []( const Model& m ) { return as_list( m.surfaces() ); },
                internal )
            .def( "corner", python::method< Model >( &Base::corner ), internal )
            .def( "line", python::method< Model >( &Base::line ), internal )
            .def(
                "surface", python::method< Model >( &Base::surface ), internal )
            .def( "component_type",
                python::method< Model >( &Base::component_type ), internal )
            .def(
                "boundaries",
                []( const Model& m, const LineD& line ) {
                    // Overloads with the same name are told apart by the class of the Python
                    // argument. Passing a Corner to boundaries matches no overload and raises
                    // TypeError.
                    return as_list( m.boundaries( line ) );
                },
                internal, "The corners that bound the line." )
            .def(
                "boundaries",
                []( const Model& m, const SurfaceD& surface ) {
                    return as_list( m.boundaries( surface ) );
                },
                internal, "The lines that bound the surface." )
            .def(
                "incidences",
                []( const Model& m, const CornerD& corner ) {
                    // The incidences pair mirrors boundaries one level up, from corner to lines
                    // and from line to surfaces.
                    return as_list( m.incidences( corner ) );
                },
                internal, "The lines the corner bounds." )
            .def(
                "incidences",
                []( const Model& m, const LineD& line ) {
                    return as_list( m.incidences( line ) );
                },
                internal, "The surfaces the line bounds." )
            .def(
                "internal_corners",
                []( const Model& m, const SurfaceD& surface ) {
                    return as_list( m.internal_corners( surface ) );
                },
                internal )
            .def(
                "internal_lines",
                []( const Model& m, const SurfaceD& surface ) {
                    return as_list( m.internal_lines( surface ) );
                },
                internal )
            .def(
                "embedding_surfaces",
                []( const Model& m, const CornerD& corner ) {
                    return as_list( m.embedding_surfaces( corner ) );
                },
                internal )
            .def(
                "embedding_surfaces",
                []( const Model& m, const LineD& line ) {
                    return as_list( m.embedding_surfaces( line ) );
                },
                internal )
            .def(
                "unique_vertex",
                []( const Model& m, const ComponentID& component,
                    index_t vertex ) {
                    // The component id and vertex index are bundled into a ComponentMeshVertex for
                    // the lookup. The untied value in the docstring reaches Python as an ordinary
                    // int to compare against.
                    return m.unique_vertex(
                        ComponentMeshVertex{ component, vertex } );
                },
                py::arg( "component_id" ), py::arg( "vertex" ),
                "The unique vertex the component mesh vertex is tied to, "
                "4294967295 when it is not tied." )
            .def(
                "component_mesh_vertices",
                []( const Model& m, index_t unique_vertex ) {
                    // Each entry is flattened into a (ComponentID, index) tuple, so Python needs
                    // no class for ComponentMeshVertex, and the order follows the model's range.
                    std::vector< std::tuple< ComponentID, index_t > > result;
                    for( const auto& cmv :
                        m.component_mesh_vertices( unique_vertex ) )
                    {
                        result.emplace_back( cmv.component_id, cmv.vertex );
                    }
                    return result;
                },
                "The component mesh vertices tied to the unique vertex, as "
                "(ComponentID, vertex) pairs in tying order." );
    }

    // Adds block queries to BRep only. boundaries, incidences, internal_corners and internal_lines
    // already exist from define_model_queries, so these become extra overloads told apart by their
    // Block3D or Surface3D argument.
    void define_brep_queries( py::class_< BRep >& brep )
    {
        brep.def( "nb_blocks", python::method< BRep >( &BRep::nb_blocks ) )
            .def(
                "blocks", []( const BRep& m ) { return as_list( m.blocks() ); },
                internal )
            .def( "block", python::method< BRep >( &BRep::block ), internal )
            .def(
                "boundaries",
                []( const BRep& m, const Block3D& block ) {
                    // For a Block3D argument, boundaries returns surfaces, alongside the line and
                    // surface overloads inherited from define_model_queries.
                    return as_list( m.boundaries( block ) );
                },
                internal, "The surfaces that bound the block." )
            .def(
                "incidences",
                []( const BRep& m, const Surface3D& surface ) {
                    return as_list( m.incidences( surface ) );
                },
                internal, "The blocks the surface bounds." )
            .def(
                "internal_corners",
                []( const BRep& m, const Block3D& block ) {
                    return as_list( m.internal_corners( block ) );
                },
                internal )
            .def(
                "internal_lines",
                []( const BRep& m, const Block3D& block ) {
                    return as_list( m.internal_lines( block ) );
                },
                internal )
            .def(
                "internal_surfaces",
                []( const BRep& m, const Block3D& block ) {
                    return as_list( m.internal_surfaces( block ) );
                },
                internal );
    }
} // namespace

namespace morvel::python
{
    // The order matters: component bases and their subclasses come first, then Block, which needs
    // Component< 3 >, then Section and BRep, whose methods take and return those component
    // classes.
    void define_model( py::module_& module )
    {
        define_components< 2 >( module );
        define_components< 3 >( module );
        // Block is registered on its own rather than in define_components because only the
        // three-dimensional model has blocks.
        component_class< Block3D >(
            module, "Block", "A block: its mesh is a set of tetrahedra." )
            .def(
                "tetrahedra",
                []( const Block3D& block ) {
                    return active_tetrahedra( block.mesh() );
                },
                "The tetrahedra of the mesh, each as its four vertices." );

        // The class objects are kept as locals so the query templates can add methods to them.
        // Section gets only the shared queries; BRep gets those plus the block queries.
        py::class_< Section > section( module, "Section",
            "A two-dimensional model: corners, lines and surfaces." );
        define_model_queries< Section, 2 >( section );
        py::class_< BRep > brep( module, "BRep",
            "A three-dimensional model: corners, lines, surfaces and "
            "blocks." );
        define_model_queries< BRep, 3 >( brep );
        // Must follow define_model_queries, because it extends the boundaries and incidences
        // overload sets that call created.
        define_brep_queries( brep );
    }
} // namespace morvel::python
