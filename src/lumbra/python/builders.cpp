// Builders that make the components of a model from point and index lists.
// A builder keeps its Python model object alive. Every list is checked
// before anything is added, so a rejected call leaves the model unchanged.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include <pybind11/stl.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/mesh/point_set_builder.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/mesh/tetrahedral_solid_builder.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section_builder.hpp>
#include <lumbra/python/internal/definitions.hpp>

namespace py = pybind11;

namespace
{
    using namespace morvel;

    // Identity overload: a list of Point objects passes through create_points unchanged.
    template < index_t dimension >
    const Point< dimension >& to_point( const Point< dimension >& point )
    {
        return point;
    }

    // Deduces the point dimension from the array length. For example, std::array< double, 3 >{ 1,
    // 2, 3 } becomes a Point< 3 > with those coordinates.
    template < std::size_t dimension >
    auto to_point( const std::array< double, dimension >& values )
    {
        return Point< static_cast< index_t >( dimension ) >{ values };
    }

    /// Every element names distinct vertices among the nb_points given.
    template < std::size_t nb_element_vertices >
    void check_elements( std::string_view builder_name, std::string_view method,
        std::string_view element_name,
        const std::vector< std::array< index_t, nb_element_vertices > >&
            elements,
        std::size_t nb_points )
    {
        // Checks every element in turn and throws on the first bad vertex, naming the builder, the
        // method and the element's position in the list.
        for( std::size_t e = 0; e < elements.size(); e++ )
        {
            const auto& vertices = elements[e];
            for( std::size_t v = 0; v < nb_element_vertices; v++ )
            {
                // Valid indices run from 0 to nb_points - 1. With 3 points, an edge [0, 3] throws
                // at its second vertex, while [0, 2] passes.
                if( vertices[v] >= nb_points )
                {
                    throw lumbra_exception( "[", builder_name, "::", method,
                        "] ", element_name, " ", e, " uses vertex ",
                        vertices[v], ", but only ", nb_points,
                        " points are given" );
                }
                // Each vertex is compared only with the vertices before it, so every pair is
                // checked once. For the triangle [4, 1, 4], the match is found at v = 2, w = 0,
                // and the call throws "uses vertex 4 twice". A degenerate edge such as [1, 1] is
                // rejected in the same way.
                for( std::size_t w = 0; w < v; w++ )
                {
                    if( vertices[w] == vertices[v] )
                    {
                        throw lumbra_exception( "[", builder_name, "::", method,
                            "] ", element_name, " ", e, " uses vertex ",
                            vertices[v], " twice" );
                    }
                }
            }
        }
    }

    // Points are created in list order, which is the order that the element indices of the calling
    // method refer to.
    template < typename MeshBuilder, typename Points >
    void create_points( MeshBuilder& builder, const Points& points )
    {
        for( const auto& point : points )
        {
            builder.create_point( to_point( point ) );
        }
    }

    // Holds the add_ methods shared by both builder classes, written once for Point and
    // coordinate-list inputs alike.
    template < typename Builder, index_t dimension >
    struct ComponentAdder
    {
        using Point = morvel::Point< dimension >;
        // Used only in error messages, so a rejected SectionBuilder call reports
        // "[SectionBuilder::add_line] ...".
        static constexpr std::string_view name =
            dimension == 2 ? "SectionBuilder" : "BRepBuilder";

        // A corner is a new component whose mesh receives exactly one point. The uuid is returned
        // so the caller can relate the corner to other components.
        static uuid add_corner( Builder& builder, const Point& point )
        {
            const auto id = builder.add_corner();
            builder.corner_mesh_builder( id )->create_point( point );
            return id;
        }

        template < typename Points >
        static uuid add_line( Builder& builder, const Points& points,
            const std::vector< std::array< index_t, 2 > >& edges )
        {
            // The bound is the number of points passed in this call, not the number of vertices
            // already in the model.
            check_elements( name, "add_line", "Edge", edges, points.size() );
            const auto id = builder.add_line();
            auto mesh = builder.line_mesh_builder( id );
            create_points( *mesh, points );
            for( const auto& edge : edges )
            {
                // Each edge joins two of this line's own points, by their index in the points
                // list.
                mesh->create_edge( edge[0], edge[1] );
            }
            return id;
        }

