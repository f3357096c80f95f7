/*
 * Checks a BRep (in 3D) or a Section (in 2D) for consistency and returns one readable text per
 * problem found, for tests to assert on. validate builds a single Context, which gathers every
 * component mesh into a view keyed by uuid, records the components in model order and sets a
 * tolerance from the model's size. It then runs the check functions in a fixed order, and each
 * appends its findings through report into the one shared Problems list. The checks cover ties
 * between mesh vertices and unique vertices, soundness of elements and their adjacencies, and
 * whether lines, surfaces and blocks conform through shared unique vertices; border and closure
 * checks run only for the whole scope. The other entry points compare an output model with its
 * background: line lengths against a minimum ratio, and surface areas against a bound derived from
 * curvature, with surfaces paired through a ModelMapping.
 */
#include <support/model_checks.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>
#include <absl/strings/str_cat.h>
#include <absl/strings/str_join.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/predicates.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/solid_mesh.hpp>
#include <lumbra/mesh/surface_mesh.hpp>

#include <support/internal/component_meshes.hpp>
#include <support/internal/problem_report.hpp>
#include <support/mesh_measures.hpp>

namespace
{
    using namespace morvel;

    using morvel::test::detail::Problems;
    using morvel::test::detail::report;
    /// Two unique vertices, the lower first.
    using UniqueEdge = std::pair< index_t, index_t >;
    using UniqueEdges = absl::flat_hash_set< UniqueEdge >;

    // Orders the two ends so that an edge gets the same key whichever way it is walked: (7, 3) and
    // (3, 7) both give {3, 7}. Equal ends give {u, u}.
    UniqueEdge unique_edge( index_t u0, index_t u1 )
    {
        return u0 < u1 ? UniqueEdge{ u0, u1 } : UniqueEdge{ u1, u0 };
    }

    /// What the checks need of any component mesh, looked up by uuid.
    template < index_t dimension >
    struct MeshView
    {
        // Points at the ComponentID owned by the model, so a view is only valid while the model
        // lives. It is used to build messages and to ask the model for ties.
        const ComponentID* id;
        // Captured once, at construction. Every check compares vertex indices against this count
        // before it reads a point or a tie.
        index_t nb_vertices;
        // Wraps a lambda that holds the component mesh by reference, so a check can read
        // coordinates without knowing the mesh type. The point is returned by value.
        std::function< Point< dimension >( index_t ) > point;
    };

    // Built once per validate call. It holds the model and the problem list by reference, so both
    // must outlive it.
    template < typename Model, index_t dimension >
    struct Context
    {
        Context( const Model& checked, Problems& found )
            : model( checked ), problems( found )
        {
            // The tolerance is relative to the model's size. A diagonal of 1000 gives 1e-6. A zero
            // diagonal, or a NaN one (which fails the comparison), falls back to an absolute 1e-9.
            const auto diagonal = model.bounding_box().diagonal().length();
            tolerance = diagonal > 0. ? 1e-9 * diagonal : 1e-9;
            // Visits each component that has a mesh. The callback fills both the lookup map and
            // the list that fixes the order of reports.
            morvel::detail::visit_component_meshes(
                model, [this]( const auto& component, const auto& mesh ) {
                    // The map below is unordered, so iterating this vector instead keeps reports
                    // in model order from run to run.
                    order.push_back( component.id() );
                    // emplace keeps the first view if an id were visited twice, and the list above
                    // would then hold that id twice.
                    meshes.emplace( component.id(),
                        MeshView< dimension >{ &component.component_id(),
                            mesh.nb_vertices(), [&mesh]( index_t v ) {
                                // The captured mesh reference lives inside the model, so this
                                // lambda shares the model's lifetime.
                                return mesh.point( v );
                            } } );
                } );
        }

        // Builds the label used in messages, of the form "<component id> vertex 4".
        [[nodiscard]] std::string vertex_text(
            const MeshView< dimension >& mesh, index_t vertex ) const
        {
            return absl::StrCat( mesh.id->string(), " vertex ", vertex );
        }

        /// The unique vertex of the vertex, NO_ID when untied or when the
        /// vertex does not exist.
        [[nodiscard]] index_t unique_vertex(
            const Component< dimension >& component, index_t vertex ) const
        {
            // at expects a component that the constructor gathered. Components of the model's own
            // ranges are the ones visited.
            const auto& mesh = meshes.at( component.id() );
            // Indices past the mesh never reach the model. Checks that use this helper therefore
            // treat a missing vertex exactly like an untied one, and drop or report it on that
            // path.
            if( vertex >= mesh.nb_vertices )
            {
                return NO_ID;
            }
            return model.unique_vertex(
                ComponentMeshVertex{ component.component_id(), vertex } );
        }

        // Shared by every check. It is read only through its public queries.
        const Model& model;
        // The single sink that all checks append to, in the order validate calls them.
        Problems& problems;
        // Distance above which two tied vertices count as apart. It is set in the constructor
        // body.
        double tolerance{ 0. };
        // Maps a component uuid to its view. It is filled in the constructor and then only read,
        // through at and find.
        absl::flat_hash_map< uuid, MeshView< dimension > > meshes;
        /// The components in model order, for problems in a stable order.
        std::vector< uuid > order;
    };

    // -----------------------------------------------------------------
    // Unique vertices

    /// Each tie, seen from the component mesh vertex, is listed by its
    /// unique vertex.
    template < typename Model, index_t dimension >
    void check_ties_from_vertices( const Context< Model, dimension >& context )
    {
        // Read once. Any tie that names an index at or past this count points to a unique vertex
        // that does not exist.
        const auto nb_unique = context.model.nb_unique_vertices();
        for( const auto& id : context.order )
        {
            const auto& mesh = context.meshes.at( id );
            for( index_t v = 0; v < mesh.nb_vertices; v++ )
            {
                const auto unique = context.model.unique_vertex(
                    ComponentMeshVertex{ *mesh.id, v } );
                // Untied vertices are allowed here. Only check_corners and the conformity checks
                // care whether a vertex is tied.
                if( unique == NO_ID )
                {
                    continue;
                }
                // The index is checked first because it is then used to ask for that unique
                // vertex's listing, which would otherwise address a vertex the model does not
                // have.
                if( unique >= nb_unique )
                {
                    report( context.problems, context.vertex_text( mesh, v ),
                        " is tied to unique vertex ", unique,
                        ", which does not exist (the model has ", nb_unique,
                        ")" );
                    continue;
                }
                // This covers one direction of the tie: a vertex says it belongs to u, so u's
                // listing for this same component must include the vertex. The other direction is
                // checked by check_ties_from_unique_vertices.
                const auto listed =
                    context.model.component_mesh_vertices( unique, id );
                // A linear search through the listing. Listings are expected to be short.
                if( std::ranges::find( listed, v ) == listed.end() )
                {
                    report( context.problems, context.vertex_text( mesh, v ),
                        " is tied to unique vertex ", unique,
                        ", which does not list it" );
                }
            }
        }
    }

