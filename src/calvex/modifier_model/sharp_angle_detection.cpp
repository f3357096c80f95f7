#include <calvex/modifier_model/sharp_angle_detection.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <utility>

#include <absl/algorithm/container.h>
#include <absl/container/inlined_vector.h>

#include <calvex/modifier_model/internal/model_queries.hpp>
#include <calvex/modifier_surface/surface_edits.hpp>
#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/triangles_meeting.hpp>
#include <lumbra/geometry/vector.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::detail;

    using Ties = std::shared_ptr< const VariableAttribute< index_t > >;

    // Angles in [0, 180] degrees are compared through their cosines: the
    // smaller the angle, the larger its cosine.
    double cosine_of_degrees( double degrees )
    {
        return std::cos( degrees * std::numbers::pi / 180. );
    }

    const double MIN_WEDGE_COSINE = cosine_of_degrees( MIN_WEDGE_DEGREES );
    const double MIN_DIHEDRAL_COSINE =
        cosine_of_degrees( MIN_DIHEDRAL_DEGREES );
    const double MAX_DIHEDRAL_COSINE =
        cosine_of_degrees( MAX_DIHEDRAL_DEGREES );

    /// The cosine of the angle between the half-planes bounded by the line
    /// through `from` and `to` that hold `apex0` and `apex1`; nothing when
    /// an apex lies on that line.
    std::optional< double > half_plane_cosine( const Point3D& from,
        const Point3D& to, const Point3D& apex0, const Point3D& apex1 )
    {
        const Vector3D edge{ from, to };
        const auto normal0 = edge.cross( Vector3D{ from, apex0 } );
        const auto normal1 = edge.cross( Vector3D{ from, apex1 } );
        const auto lengths = normal0.length() * normal1.length();
        if( !( lengths > 0. ) )
        {
            return std::nullopt;
        }
        return std::clamp( normal0.dot( normal1 ) / lengths, -1., 1. );
    }

    using Uniques = absl::InlinedVector< index_t, 2 >;

    /// The unique vertices an edit sends to its point: one for a move, the
    /// two ends for a collapse, after which `second` stands where `first`
    /// does; none for a swap.
    struct Edit : MovedUniqueVertices
    {
        /// The unique vertex that stands for `unique` after the edit.
        [[nodiscard]] index_t after( index_t unique ) const
        {
            return unique == second ? first : unique;
        }

        /// The unique vertices of which `unique` stands for one after the
        /// edit.
        [[nodiscard]] Uniques before( index_t unique ) const
        {
            if( unique == first && second != first )
            {
                return { first, second };
            }
            return { unique };
        }

        /// The moved unique vertices, each once.
        [[nodiscard]] Uniques ends() const
        {
            Uniques result;
            for( const auto unique : { first, second } )
            {
                if( unique != NO_ID
                    && !absl::c_linear_search( result, unique ) )
                {
                    result.push_back( unique );
                }
            }
            return result;
        }

        Point3D point;
    };

    /// Whether an element holding these vertices moves, and whether the
    /// edit removes it (it holds both ends of a collapse).
    struct Hits
    {
        template < std::size_t size >
        Hits( const Edit& edit, const Ties& ties,
            const std::array< index_t, size >& vertices )
        {
            for( std::size_t v = 0; v < size; v++ )
            {
                uniques[v] = ties->value( vertices[v] );
                moved[v] = held.add( edit, uniques[v] );
            }
        }

        [[nodiscard]] bool removed() const
        {
            return held.holds_both();
        }

        std::array< index_t, 4 > uniques{};
        std::array< bool, 4 > moved{};
        HeldEnds held;
    };

    /// A surface triangle after the edit: its unique vertices (as they
    /// stand after it) and points.
    struct Facet
    {
        [[nodiscard]] TiedTriangle tied() const
        {
            return { Triangle3D{ points[0], points[1], points[2] }, uniques };
        }

        [[nodiscard]] BoundingBox3D box() const
        {
            BoundingBox3D result;
            for( const auto& point : points )
            {
                result.add_point( point );
            }
            return result;
        }

        const Surface3D* surface{ nullptr };
        /// NO_ID for a triangle the edit creates.
        index_t polygon{ NO_ID };
        std::array< index_t, 3 > uniques{};
        std::array< Point3D, 3 > points;
    };

    /// The triangle after the edit; nothing when the edit removes it.
    std::optional< Facet > facet_after( const Surface3D& surface,
        const Ties& ties, index_t polygon, const Edit& edit )
    {
        const auto& mesh = triangulated( surface );
        const auto vertices = mesh.triangle_vertices( polygon );
        const Hits hits{ edit, ties, vertices };
        if( hits.removed() )
        {
            return std::nullopt;
        }
        Facet facet{ &surface, polygon, {}, {} };
        for( local_index_t v = 0; v < 3; v++ )
        {
            facet.uniques[v] = edit.after( hits.uniques[v] );
            facet.points[v] =
                hits.moved[v] ? edit.point : mesh.point( vertices[v] );
        }
        return facet;
    }

    using Polygons = absl::InlinedVector< index_t, 4 >;

    /// The triangles of the surface on an edge from a vertex tied to one of
    /// `from` to a vertex tied to one of `to`, or back, each once.
    Polygons triangles_at( const BRep& model, const Surface3D& surface,
        std::span< const index_t > from, std::span< const index_t > to )
    {
        const auto& mesh = triangulated( surface );
        absl::InlinedVector< index_t, 8 > to_vertices;
        for( const auto unique1 : to )
        {
            for( const auto vertex1 :
                model.component_mesh_vertices( unique1, surface.id() ) )
            {
                to_vertices.push_back( vertex1 );
            }
        }
        Polygons result;
        for( const auto unique0 : from )
        {
            for( const auto vertex0 :
                model.component_mesh_vertices( unique0, surface.id() ) )
            {
                for( const auto vertex1 : to_vertices )
                {
                    for( const auto& [start, end] :
                        { std::pair{ vertex0, vertex1 },
                            std::pair{ vertex1, vertex0 } } )
                    {
                        const auto edge =
                            mesh.polygon_edge_from_vertices( start, end );
                        if( edge
                            && !absl::c_linear_search( result, edge->polygon ) )
                        {
                            result.push_back( edge->polygon );
                        }
                    }
                }
            }
        }
        return result;
    }

    /// The local index of the triangle corner that is neither `unique0` nor
    /// `unique1`; nothing when there is none.
    std::optional< local_index_t > apex_of(
        const std::array< index_t, 3 >& uniques, index_t unique0,
        index_t unique1 )
    {
        for( local_index_t v = 0; v < 3; v++ )
        {
            if( uniques[v] != unique0 && uniques[v] != unique1 )
            {
                return v;
            }
        }
        return std::nullopt;
    }

    /// The local index of the triangle corner at `unique`; nothing when
    /// there is none.
    std::optional< local_index_t > corner_of(
        const std::array< index_t, 3 >& uniques, index_t unique )
    {
        for( local_index_t v = 0; v < 3; v++ )
        {
            if( uniques[v] == unique )
            {
                return v;
            }
        }
        return std::nullopt;
    }

    /// The largest cosine of the wedges between the two surfaces at the
    /// edges from one of `from` to one of `to`, before the edit; nothing
    /// when the surfaces meet at none of them.
    std::optional< double > largest_wedge_cosine_before( const BRep& model,
        const Surface3D& surface, const Surface3D& other,
        const Ties& other_ties, std::span< const index_t > from,
        std::span< const index_t > to )
    {
        const Edit unchanged{};
        const auto ties = vertex_ties( triangulated( surface ) );
        std::optional< double > largest;
        for( const auto unique0 : from )
        {
            for( const auto unique1 : to )
            {
                const std::array< index_t, 1 > start{ unique0 };
                const std::array< index_t, 1 > end{ unique1 };
                const auto polygons =
                    triangles_at( model, surface, start, end );
                if( polygons.empty() )
                {
                    continue;
                }
                const auto others = triangles_at( model, other, start, end );
                for( const auto polygon : polygons )
                {
                    const auto facet =
                        *facet_after( surface, ties, polygon, unchanged );
                    const auto apex =
                        apex_of( facet.uniques, unique0, unique1 );
                    const auto origin = corner_of( facet.uniques, unique0 );
                    const auto edge_end = corner_of( facet.uniques, unique1 );
                    if( !apex || !origin || !edge_end )
                    {
                        continue;
                    }
                    for( const auto across : others )
                    {
                        const auto other_facet = *facet_after(
                            other, other_ties, across, unchanged );
                        const auto other_apex =
                            apex_of( other_facet.uniques, unique0, unique1 );
                        if( !other_apex )
                        {
                            continue;
                        }
                        const auto cosine =
                            half_plane_cosine( facet.points[*origin],
                                facet.points[*edge_end], facet.points[*apex],
                                other_facet.points[*other_apex] );
                        if( cosine && ( !largest || *cosine > *largest ) )
                        {
                            largest = cosine;
                        }
                    }
                }
            }
        }
        return largest;
    }

    bool is_on_line( const BRep& model, std::span< const index_t > uniques )
    {
        return absl::c_any_of( uniques, [&model]( index_t unique ) {
            return model.has_component_mesh_vertices( unique, line_type() );
        } );
    }

    /// The surfaces holding one of the unique vertices, each once.
    absl::InlinedVector< const Surface3D*, 4 > surfaces_at(
        const BRep& model, std::span< const index_t > uniques )
    {
        absl::InlinedVector< const Surface3D*, 4 > result;
        for( const auto unique : uniques )
        {
            for( const auto& vertex :
                model.component_mesh_vertices( unique, surface_type() ) )
            {
                const auto* surface =
                    &model.surface( vertex.component_id.id() );
                if( !absl::c_linear_search( result, surface ) )
                {
                    result.push_back( surface );
                }
            }
        }
        return result;
    }

    /// Whether the facet meets a triangle of another surface across its
    /// edge k at a wedge sharper than MIN_WEDGE_DEGREES and than before the
    /// edit.
    bool sharpens_wedge_at( const BRep& model, const Edit& edit,
        const Facet& facet, local_index_t k )
    {
        const auto start = facet.uniques[k];
        const auto end = facet.uniques[( k + 1 ) % 3];
        if( start == NO_ID || end == NO_ID || start == end )
        {
            return false;
        }
        const auto from = edit.before( start );
        const auto to = edit.before( end );
        if( !is_on_line( model, from ) || !is_on_line( model, to ) )
        {
            return false;
        }
        for( const auto* other : surfaces_at( model, from ) )
        {
            if( other == facet.surface )
            {
                continue;
            }
            const auto ties = vertex_ties( triangulated( *other ) );
            // The wedges before, measured at the first sharp one.
            std::optional< std::optional< double > > before;
            for( const auto polygon : triangles_at( model, *other, from, to ) )
            {
                const auto across = facet_after( *other, ties, polygon, edit );
                if( !across )
                {
                    continue;
                }
                const auto apex = apex_of( across->uniques, start, end );
                if( !apex )
                {
                    continue;
                }
                // A triangle without area after the edit is fully sharp.
                const auto cosine = half_plane_cosine( facet.points[k],
                    facet.points[( k + 1 ) % 3], facet.points[( k + 2 ) % 3],
                    across->points[*apex] )
                                        .value_or( 1. );
                if( cosine <= MIN_WEDGE_COSINE )
                {
                    continue;
                }
                if( !before )
                {
                    before.emplace( largest_wedge_cosine_before(
                        model, *facet.surface, *other, ties, from, to ) );
                }
                if( !*before || cosine > **before )
                {
                    return true;
                }
            }
        }
        return false;
    }

    bool sharpens_wedges(
        const BRep& model, const Edit& edit, std::span< const Facet > changed )
    {
        for( const auto& facet : changed )
        {
            for( local_index_t k = 0; k < 3; k++ )
            {
                if( sharpens_wedge_at( model, edit, facet, k ) )
                {
                    return true;
                }
            }
        }
        return false;
    }

    using Facets = absl::InlinedVector< Facet, 16 >;

    /// The triangles around the moved unique vertices as the edit leaves
    /// them (those it removes left out), or, given no edit, as they stand.
    Facets changed_facets(
        const BRep& model, const Edit& edit, const Edit& leaving )
    {
        Facets result;
        for( const auto unique : edit.ends() )
        {
            for( const auto& vertex :
                model.component_mesh_vertices( unique, surface_type() ) )
            {
                const auto& surface = model.surface( vertex.component_id.id() );
                const auto& mesh = triangulated( surface );
                const auto ties = vertex_ties( mesh );
                for( const auto& corner :
                    mesh.polygons_around_vertex( vertex.vertex ) )
                {
                    if( absl::c_any_of( result, [&]( const Facet& facet ) {
                            return facet.surface == &surface
                                   && facet.polygon == corner.polygon;
                        } ) )
                    {
                        continue;
                    }
                    if( auto facet = facet_after(
                            surface, ties, corner.polygon, leaving ) )
                    {
                        result.push_back( std::move( *facet ) );
                    }
                }
            }
        }
        return result;
    }

    Facets changed_facets( const BRep& model, const Edit& edit )
    {
        return changed_facets( model, edit, edit );
    }

    /// The triangles of the other surfaces around the corners of the
    /// changed triangles (as they stood before the edit), each once: the
    /// triangles a changed one may be brought onto. Only triangles tied to
    /// a changed one through a unique vertex are looked at, so only edits
    /// next to a line or corner pay for the search.
    absl::InlinedVector< std::pair< const Surface3D*, index_t >, 32 >
    triangles_across(
        const BRep& model, const Edit& edit, std::span< const Facet > changed )
    {
        Uniques corners;
        for( const auto& facet : changed )
        {
            for( const auto unique : facet.uniques )
            {
                for( const auto before : edit.before( unique ) )
                {
                    if( before != NO_ID
                        && !absl::c_linear_search( corners, before ) )
                    {
                        corners.push_back( before );
                    }
                }
            }
        }
        // When the changed triangles all lie on one surface, the triangles
        // across lie on the others.
        const Surface3D* own_surface =
            changed.empty() ? nullptr : changed.front().surface;
        for( const auto& facet : changed )
        {
            if( facet.surface != own_surface )
            {
                own_surface = nullptr;
            }
        }
        absl::InlinedVector< std::pair< const Surface3D*, index_t >, 32 >
            result;
        for( const auto unique : corners )
        {
            const auto vertices =
                model.component_mesh_vertices( unique, surface_type() );
            if( vertices.size() < 2 )
            {
                continue;
            }
            for( const auto& vertex : vertices )
            {
                const auto& surface = model.surface( vertex.component_id.id() );
                if( &surface == own_surface )
                {
                    continue;
                }
                for( const auto& corner :
                    triangulated( surface ).polygons_around_vertex(
                        vertex.vertex ) )
                {
                    const std::pair key{ &surface, corner.polygon };
                    if( !absl::c_linear_search( result, key ) )
                    {
                        result.push_back( key );
                    }
                }
            }
        }
        return result;
    }

    /// Whether a triangle the edit creates or moves meets a triangle of
    /// another surface around it beyond the vertices they share, where that
    /// triangle met none of those the edit replaces before it.
    /// `replaced_facets()` gives the replaced triangles, asked for at the
    /// first meeting only.
    template < typename Replaced >
    bool makes_crossing( const BRep& model, const Edit& edit,
        std::span< const Facet > changed, const Replaced& replaced_facets )
    {
        const auto across = triangles_across( model, edit, changed );
        if( across.empty() )
        {
            return false;
        }
        absl::InlinedVector< std::pair< TiedTriangle, BoundingBox3D >, 16 >
            created;
        for( const auto& facet : changed )
        {
            created.emplace_back( facet.tied(), facet.box() );
        }
        const Edit unchanged{};
        std::optional< absl::InlinedVector< TiedTriangle, 16 > > replaced;
        const Surface3D* tied_surface{ nullptr };
        Ties ties;
        for( const auto& [surface, polygon] : across )
        {
            // The entries come in runs per surface.
            if( surface != tied_surface )
            {
                tied_surface = surface;
                ties = vertex_ties( triangulated( *surface ) );
            }
            const auto other = facet_after( *surface, ties, polygon, edit );
            if( !other )
            {
                continue;
            }
            const auto other_box = other->box();
            const auto other_tied = other->tied();
            std::optional< TiedTriangle > before;
            for( std::size_t f = 0; f < changed.size(); f++ )
            {
                if( changed[f].surface == surface
                    || !created[f].second.intersects( other_box )
                    || !tied_triangles_meeting( created[f].first, other_tied ) )
                {
                    continue;
                }
                if( !before )
                {
                    before.emplace(
                        facet_after( *surface, ties, polygon, unchanged )
                            ->tied() );
                }
                if( !replaced )
                {
                    replaced.emplace();
                    for( const auto& old : replaced_facets() )
                    {
                        replaced->push_back( old.tied() );
                    }
                }
                if( absl::c_none_of(
                        *replaced, [&before]( const TiedTriangle& old ) {
                            return tied_triangles_meeting( old, *before )
                                .has_value();
                        } ) )
                {
                    return true;
                }
            }
        }
        return false;
    }

    /// The largest and smallest cosines of the dihedral angles of a set of
    /// tetrahedra: those of their smallest and largest angles.
    struct DihedralCosines
    {
        /// With `flat_is_sharp`, a face without area counts as the smallest
        /// and largest angles; otherwise it adds nothing.
        void add( const std::array< Point3D, 4 >& points, bool flat_is_sharp )
        {
            for( local_index_t i = 0; i < 4; i++ )
            {
                for( local_index_t j = i + 1; j < 4; j++ )
                {
                    const auto k = static_cast< local_index_t >(
                        i == 0 ? ( j == 1 ? 2 : 1 ) : 0 );
                    const auto l =
                        static_cast< local_index_t >( 6 - i - j - k );
                    const auto cosine = half_plane_cosine(
                        points[i], points[j], points[k], points[l] );
                    if( cosine )
                    {
                        largest = std::max( largest, *cosine );
                        smallest = std::min( smallest, *cosine );
                    }
                    else if( flat_is_sharp )
                    {
                        largest = 1.;
                        smallest = -1.;
                    }
                }
            }
        }

        double largest{ -1. };
        double smallest{ 1. };
    };

    /// Calls visit( points before, hits ) for every tetrahedron around the
    /// moved unique vertices, once each.
    template < typename Visit >
    void for_each_tetrahedron_around(
        const BRep& model, const Edit& edit, const Visit& visit )
    {
        for( const auto unique : edit.ends() )
        {
            for( const auto& vertex :
                model.component_mesh_vertices( unique, block_type() ) )
            {
                const auto& mesh =
                    tetrahedral( model.block( vertex.component_id.id() ) );
                const auto ties = vertex_ties( mesh );
                for( const auto& corner :
                    mesh.polyhedra_around_vertex( vertex.vertex ) )
                {
                    const auto vertices =
                        mesh.tetrahedron_vertices( corner.polyhedron );
                    const Hits hits{ edit, ties, vertices };
                    // A removed tetrahedron is around both ends.
                    if( hits.removed() && unique != edit.first )
                    {
                        continue;
                    }
                    visit( tetrahedron_points( mesh, vertices ), hits );
                }
            }
        }
    }

    /// Whether a tetrahedron the edit moves or creates gets a dihedral angle
    /// out of [MIN_DIHEDRAL_DEGREES, MAX_DIHEDRAL_DEGREES] beyond those of
    /// the tetrahedra around the moved vertices before. The angles before
    /// are measured only when those after leave that range.
    bool spoils_tetrahedra( const BRep& model, const Edit& edit )
    {
        DihedralCosines after;
        for_each_tetrahedron_around( model, edit,
            [&]( std::array< Point3D, 4 > points, const Hits& hits ) {
                if( hits.removed() )
                {
                    return;
                }
                for( local_index_t v = 0; v < 4; v++ )
                {
                    if( hits.moved[v] )
                    {
                        points[v] = edit.point;
                    }
                }
                after.add( points, true );
            } );
        if( after.largest <= MIN_DIHEDRAL_COSINE
            && after.smallest >= MAX_DIHEDRAL_COSINE )
        {
            return false;
        }
        DihedralCosines before;
        for_each_tetrahedron_around( model, edit,
            [&before]( const std::array< Point3D, 4 >& points,
                const Hits& /*hits*/ ) { before.add( points, false ); } );
        return ( after.largest > MIN_DIHEDRAL_COSINE
                   && after.largest > before.largest )
               || ( after.smallest < MAX_DIHEDRAL_COSINE
                    && after.smallest < before.smallest );
    }

    /// A move or collapse: wedges, crossings and tetrahedra.
    bool changes_badly( const BRep& model, const Edit& edit )
    {
        const auto changed = changed_facets( model, edit );
        return sharpens_wedges( model, edit, changed )
               || makes_crossing( model, edit, changed,
                   [&model, &edit] {
                       return changed_facets( model, edit, Edit{} );
                   } )
               || spoils_tetrahedra( model, edit );
    }
} // namespace