        template < typename Points >
        static uuid add_surface( Builder& builder, const Points& points,
            const std::vector< std::array< index_t, 3 > >& triangles )
        {
            check_elements(
                name, "add_surface", "Triangle", triangles, points.size() );
            const auto id = builder.add_surface();
            auto mesh = builder.surface_mesh_builder( id );
            create_points( *mesh, points );
            for( const auto& triangle : triangles )
            {
                // The span views the three indices of the triangle, giving create_polygon a
                // polygon of exactly three vertices.
                mesh->create_polygon( std::span< const index_t >{ triangle } );
            }
            // Adjacencies are computed once, after every triangle exists, so that triangles
            // sharing an edge can be linked as neighbours.
            mesh->compute_polygon_adjacencies();
            return id;
        }

        template < typename Points >
        static uuid add_block( Builder& builder, const Points& points,
            const std::vector< std::array< index_t, 4 > >& tetrahedra )
        {
            check_elements(
                name, "add_block", "Tetrahedron", tetrahedra, points.size() );
            const auto id = builder.add_block();
            auto mesh = builder.block_mesh_builder( id );
            // The block mesh is accessed through the tetrahedral builder, which provides
            // create_tetrahedron. The reference cast throws std::bad_cast if the block's mesh
            // builder is of another kind.
            auto& tetrahedral =
                dynamic_cast< TetrahedralSolidBuilder3D& >( *mesh );
            create_points( tetrahedral, points );
            for( const auto& tetrahedron : tetrahedra )
            {
                tetrahedral.create_tetrahedron( tetrahedron );
            }
            // Computed after all tetrahedra are created, for the same reason as the surface
            // adjacencies.
            tetrahedral.compute_polyhedron_adjacencies();
            return id;
        }
    };