    /// Each vertex a unique vertex lists exists and is tied to it.
    template < typename Model, index_t dimension >
    void check_ties_from_unique_vertices(
        const Context< Model, dimension >& context )
    {
        // The reverse of check_ties_from_vertices. It walks each unique vertex and confirms that
        // every vertex it lists points back to it.
        for( index_t u = 0; u < context.model.nb_unique_vertices(); u++ )
        {
            for( const auto& cmv : context.model.component_mesh_vertices( u ) )
            {
                const auto found = context.meshes.find( cmv.component_id.id() );
                // The listed component is not among the meshes the constructor gathered.
                if( found == context.meshes.end() )
                {
                    report( context.problems, "Unique vertex ", u,
                        " lists a vertex of ", cmv.component_id.string(),
                        ", which the model does not hold" );
                    continue;
                }
                const auto& mesh = found->second;
                // The listed vertex index is at or past the vertex count of its mesh.
                if( cmv.vertex >= mesh.nb_vertices )
                {
                    report( context.problems, "Unique vertex ", u, " lists ",
                        context.vertex_text( mesh, cmv.vertex ), ", past the ",
                        mesh.nb_vertices, " vertices of its mesh" );
                    continue;
                }
                // The tie must round-trip. For example, if unique vertex 5 lists vertex 2 of a
                // line but that vertex reports 7, the message ends "tied to unique vertex 7".
                const auto tied = context.model.unique_vertex( cmv );
                if( tied != u )
                {
                    report( context.problems, "Unique vertex ", u, " lists ",
                        context.vertex_text( mesh, cmv.vertex ),
                        ", which is tied to ",
                        tied == NO_ID
                            ? std::string{ "no unique vertex" }
                            : absl::StrCat( "unique vertex ", tied ) );
                }
            }
        }
    }

    /// The vertices of one unique vertex are where its first vertex is.
    template < typename Model, index_t dimension >
    void check_tie_positions( const Context< Model, dimension >& context )
    {
        for( index_t u = 0; u < context.model.nb_unique_vertices(); u++ )
        {
            // Holds the first valid listed vertex as the reference: its label and its point. Every
            // later vertex is compared with it, not with each other.
            std::optional< std::pair< std::string, Point< dimension > > >
                reference;
            for( const auto& cmv : context.model.component_mesh_vertices( u ) )
            {
                const auto found = context.meshes.find( cmv.component_id.id() );
                // Missing components and out-of-range vertices are skipped silently, because
                // check_ties_from_unique_vertices already reports them.
                if( found == context.meshes.end()
                    || cmv.vertex >= found->second.nb_vertices )
                {
                    continue;
                }
                const auto& mesh = found->second;
                const auto point = mesh.point( cmv.vertex );
                // The first valid vertex becomes the reference. With a tolerance t, vertices at
                // distances 0, 0.6t and 1.2t give one report, for the third vertex only.
                if( !reference )
                {
                    reference.emplace(
                        context.vertex_text( mesh, cmv.vertex ), point );
                    continue;
                }
                const auto distance =
                    point_point_distance( reference->second, point );
                // The comparison is strict, so a distance exactly equal to the tolerance passes.
                if( distance > context.tolerance )
                {
                    report( context.problems, "Unique vertex ", u, " ties ",
                        reference->first, " at (", reference->second.string(),
                        ") and ", context.vertex_text( mesh, cmv.vertex ),
                        " at (", point.string(), "), ", distance,
                        " apart (tolerance ", context.tolerance, ")" );
                }
            }
        }
    }