namespace morvel
{
    bool does_move_sharpen(
        const BRep& model, index_t unique_vertex, const Point3D& point )
    {
        if( unique_vertex == NO_ID )
        {
            return false;
        }
        const Edit edit{ { unique_vertex, unique_vertex }, point };
        return changes_badly( model, edit );
    }

    bool does_collapse_sharpen( const BRep& model, index_t unique_vertex0,
        index_t unique_vertex1, const Point3D& point )
    {
        if( unique_vertex0 == NO_ID || unique_vertex1 == NO_ID )
        {
            return false;
        }
        const Edit edit{ { unique_vertex0, unique_vertex1 }, point };
        return changes_badly( model, edit );
    }

    bool does_swap_sharpen(
        const BRep& model, const Surface3D& surface, const PolygonEdge& edge )
    {
        const auto& mesh = triangulated( surface );
        const auto quad = swap_quad( mesh, edge );
        if( !quad )
        {
            return false;
        }
        const auto ties = vertex_ties( mesh );
        const auto facet = [&]( const std::array< index_t, 3 >& vertices ) {
            Facet result{ &surface, NO_ID, {}, {} };
            for( local_index_t v = 0; v < 3; v++ )
            {
                result.uniques[v] = ties->value( vertices[v] );
                result.points[v] = mesh.point( vertices[v] );
            }
            return result;
        };
        const std::array< Facet, 2 > created{
            facet( { quad->c, quad->a, quad->d } ),
            facet( { quad->d, quad->b, quad->c } )
        };
        const std::array< Facet, 2 > replaced{
            facet( { quad->a, quad->b, quad->c } ),
            facet( { quad->b, quad->a, quad->d } )
        };
        return sharpens_wedges( model, Edit{}, created )
               || makes_crossing( model, Edit{}, created, [&replaced] {
                      return std::span< const Facet >{ replaced };
                  } );
    }
} // namespace morvel