    // Defines the methods common to SectionBuilder and BRepBuilder, then returns the class so that
    // dimension-specific methods can be added to it.
    template < typename Builder, typename Model, index_t dimension >
    py::class_< Builder > define_builder(
        py::module_& module, const char* name )
    {
        using Adder = ComponentAdder< Builder, dimension >;
        using Coordinates = std::vector< std::array< double, dimension > >;
        using Points = std::vector< Point< dimension > >;
        using Base = detail::ModelBuilderBase< dimension >;
        // Relationship and unique-vertex methods are members of ModelBuilderBase. Wrapping them
        // with method< Builder > makes their bound self a Builder reference, so Python calls them
        // on this class and None raises TypeError.
        py::class_< Builder > builder( module, name,
            "Adds components, their meshes, relationships and unique "
            "vertices to a model. Points may be given as point objects or "
            "as coordinate lists; element vertices index them." );
        // Each add_line and add_surface method is registered twice, first for Point lists and then
        // for coordinate lists. pybind11 tries overloads in registration order, so a list of Point
        // objects matches the first overload and a list of number lists falls through to the
        // second.
        builder.def( py::init< Model& >(), py::keep_alive< 1, 2 >() )
            .def( "copy", &Builder::copy, py::arg( "other" ),
                "Adds a copy of every component of the other model, with its "
                "mesh, relationships and unique vertices; returns the "
                "mapping from the other model's components to the copies." )
            .def( "add_corner", &Adder::add_corner,
                "A new corner whose mesh holds the point; returns its uuid." )
            .def( "add_line", &Adder::template add_line< Points >,
                py::arg( "points" ), py::arg( "edges" ),
                "A new line with these points and edges ([v0, v1] each); "
                "returns its uuid." )
            .def( "add_line", &Adder::template add_line< Coordinates >,
                py::arg( "points" ), py::arg( "edges" ) )
            .def( "add_surface", &Adder::template add_surface< Points >,
                py::arg( "points" ), py::arg( "triangles" ),
                "A new triangulated surface with these points and triangles "
                "([v0, v1, v2] each, counter-clockwise); returns its uuid." )
            .def( "add_surface", &Adder::template add_surface< Coordinates >,
                py::arg( "points" ), py::arg( "triangles" ) )
            .def( "add_corner_line_boundary_relationship",
                python::method< Builder >(
                    &Base::add_corner_line_boundary_relationship ),
                py::arg( "corner" ), py::arg( "line" ) )
            .def( "add_line_surface_boundary_relationship",
                python::method< Builder >(
                    &Base::add_line_surface_boundary_relationship ),
                py::arg( "line" ), py::arg( "surface" ) )
            .def( "add_corner_surface_internal_relationship",
                python::method< Builder >(
                    &Base::add_corner_surface_internal_relationship ),
                py::arg( "corner" ), py::arg( "surface" ) )
            .def( "add_line_surface_internal_relationship",
                python::method< Builder >(
                    &Base::add_line_surface_internal_relationship ),
                py::arg( "line" ), py::arg( "surface" ) )
            .def( "create_unique_vertices",
                python::method< Builder >( &Base::create_unique_vertices ),
                "nb new unique vertices; returns the number of the first." )
            .def( "create_unique_vertex",
                python::method< Builder >( &Base::create_unique_vertex ) )
            .def(
                "set_unique_vertex",
                []( Builder& b, const ComponentID& component, index_t vertex,
                    index_t unique_vertex ) {
                    // The component id and the vertex index are combined into the
                    // ComponentMeshVertex that the builder expects.
                    b.set_unique_vertex(
                        ComponentMeshVertex{ component, vertex },
                        unique_vertex );
                },
                py::arg( "component_id" ), py::arg( "vertex" ),
                py::arg( "unique_vertex" ),
                "Ties the component mesh vertex to the unique vertex, "
                "replacing its previous tie." )
            .def(
                "unset_unique_vertex",
                []( Builder& b, const ComponentID& component, index_t vertex ) {
                    // Built the same way as in set_unique_vertex, so Python passes the component
                    // and the vertex as separate arguments.
                    b.unset_unique_vertex(
                        ComponentMeshVertex{ component, vertex } );
                },
                py::arg( "component_id" ), py::arg( "vertex" ) );
        // The returned class_ still accepts further def calls, which define_builders uses to add
        // methods that only exist for BRep.
        return builder;
    }
} // namespace

namespace morvel::python
{
    // Both builder classes share define_builder. Only BRepBuilder gains blocks and the block
    // relationships, since a Section has no blocks.
    void define_builders( py::module_& module )
    {
        define_builder< SectionBuilder, Section, 2 >(
            module, "SectionBuilder" );
        using Adder = ComponentAdder< BRepBuilder, 3 >;
        // Blocks are also offered in both Point and coordinate-list forms, registered in the same
        // order as the other add_ methods.
        define_builder< BRepBuilder, BRep, 3 >( module, "BRepBuilder" )
            .def( "add_block", &Adder::add_block< std::vector< Point3D > >,
                py::arg( "points" ), py::arg( "tetrahedra" ),
                "A new block with these points and tetrahedra ([v0, v1, v2, "
                "v3] each); returns its uuid." )
            .def( "add_block",
                &Adder::add_block< std::vector< std::array< double, 3 > > >,
                py::arg( "points" ), py::arg( "tetrahedra" ) )
            .def( "add_surface_block_boundary_relationship",
                python::method< BRepBuilder >(
                    &BRepBuilder::add_surface_block_boundary_relationship ),
                py::arg( "surface" ), py::arg( "block" ) )
            .def( "add_corner_block_internal_relationship",
                python::method< BRepBuilder >(
                    &BRepBuilder::add_corner_block_internal_relationship ),
                py::arg( "corner" ), py::arg( "block" ) )
            .def( "add_line_block_internal_relationship",
                python::method< BRepBuilder >(
                    &BRepBuilder::add_line_block_internal_relationship ),
                py::arg( "line" ), py::arg( "block" ) )
            .def( "add_surface_block_internal_relationship",
                python::method< BRepBuilder >(
                    &BRepBuilder::add_surface_block_internal_relationship ),
                py::arg( "surface" ), py::arg( "block" ) );
    }
} // namespace morvel::python