    // Each corner's mesh must have exactly one vertex tied to a unique vertex. A corner with two
    // tied vertices out of two reports "has 2 ... (of 2) instead of one", and an empty corner mesh
    // reports 0.
    template < typename Model, index_t dimension >
    void check_corners( const Context< Model, dimension >& context )
    {
        for( const auto& corner : context.model.corners() )
        {
            const auto& mesh = corner.mesh();
            index_t nb_tied = 0;
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                if( context.unique_vertex( corner, v ) != NO_ID )
                {
                    nb_tied++;
                }
            }
            if( nb_tied != 1 )
            {
                report( context.problems, corner.component_id().string(),
                    " has ", nb_tied,
                    " vertices tied to a unique vertex"
                    " (of ",
                    mesh.nb_vertices(), ") instead of one" );
            }
        }
    }

    // -----------------------------------------------------------------
    // Elements

    template < index_t dimension >
    bool polygon_vertices_exist(
        const SurfaceMesh< dimension >& mesh, index_t polygon )
    {
        // Only the indices are checked; no coordinates are read. Any index at or past the vertex
        // count, NO_ID included, makes the polygon unsound.
        for( const auto vertex : mesh.polygon_vertices( polygon ) )
        {
            if( vertex >= mesh.nb_vertices() )
            {
                return false;
            }
        }
        return true;
    }

    /// The active polygons whose vertices exist: the only ones the other
    /// surface checks read.
    template < index_t dimension, typename Visitor >
    void visit_sound_polygons(
        const SurfaceMesh< dimension >& mesh, Visitor&& visit )
    {
        // Inactive polygons, and polygons that reference a missing vertex, are skipped. This lets
        // every surface check below read points and edges without a bounds check. The faulty
        // polygons themselves are reported by check_adjacencies.
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( mesh.is_polygon_active( p )
                && polygon_vertices_exist( mesh, p ) )
            {
                visit( p );
            }
        }
    }

    /// What the adjacency check reads of surface and solid meshes alike:
    /// elements (polygons, polyhedra) whose sides (edges, facets) are known
    /// by their sorted vertices.
    template < typename Mesh >
    struct Elements;

    using SideVertices = absl::InlinedVector< index_t, 3 >;

    // Adapts a surface mesh to the interface check_adjacencies expects: polygons are the elements
    // and their edges are the sides.
    template < index_t dimension >
    struct Elements< SurfaceMesh< dimension > >
    {
        // The element and side names are spliced into report messages, so one template produces
        // wording fit for either mesh kind.
        static constexpr const char* ELEMENT = "polygon";
        static constexpr const char* SIDE = "edge";

        // Held by reference, so the adapter is only valid during the check that creates it.
        const SurfaceMesh< dimension >& mesh;

        [[nodiscard]] index_t nb() const
        {
            return mesh.nb_polygons();
        }
        [[nodiscard]] bool is_active( index_t p ) const
        {
            return mesh.is_polygon_active( p );
        }
        [[nodiscard]] bool vertices_exist( index_t p ) const
        {
            return polygon_vertices_exist( mesh, p );
        }
        [[nodiscard]] local_index_t nb_sides( index_t p ) const
        {
            return mesh.nb_polygon_edges( p );
        }
        // An empty optional means the edge has no neighbor, which is a border edge.
        [[nodiscard]] std::optional< index_t > adjacent(
            index_t p, local_index_t e ) const
        {
            return mesh.polygon_adjacent( { p, e } );
        }
        // Sorting makes the two sides of a shared edge compare equal even though neighbors walk it
        // in opposite directions. For example, 4→2 in one polygon and 2→4 in the other both give
        // {2, 4}.
        [[nodiscard]] SideVertices side( index_t p, local_index_t e ) const
        {
            SideVertices vertices{ mesh.polygon_edge_vertex( { p, e }, 0 ),
                mesh.polygon_edge_vertex( { p, e }, 1 ) };
            std::ranges::sort( vertices );
            return vertices;
        }
    };

    // The solid version exists only for SolidMesh3D: polyhedra are the elements and their facets
    // are the sides.
    template <>
    struct Elements< SolidMesh3D >
    {
        static constexpr const char* ELEMENT = "polyhedron";
        static constexpr const char* SIDE = "facet";

        const SolidMesh3D& mesh;

        [[nodiscard]] index_t nb() const
        {
            return mesh.nb_polyhedra();
        }
        [[nodiscard]] bool is_active( index_t t ) const
        {
            return mesh.is_polyhedron_active( t );
        }
        [[nodiscard]] bool vertices_exist( index_t t ) const
        {
            // The same index-only test as polygon_vertices_exist, done vertex by vertex over the
            // polyhedron.
            for( local_index_t v = 0; v < mesh.nb_polyhedron_vertices( t );
                 v++ )
            {
                if( mesh.polyhedron_vertex( { t, v } ) >= mesh.nb_vertices() )
                {
                    return false;
                }
            }
            return true;
        }
        [[nodiscard]] local_index_t nb_sides( index_t t ) const
        {
            return mesh.nb_polyhedron_facets( t );
        }
        [[nodiscard]] std::optional< index_t > adjacent(
            index_t t, local_index_t f ) const
        {
            return mesh.polyhedron_adjacent( { t, f } );
        }
        // Sorting drops the cyclic order, so two facets compare equal when they use the same set
        // of vertices. The three inline slots fit a triangle; larger facets spill to the heap.
        [[nodiscard]] SideVertices side( index_t t, local_index_t f ) const
        {
            const auto facet = mesh.polyhedron_facet_vertices( { t, f } );
            SideVertices vertices{ facet.begin(), facet.end() };
            std::ranges::sort( vertices );
            return vertices;
        }
    };

    /// Active elements use existing vertices; each adjacency of an active
    /// element leads to an existing active element that has the same side
    /// and is adjacent back across it.
    template < typename Mesh >
    void check_adjacencies(
        Problems& problems, const std::string& name, const Mesh& mesh )
    {
        using Access = Elements< Mesh >;
        // Wraps the mesh so that the loop below works the same way for polygons and for polyhedra.
        const Access elements{ mesh };
        // Builds labels such as "<component id>: polygon 12" for the messages below.
        const auto element = [&]( index_t e ) {
            return absl::StrCat( name, ": ", Access::ELEMENT, " ", e );
        };
        for( index_t t = 0; t < elements.nb(); t++ )
        {
            // Inactive elements are ignored entirely. They are only checked when another element
            // claims one as its neighbor.
            if( !elements.is_active( t ) )
            {
                continue;
            }
            // An element with a missing vertex is reported once here. Its sides are not examined,
            // and neighbors that point to it skip it further down.
            if( !elements.vertices_exist( t ) )
            {
                report( problems, element( t ), " uses a vertex past the ",
                    mesh.nb_vertices(), " vertices of the mesh" );
                continue;
            }
            for( local_index_t s = 0; s < elements.nb_sides( t ); s++ )
            {
                const auto adjacent = elements.adjacent( t, s );
                // No neighbor means the side is on the border, so there is nothing to cross-check.
                if( !adjacent )
                {
                    continue;
                }
                const auto q = *adjacent;
                const auto across = absl::StrCat( element( t ), " ",
                    Access::SIDE, " ", s, " is adjacent to " );
                // The neighbor index is at or past the element count; it is checked before any
                // lookup uses it.
                if( q >= elements.nb() )
                {
                    report( problems, across, Access::ELEMENT, " ", q,
                        ", past the ", elements.nb(), " of the mesh" );
                    continue;
                }
                if( !elements.is_active( q ) )
                {
                    report( problems, across, "inactive ", Access::ELEMENT, " ",
                        q );
                    continue;
                }
                // A neighbor with a missing vertex is reported on its own turn in this loop, so it
                // is skipped here without a second report.
                if( !elements.vertices_exist( q ) )
                {
                    continue;
                }
                const auto side = elements.side( t, s );
                std::optional< local_index_t > twin;
                // Searches the neighbor's sides for the same sorted vertex set. If several sides
                // match, the last one wins.
                for( local_index_t g = 0; g < elements.nb_sides( q ); g++ )
                {
                    if( elements.side( q, g ) == side )
                    {
                        twin = g;
                    }
                }
                // There are two faults to tell apart: the neighbor has no matching side at all, or
                // its matching side leads elsewhere. A border side, an empty optional, never
                // equals t, so a one-way adjacency is reported too.
                if( !twin )
                {
                    report( problems, across, Access::ELEMENT, " ", q,
                        ", which has no ", Access::SIDE, " on vertices ",
                        absl::StrJoin( side, "-" ) );
                }
                else if( elements.adjacent( q, *twin ) != t )
                {
                    report( problems, across, Access::ELEMENT, " ", q,
                        ", which is not adjacent back across that ",
                        Access::SIDE );
                }
            }
        }
    }

    // Runs the shared adjacency check on every surface of the model, with the surface's id as the
    // label.
    template < typename Model, index_t dimension >
    void check_polygon_adjacencies( const Context< Model, dimension >& context )
    {
        for( const auto& surface : context.model.surfaces() )
        {
            check_adjacencies( context.problems,
                surface.component_id().string(), surface.mesh() );
        }
    }

    // Blocks exist only in a BRep, so this takes a BRep context directly.
    void check_polyhedron_adjacencies( const Context< BRep, 3 >& context )
    {
        for( const auto& block : context.model.blocks() )
        {
            check_adjacencies(
                context.problems, block.component_id().string(), block.mesh() );
        }
    }

    /// Two triangles sharing an edge run along it in opposite directions,
    /// whether the mesh links them as adjacent or not: a directed edge is
    /// used by one polygon at most.
    template < typename Model, index_t dimension >
    void check_polygon_orientations(
        const Context< Model, dimension >& context )
    {
        for( const auto& surface : context.model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            // Keyed by the directed edge (a, b), and maps to the first polygon that walked it.
            // Consistently oriented neighbors use (a, b) and (b, a), which are different keys.
            absl::flat_hash_map< std::pair< index_t, index_t >, index_t > first;
            visit_sound_polygons( mesh, [&]( index_t p ) {
                for( local_index_t e = 0; e < mesh.nb_polygon_edges( p ); e++ )
                {
                    const PolygonEdge edge{ p, e };
                    const auto a = mesh.polygon_edge_vertex( edge, 0 );
                    const auto b = mesh.polygon_edge_vertex( edge, 1 );
                    // A second polygon walking the same direction fails to insert and is reported.
                    // For example, polygons 3 (1, 2, 5) and 8 (1, 2, 6) both walk 1→2. A third
                    // such polygon is reported against the first, because emplace keeps the stored
                    // value. A polygon that repeats its own directed edge is not reported.
                    const auto [found, inserted] =
                        first.emplace( std::pair{ a, b }, p );
                    if( !inserted && found->second != p )
                    {
                        report( context.problems,
                            surface.component_id().string(), ": polygons ",
                            found->second, " and ", p,
                            " run along their shared edge (vertices ", a, "-",
                            b, ") in the same direction" );
                    }
                }
            } );
        }
    }

    // A 3D triangle counts as degenerate when triangle_normal gives no normal.
    bool is_degenerate( const Triangle3D& triangle )
    {
        return !triangle_normal( triangle ).has_value();
    }

    // A 2D triangle counts as degenerate when its area sign is zero, that is, when its three
    // points are collinear.
    bool is_degenerate( const Triangle2D& triangle )
    {
        return triangle_area_sign( triangle ) == Side::zero;
    }

    // The dimension picks the overload above. Only sound polygons with exactly three vertices are
    // tested.
    template < typename Model, index_t dimension >
    void check_degenerate_triangles(
        const Context< Model, dimension >& context )
    {
        for( const auto& surface : context.model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            visit_sound_polygons( mesh, [&]( index_t p ) {
                const auto vertices = mesh.polygon_vertices( p );
                // Polygons that are not triangles are not tested for degeneracy.
                if( vertices.size() != 3 )
                {
                    return;
                }
                if( is_degenerate( Triangle< dimension >{
                        mesh.point( vertices[0] ), mesh.point( vertices[1] ),
                        mesh.point( vertices[2] ) } ) )
                {
                    report( context.problems, surface.component_id().string(),
                        ": triangle ", p, " (vertices ", vertices[0], ", ",
                        vertices[1], ", ", vertices[2], ") is degenerate" );
                }
            } );
        }
    }

    // Lines have no adjacency check, so this is where their active edges are checked for vertices
    // past the mesh.
    template < typename Model, index_t dimension >
    void check_line_edges( const Context< Model, dimension >& context )
    {
        for( const auto& line : context.model.lines() )
        {
            const auto& mesh = line.mesh();
            for( index_t e = 0; e < mesh.nb_edges(); e++ )
            {
                if( !mesh.is_edge_active( e ) )
                {
                    continue;
                }
                for( const auto vertex : mesh.edge_vertices( e ) )
                {
                    if( vertex >= mesh.nb_vertices() )
                    {
                        // NO_ID is printed by name rather than as its raw number, to keep the
                        // message readable.
                        report( context.problems, line.component_id().string(),
                            ": edge ", e, " uses vertex ",
                            vertex == NO_ID ? std::string{ "NO_ID" }
                                            : absl::StrCat( vertex ),
                            ", past the ", mesh.nb_vertices(),
                            " vertices of the mesh" );
                    }
                }
            }
        }
    }

    // -----------------------------------------------------------------
    // Conformity through unique vertices

    /// The edges of the active polygons of a surface, as pairs of unique
    /// vertices; edges with an untied end are left out and counted.
    struct SurfaceEdges
    {
        // Stored as sorted pairs of unique vertices in a set, so an edge shared by two polygons
        // appears once.
        UniqueEdges edges;
        // Counts polygon sides, not distinct edges, so one untied edge shared by two polygons
        // counts twice.
        index_t nb_untied{ 0 };
    };

    // Maps every side of every sound polygon to a pair of unique vertices. This puts edges of
    // different components in the same terms, since each component numbers its own vertices.
    template < typename Model, index_t dimension >
    SurfaceEdges surface_edges( const Context< Model, dimension >& context,
        const Surface< dimension >& surface )
    {
        SurfaceEdges result;
        const auto& mesh = surface.mesh();
        visit_sound_polygons( mesh, [&]( index_t p ) {
            for( local_index_t e = 0; e < mesh.nb_polygon_edges( p ); e++ )
            {
                const PolygonEdge edge{ p, e };
                const auto u0 = context.unique_vertex(
                    surface, mesh.polygon_edge_vertex( edge, 0 ) );
                const auto u1 = context.unique_vertex(
                    surface, mesh.polygon_edge_vertex( edge, 1 ) );
                if( u0 == NO_ID || u1 == NO_ID )
                {
                    result.nb_untied++;
                    continue;
                }
                result.edges.insert( unique_edge( u0, u1 ) );
            }
        } );
        return result;
    }

    // Every active edge of a line must also be an edge of each surface the line is incident to and
    // of each surface it is embedded in. The comparison is made through unique vertices, so the
    // edge must be shared, not just close by.
    template < typename Model, index_t dimension >
    void check_lines_in_surfaces( const Context< Model, dimension >& context )
    {
        // Each surface's edge set is computed at most once, however many lines refer to that
        // surface.
        absl::flat_hash_map< uuid, SurfaceEdges > cache;
        const auto edges_of =
            [&]( const Surface< dimension >& surface ) -> const UniqueEdges& {
            auto found = cache.find( surface.id() );
            if( found == cache.end() )
            {
                found = cache
                            .emplace( surface.id(),
                                surface_edges( context, surface ) )
                            .first;
            }
            return found->second.edges;
        };
        for( const auto& line : context.model.lines() )
        {
            const auto& mesh = line.mesh();
            const auto name = line.component_id().string();
            // Incident and embedding surfaces are gathered into one list, so a surface found in
            // both is checked, and reported, twice.
            std::vector< const Surface< dimension >* > surfaces;
            for( const auto& surface : context.model.incidences( line ) )
            {
                surfaces.push_back( &surface );
            }
            for( const auto& surface :
                context.model.embedding_surfaces( line ) )
            {
                surfaces.push_back( &surface );
            }
            for( index_t e = 0; e < mesh.nb_edges(); e++ )
            {
                if( !mesh.is_edge_active( e ) )
                {
                    continue;
                }
                const auto ends = mesh.edge_vertices( e );
                const auto u0 = context.unique_vertex( line, ends[0] );
                const auto u1 = context.unique_vertex( line, ends[1] );
                // An edge with an untied end cannot be matched to any surface. It is only a
                // problem when some surface is supposed to hold the line.
                if( u0 == NO_ID || u1 == NO_ID )
                {
                    if( !surfaces.empty() )
                    {
                        report( context.problems, name, ": edge ", e,
                            " has an end tied to no unique vertex, so no "
                            "surface can hold it" );
                    }
                    continue;
                }
                // The edge must be present in each surface, not just in one of them.
                for( const auto* surface : surfaces )
                {
                    if( !edges_of( *surface )
                             .contains( unique_edge( u0, u1 ) ) )
                    {
                        report( context.problems, name, ": edge ", e,
                            " (unique vertices ", u0, "-", u1,
                            ") is not an edge of ",
                            surface->component_id().string() );
                    }
                }
            }
        }
    }

    // Every edge of a block's boundary surfaces must join two unique vertices that some active
    // polyhedron of the block also uses.
    void check_blocks_on_surfaces( const Context< BRep, 3 >& context )
    {
        for( const auto& block : context.model.blocks() )
        {
            const auto& mesh = block.mesh();
            UniqueEdges block_edges;
            for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
            {
                if( !mesh.is_polyhedron_active( t ) )
                {
                    continue;
                }
                const auto nb = mesh.nb_polyhedron_vertices( t );
                // Every vertex pair of the polyhedron is collected, not only its edges. A
                // tetrahedron gives its 6 edges, but a hexahedron gives 28 pairs including
                // diagonals, so the test passes whenever both ends belong to one polyhedron.
                for( local_index_t v0 = 0; v0 < nb; v0++ )
                {
                    for( local_index_t v1 = v0 + 1; v1 < nb; v1++ )
                    {
                        const auto u0 = context.unique_vertex(
                            block, mesh.polyhedron_vertex( { t, v0 } ) );
                        const auto u1 = context.unique_vertex(
                            block, mesh.polyhedron_vertex( { t, v1 } ) );
                        if( u0 != NO_ID && u1 != NO_ID )
                        {
                            block_edges.insert( unique_edge( u0, u1 ) );
                        }
                    }
                }
            }
            // A block with no tied pairs is treated as unmeshed and skipped.
            if( block_edges.empty() )
            {
                continue;
            }
            for( const auto& surface : context.model.boundaries( block ) )
            {
                // Recomputed for each block, with no cache. A surface bounding two blocks is
                // mapped once per block.
                const auto edges = surface_edges( context, surface );
                // Untied polygon edges are counted and reported, since they cannot be compared
                // with the block.
                if( edges.nb_untied > 0 )
                {
                    report( context.problems, surface.component_id().string(),
                        ", on the boundary of ", block.component_id().string(),
                        ", has ", edges.nb_untied,
                        " polygon edges with an end tied to no unique vertex" );
                }
                for( const auto& edge : edges.edges )
                {
                    if( !block_edges.contains( edge ) )
                    {
                        report( context.problems,
                            surface.component_id().string(),
                            " has an edge between unique vertices ", edge.first,
                            " and ", edge.second, " that no polyhedron of ",
                            block.component_id().string(), " has" );
                    }
                }
            }
        }
    }

    // -----------------------------------------------------------------
    // Borders and closure

    /// Two mesh vertices, the lower first.
    using VertexPair = std::pair< index_t, index_t >;

    // Sorts two mesh vertices so that an edge has the same key from either polygon beside it.
    VertexPair vertex_pair( index_t v0, index_t v1 )
    {
        return v0 < v1 ? VertexPair{ v0, v1 } : VertexPair{ v1, v0 };
    }

    /// How many active polygons use each edge, in a stable order.
    template < index_t dimension >
    std::map< VertexPair, index_t > polygon_edge_uses(
        const SurfaceMesh< dimension >& mesh )
    {
        // A std::map is used so that callers iterate edges in a stable order, which keeps reports
        // stable. Two triangles sharing edge 2-5 give a count of 2 for {2, 5}; an edge on the
        // border gives 1.
        std::map< VertexPair, index_t > uses;
        visit_sound_polygons( mesh, [&]( index_t p ) {
            for( local_index_t e = 0; e < mesh.nb_polygon_edges( p ); e++ )
            {
                const PolygonEdge edge{ p, e };
                uses[vertex_pair( mesh.polygon_edge_vertex( edge, 0 ),
                    mesh.polygon_edge_vertex( edge, 1 ) )]++;
            }
        } );
        return uses;
    }

    /// The active edges of the line whose ends are both tied, by edge.
    template < typename Model, index_t dimension >
    std::vector< std::pair< index_t, UniqueEdge > > tied_line_edges(
        const Context< Model, dimension >& context,
        const Line< dimension >& line )
    {
        // Each entry keeps the line's edge index for messages, paired with its ends mapped to
        // unique vertices. Edges with an untied end are dropped.
        std::vector< std::pair< index_t, UniqueEdge > > edges;
        const auto& mesh = line.mesh();
        for( index_t e = 0; e < mesh.nb_edges(); e++ )
        {
            if( !mesh.is_edge_active( e ) )
            {
                continue;
            }
            const auto ends = mesh.edge_vertices( e );
            const auto u0 = context.unique_vertex( line, ends[0] );
            const auto u1 = context.unique_vertex( line, ends[1] );
            if( u0 != NO_ID && u1 != NO_ID )
            {
                edges.emplace_back( e, unique_edge( u0, u1 ) );
            }
        }
        return edges;
    }

    /// The border of a surface (edges used by one of its polygons) is made
    /// of the edges of its boundary lines, and only of them: a lost
    /// triangle opens three border edges inside the surface, an internal
    /// line must have polygons on both sides.
    template < typename Model, index_t dimension >
    void check_surface_borders( const Context< Model, dimension >& context )
    {
        // Border edges are the sorted mesh-vertex pairs used exactly once. An edge used three
        // times is not border. For example, removing one triangle from the middle of a mesh turns
        // its three edges into border edges that no boundary line covers, which gives three
        // reports.
        for( const auto& surface : context.model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            const auto name = surface.component_id().string();
            // An ordered set, so the border loop below reports in a stable order.
            std::set< UniqueEdge > border;
            for( const auto& [edge, uses] : polygon_edge_uses( mesh ) )
            {
                if( uses != 1 )
                {
                    continue;
                }
                const auto u0 = context.unique_vertex( surface, edge.first );
                const auto u1 = context.unique_vertex( surface, edge.second );
                if( u0 == NO_ID || u1 == NO_ID )
                {
                    report( context.problems, name, ": border edge (vertices ",
                        edge.first, "-", edge.second,
                        ") has an end tied to no unique vertex, so no "
                        "boundary line can hold it" );
                    continue;
                }
                border.insert( unique_edge( u0, u1 ) );
            }
            // The union of the tied edges of all boundary lines, compared against the border
            // below.
            UniqueEdges line_edges;
            for( const auto& line : context.model.boundaries( surface ) )
            {
                for( const auto& [e, edge] : tied_line_edges( context, line ) )
                {
                    line_edges.insert( edge );
                    // Each edge of each boundary line must lie on the border.
                    if( !border.contains( edge ) )
                    {
                        report( context.problems, line.component_id().string(),
                            ": edge ", e, " (unique vertices ", edge.first, "-",
                            edge.second, ") is not a border edge of ", name );
                    }
                }
            }
            // Each border edge must be covered by some boundary line.
            for( const auto& edge : border )
            {
                if( !line_edges.contains( edge ) )
                {
                    report( context.problems, name,
                        ": border edge between unique vertices ", edge.first,
                        " and ", edge.second,
                        " is not an edge of any of its boundary lines" );
                }
            }
            // An internal line must have polygons on both sides, so none of its edges may be a
            // border edge.
            for( const auto& line : context.model.internal_lines( surface ) )
            {
                for( const auto& [e, edge] : tied_line_edges( context, line ) )
                {
                    if( border.contains( edge ) )
                    {
                        report( context.problems, line.component_id().string(),
                            ": edge ", e, " (unique vertices ", edge.first, "-",
                            edge.second, ") lies inside ", name,
                            " but is a border edge of it" );
                    }
                }
            }
        }
    }

    /// A vertex of a block's boundary as the closure check counts it: its
    /// unique vertex {0, u}, or {k + 1, v} for vertex v of the block's k-th
    /// boundary surface when it is tied to nothing.
    using BoundaryVertex = std::pair< index_t, index_t >;

    /// The boundary surfaces of a block close it: each edge is used by an
    /// even number of their polygons, whether the block is meshed or not.
    void check_blocks_closed( const Context< BRep, 3 >& context )
    {
        // Counts, for each block, how many polygons of all its boundary surfaces use each edge. A
        // surface bounding a closed volume uses every edge an even number of times.
        for( const auto& block : context.model.blocks() )
        {
            // Keys are ordered pairs of boundary vertices. A std::map keeps reports in a stable
            // order.
            std::map< std::pair< BoundaryVertex, BoundaryVertex >, index_t >
                uses;
            std::vector< std::string > names;
            for( const auto& surface : context.model.boundaries( block ) )
            {
                names.push_back( surface.component_id().string() );
                // A tied vertex is keyed by its unique vertex, so the same point on two surfaces
                // gives the same key. An untied vertex is keyed by its surface, whose position is
                // names.size() right after the push above, so it never matches a vertex of another
                // surface.
                const auto key = [&]( index_t v ) {
                    const auto u = context.unique_vertex( surface, v );
                    return u != NO_ID
                               ? BoundaryVertex{ 0, u }
                               : BoundaryVertex{
                                     static_cast< index_t >( names.size() ), v
                                 };
                };
                for( const auto& [edge, nb] :
                    polygon_edge_uses( surface.mesh() ) )
                {
                    auto k0 = key( edge.first );
                    auto k1 = key( edge.second );
                    // Mapping through unique vertices can reverse the order of the pair, so the
                    // two ends are sorted again.
                    if( k1 < k0 )
                    {
                        std::swap( k0, k1 );
                    }
                    // Counts from different surfaces add up. On a cube made of 6 surfaces, an edge
                    // along a cube edge gets 1 from each of its two surfaces, for a total of 2. A
                    // missing triangle leaves each of its three edges at 1.
                    uses[{ k0, k1 }] += nb;
                }
            }
            // A first value of 0 marks a unique vertex. A first value of k + 1 names the k-th
            // boundary surface through names[k].
            const auto vertex_text = [&]( const BoundaryVertex& vertex ) {
                return vertex.first == 0
                           ? absl::StrCat( "unique vertex ", vertex.second )
                           : absl::StrCat( names[vertex.first - 1], " vertex ",
                               vertex.second );
            };
            for( const auto& [edge, nb] : uses )
            {
                // An odd count means some polygon edge is not matched on the other side.
                if( nb % 2 != 0 )
                {
                    report( context.problems, block.component_id().string(),
                        " is not closed: the edge between ",
                        vertex_text( edge.first ), " and ",
                        vertex_text( edge.second ), " is used by ", nb,
                        " of its boundary surface polygons, an odd number" );
                }
            }
        }
    }

    using UniqueFacet = std::array< index_t, 3 >;

    /// In a meshed block, every triangle of its boundary surfaces is a facet
    /// of one of its polyhedra.
    void check_block_facets( const Context< BRep, 3 >& context )
    {
        // Every sound triangle of a block's boundary surfaces must appear, by its unique vertices,
        // as a triangular facet of an active polyhedron of the block.
        for( const auto& block : context.model.blocks() )
        {
            const auto& mesh = block.mesh();
            absl::flat_hash_set< UniqueFacet > facets;
            for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
            {
                if( !mesh.is_polyhedron_active( t ) )
                {
                    continue;
                }
                for( local_index_t f = 0; f < mesh.nb_polyhedron_facets( t );
                     f++ )
                {
                    const auto vertices =
                        mesh.polyhedron_facet_vertices( { t, f } );
                    // Only triangular facets are collected. A block whose facets are all larger is
                    // skipped below, just like an unmeshed block.
                    if( vertices.size() != 3 )
                    {
                        continue;
                    }
                    UniqueFacet facet{};
                    for( local_index_t v = 0; v < 3; v++ )
                    {
                        // Untied block vertices enter the facet as NO_ID. Surface triangles with
                        // an untied vertex are dropped below, so such facets never take part in a
                        // comparison.
                        facet[v] = context.unique_vertex( block, vertices[v] );
                    }
                    // Sorting makes the comparison ignore orientation and starting vertex, since a
                    // block facet and its surface triangle may be walked in opposite directions.
                    std::ranges::sort( facet );
                    facets.insert( facet );
                }
            }
            // No triangular facet means the block has no usable mesh, so there is nothing to
            // compare.
            if( facets.empty() )
            {
                continue;
            }
            for( const auto& surface : context.model.boundaries( block ) )
            {
                const auto& surface_mesh = surface.mesh();
                visit_sound_polygons( surface_mesh, [&]( index_t p ) {
                    const auto vertices = surface_mesh.polygon_vertices( p );
                    if( vertices.size() != 3 )
                    {
                        return;
                    }
                    UniqueFacet facet{};
                    for( local_index_t v = 0; v < 3; v++ )
                    {
                        facet[v] =
                            context.unique_vertex( surface, vertices[v] );
                        // A triangle with an untied vertex cannot be matched with the block, so it
                        // is skipped here.
                        if( facet[v] == NO_ID )
                        {
                            return;
                        }
                    }
                    std::ranges::sort( facet );
                    if( !facets.contains( facet ) )
                    {
                        report( context.problems,
                            surface.component_id().string(), ": triangle ", p,
                            " (unique vertices ", facet[0], ", ", facet[1],
                            ", ", facet[2],
                            ") is not a facet of any polyhedron of ",
                            block.component_id().string() );
                    }
                } );
            }
        }
    }

    // Checks run in this order and the list keeps it, so the order of reports is fixed. Border and
    // closure checks are added only when the scope is whole. Block checks are compiled only for a
    // BRep.
    template < typename Model, index_t dimension >
    Problems validate( const Model& model, test::ModelScope scope )
    {
        const auto whole = scope == test::ModelScope::whole;
        Problems problems;
        // The context must be built before any check, since every check reads the component views
        // and the tolerance it gathers.
        const Context< Model, dimension > context{ model, problems };
        check_ties_from_vertices( context );
        check_ties_from_unique_vertices( context );
        check_tie_positions( context );
        check_corners( context );
        check_polygon_adjacencies( context );
        check_polygon_orientations( context );
        check_degenerate_triangles( context );
        check_line_edges( context );
        check_lines_in_surfaces( context );
        if( whole )
        {
            check_surface_borders( context );
        }
        // The block checks take a Context for BRep in 3D. if constexpr keeps them out of the
        // Section instantiation, where they would not compile.
        if constexpr( std::is_same_v< Model, BRep > )
        {
            check_polyhedron_adjacencies( context );
            check_blocks_on_surfaces( context );
            if( whole )
            {
                check_blocks_closed( context );
            }
            check_block_facets( context );
        }
        return problems;
    }

    // For each pair of twin lines, the active length of the output line must be at least min_ratio
    // times the active length of its background line.
    template < typename Model >
    Problems line_length_problems( const Model& background, const Model& output,
        const test::LineTwins& twins, double min_ratio )
    {
        Problems problems;
        for( const auto& [background_id, output_id] : twins )
        {
            const auto& line = background.line( background_id );
            const auto& twin = output.line( output_id );
            const auto expected = test::active_length( line.mesh() );
            const auto length = test::active_length( twin.mesh() );
            // Written as a negation so that a NaN length fails too. With min_ratio 0.9 and an
            // expected length of 10, a length of 9 passes and 8.9 is reported.
            if( !( length >= min_ratio * expected ) )
            {
                report( problems, twin.component_id().string(), " is ", length,
                    " long, less than ", min_ratio, " times the ", expected,
                    " of its background ", line.component_id().string() );
            }
        }
        return problems;
    }

    // The longest side of any sound polygon, or 0 when the mesh has none.
    template < index_t dimension >
    double largest_edge( const SurfaceMesh< dimension >& mesh )
    {
        double largest{ 0 };
        visit_sound_polygons( mesh, [&]( index_t p ) {
            for( local_index_t e = 0; e < mesh.nb_polygon_edges( p ); e++ )
            {
                largest = std::max( largest, mesh.edge_length( { p, e } ) );
            }
        } );
        return largest;
    }

    // Sums the lengths of the edges used by exactly one sound polygon, that is, the border length
    // of the mesh.
    template < index_t dimension >
    double border_length( const SurfaceMesh< dimension >& mesh )
    {
        double length{ 0 };
        for( const auto& [edge, uses] : polygon_edge_uses( mesh ) )
        {
            if( uses == 1 )
            {
                length += point_point_distance(
                    mesh.point( edge.first ), mesh.point( edge.second ) );
            }
        }
        return length;
    }

    // Pairs each background surface with the surface it maps to in the output. The surface type is
    // deduced from the model's own range, so one template serves both model kinds.
    template < typename Model >
    test::SurfaceTwins twins_of(
        const Model& background, const ModelMapping& mapping )
    {
        using SurfaceType =
            std::remove_cvref_t< decltype( *background.surfaces().begin() ) >;
        // The mapping is first narrowed to the surface component type, then each background id is
        // translated through in2out.
        const auto& surfaces =
            mapping.at( SurfaceType::component_type_static() );
        test::SurfaceTwins twins;
        for( const auto& surface : background.surfaces() )
        {
            twins.emplace_back( surface.id(), surfaces.in2out( surface.id() ) );
        }
        return twins;
    }

    template < typename Model >
    Problems surface_area_problems( const Model& background,
        const Model& output, const test::SurfaceTwins& twins, double curvature,
        std::optional< double > max_edge )
    {
        // Chords of length h on a curve or a surface of curvature k sag by
        // h^2 k / 8: the border loses or gains at most that much times its
        // length, and a triangle inscribed in a sphere of radius 1/k keeps
        // at least 1 - (h k)^2 of the area it stands for when its
        // circumradius is at most h. A relative 1e-6 absorbs rounding.
        Problems problems;
        for( const auto& [background_id, output_id] : twins )
        {
            const auto& surface = background.surface( background_id );
            const auto& twin = output.surface( output_id );
            const auto expected = test::active_area( surface.mesh() );
            const auto area = test::active_area( twin.mesh() );
            // The largest output edge stands for the chord length h. It is capped by max_edge when
            // one is given.
            const auto edge = std::min( largest_edge( twin.mesh() ),
                max_edge.value_or( std::numeric_limits< double >::max() ) );
            // For example, with an expected area of 10, h = 0.1, k = 1 and a border length of 12,
            // the bound is 10·0.01 + 12·0.01/8 + 1e-5 = 0.11501. With curvature 0, only the
            // relative 1e-6 term remains. The min caps the first term at the whole expected area.
            const auto bound =
                expected * std::min( 1., edge * edge * curvature * curvature )
                + border_length( surface.mesh() ) * edge * edge * curvature / 8
                + 1e-6 * expected;
            // Negated so that a NaN area, or a NaN bound, is reported rather than passed.
            if( !( std::abs( area - expected ) <= bound ) )
            {
                report( problems, twin.component_id().string(), " has area ",
                    area, ", off by more than ", bound, " from the ", expected,
                    " of its background ", surface.component_id().string(),
                    " (curvature ", curvature, ", largest edge ", edge, ")" );
            }
        }
        return problems;
    }
} // namespace

namespace morvel::test
{
    std::vector< std::string > validate_model(
        const BRep& model, ModelScope scope )
    {
        // A BRep is validated in 3D, so the block checks apply.
        return validate< BRep, 3 >( model, scope );
    }

    std::vector< std::string > validate_model(
        const Section& model, ModelScope scope )
    {
        // A Section is validated in 2D. It has no blocks, so only the checks shared with a BRep
        // run.
        return validate< Section, 2 >( model, scope );
    }

    std::vector< std::string > validate_line_lengths( const BRep& background,
        const BRep& output, const LineTwins& twins, double min_ratio )
    {
        // The shared template does the work for both model kinds. This overload only fixes the
        // type to BRep.
        return line_length_problems( background, output, twins, min_ratio );
    }

    std::vector< std::string > validate_line_lengths( const Section& background,
        const Section& output, const LineTwins& twins, double min_ratio )
    {
        // The same comparison for Sections. Twins pair a background line id with an output line
        // id.
        return line_length_problems( background, output, twins, min_ratio );
    }

    SurfaceTwins surface_twins(
        const BRep& background, const ModelMapping& mapping )
    {
        // Pairs surfaces of a BRep through the mapping, in the background model's surface order.
        return twins_of( background, mapping );
    }

    SurfaceTwins surface_twins(
        const Section& background, const ModelMapping& mapping )
    {
        // Pairs surfaces of a Section through the mapping, in the background model's surface
        // order.
        return twins_of( background, mapping );
    }

    std::vector< std::string > validate_surface_areas( const BRep& background,
        const BRep& output, const SurfaceTwins& twins, double curvature,
        std::optional< double > max_edge )
    {
        // Forwards to the shared area check. Curvature and the optional edge cap set the allowed
        // deviation.
        return surface_area_problems(
            background, output, twins, curvature, max_edge );
    }

    std::vector< std::string > validate_surface_areas(
        const Section& background, const Section& output,
        const SurfaceTwins& twins, double curvature,
        std::optional< double > max_edge )
    {
        // Forwards to the same area check for Sections, where surfaces are 2D meshes.
        return surface_area_problems(
            background, output, twins, curvature, max_edge );
    }

} // namespace morvel::test
