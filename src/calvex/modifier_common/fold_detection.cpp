#include <calvex/modifier_common/fold_detection.hpp>

#include <array>
#include <optional>
#include <utility>

#include <absl/algorithm/container.h>
#include <absl/container/inlined_vector.h>

#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/triangle.hpp>

namespace
{
    using namespace morvel;

    // The cosine of 30 degrees: two neighbours whose normals are more than
    // 150 degrees apart are folded back onto each other, their half-planes
    // less than 30 degrees apart.
    constexpr double FOLDED_BACK_COSINE = 0.86602540378443865;

    /// Whether neighbours that already faced opposite sides, with the dot
    /// product of their normals `before` and `after` the edit, turn further
    /// apart past 150 degrees: they may turn further only while they stay
    /// open.
    bool folds_back( double before, double after )
    {
        return after < -FOLDED_BACK_COSINE && after < before;
    }

    /// The triangles an edit moves, each with its normal after the edit.
    /// Relaxers test every candidate edit: a vertex star fits inline, so a
    /// test allocates nothing.
    using MovedNormals =
        absl::InlinedVector< std::pair< index_t, std::optional< Vector3D > >,
            16 >;

    /// The triangle across an edge after the edit (NO_ID for none), and
    /// whether the two only become neighbours by the edit.
    struct NeighbourAfter
    {
        index_t polygon{ NO_ID };
        bool is_new{ false };
    };

    /// Adds the triangle once, with its normal once the vertices for which
    /// `is_moved` holds stand at `point`.
    template < typename IsMoved >
    void add_moved( const TriangulatedSurface3D& mesh, index_t polygon,
        const IsMoved& is_moved, const Point3D& point, MovedNormals& moved )
    {
        if( absl::c_any_of( moved, [polygon]( const auto& entry ) {
                return entry.first == polygon;
            } ) )
        {
            return;
        }
        const auto vertices = mesh.polygon_vertices( polygon );
        const auto moved_point = [&]( local_index_t v ) {
            return is_moved( vertices[v] ) ? point : mesh.point( vertices[v] );
        };
        moved.emplace_back(
            polygon, triangle_normal( Triangle3D{ moved_point( 0 ),
                         moved_point( 1 ), moved_point( 2 ) } ) );
    }

    /// Whether a moved triangle and one of its neighbours after the edit
    /// face opposite sides, when they were no neighbours before or did not
    /// face opposite sides before, or turn further apart past 150 degrees.
    template < typename Neighbour >
    bool does_fold( const TriangulatedSurface3D& mesh,
        const MovedNormals& moved, const Neighbour& neighbour_after )
    {
        const auto normal_after = [&]( index_t polygon ) {
            for( const auto& [other, normal] : moved )
            {
                if( other == polygon )
                {
                    return normal;
                }
            }
            return mesh.polygon_normal( polygon );
        };
        for( const auto& [polygon, normal] : moved )
        {
            if( !normal )
            {
                continue;
            }
            for( const local_index_t e : { 0, 1, 2 } )
            {
                const NeighbourAfter neighbour =
                    neighbour_after( PolygonEdge{ polygon, e } );
                if( neighbour.polygon == NO_ID )
                {
                    continue;
                }
                const auto other = normal_after( neighbour.polygon );
                if( !other || normal->dot( *other ) >= 0 )
                {
                    continue;
                }
                const auto before = mesh.polygon_normal( polygon );
                const auto other_before =
                    mesh.polygon_normal( neighbour.polygon );
                if( neighbour.is_new || !before || !other_before
                    || before->dot( *other_before ) >= 0
                    || folds_back(
                        before->dot( *other_before ), normal->dot( *other ) ) )
                {
                    return true;
                }
            }
        }
        return false;
    }
} // namespace

namespace morvel
{
    // The triangles on both sides of a removed one become neighbours, and a
    // triangle may turn towards a neighbour that already leant the other
    // way, though no triangle turns by a quarter turn from itself. (In the
    // plane a fold is a flip, which the collapse's own test refuses.)
    bool does_collapse_fold( const TriangulatedSurface3D& mesh,
        const PolygonEdge& edge, const Point3D& point )
    {
        const std::array< index_t, 2 > ends{ mesh.polygon_edge_vertex(
                                                 edge, 0 ),
            mesh.polygon_edge_vertex( edge, 1 ) };
        const auto is_end = [&ends]( index_t vertex ) {
            return absl::c_linear_search( ends, vertex );
        };
        const auto removed = [&]( index_t polygon ) {
            return absl::c_count_if( mesh.polygon_vertices( polygon ), is_end )
                   == 2;
        };
        MovedNormals moved;
        for( const auto end : ends )
        {
            for( const auto& corner : mesh.polygons_around_vertex( end ) )
            {
                if( !removed( corner.polygon ) )
                {
                    add_moved( mesh, corner.polygon, is_end, point, moved );
                }
            }
        }
        return does_fold( mesh, moved, [&]( const PolygonEdge& side ) {
            // NO_ID rather than an empty optional: GCC 12 takes the
            // reassigned optional for uninitialized.
            NeighbourAfter result{
                mesh.polygon_adjacent( side ).value_or( NO_ID ), false
            };
            if( result.polygon != NO_ID && removed( result.polygon ) )
            {
                // Across the removed triangle: its side that is neither
                // this edge nor the collapsed one.
                const auto across = *mesh.polygon_adjacent_edge( side );
                result = { NO_ID, true };
                for( const local_index_t k : { 0, 1, 2 } )
                {
                    const PolygonEdge other{ across.polygon, k };
                    if( k != across.edge
                        && !( is_end( mesh.polygon_edge_vertex( other, 0 ) )
                              && is_end(
                                  mesh.polygon_edge_vertex( other, 1 ) ) ) )
                    {
                        result.polygon =
                            mesh.polygon_adjacent( other ).value_or( NO_ID );
                    }
                }
            }
            if( result.polygon != NO_ID && removed( result.polygon ) )
            {
                result.polygon = NO_ID;
            }
            return result;
        } );
    }

    // The swap turns the edge's two triangles into two others, each keeping
    // one side of either: a new triangle may face away from the neighbour
    // across a kept side when the old one did not, or fold back further than
    // the old one did, past 150 degrees.
    bool does_swap_fold(
        const TriangulatedSurface3D& mesh, const PolygonEdge& edge )
    {
        const auto twin = mesh.polygon_adjacent_edge( edge ).value();
        const auto a = mesh.polygon_edge_vertex( edge, 0 );
        const auto b = mesh.polygon_edge_vertex( edge, 1 );
        const auto c =
            mesh.polygon_edge_vertex( mesh.previous_polygon_edge( edge ), 0 );
        const auto d =
            mesh.polygon_edge_vertex( mesh.previous_polygon_edge( twin ), 0 );
        const auto normal = [&mesh]( index_t v0, index_t v1, index_t v2 ) {
            return triangle_normal( Triangle3D{
                mesh.point( v0 ), mesh.point( v1 ), mesh.point( v2 ) } );
        };
        // (a, d, c) keeps the sides c-a and a-d, (b, c, d) the sides b-c and
        // d-b.
        const std::array< std::optional< Vector3D >, 2 > created{
            normal( a, d, c ), normal( b, c, d )
        };
        if( created[0] && created[1] && created[0]->dot( *created[1] ) < 0 )
        {
            return true;
        }
        const std::array< std::pair< PolygonEdge, local_index_t >, 4 > kept{
            { { mesh.previous_polygon_edge( edge ), 0 },
                { mesh.next_polygon_edge( twin ), 0 },
                { mesh.next_polygon_edge( edge ), 1 },
                { mesh.previous_polygon_edge( twin ), 1 } }
        };
        for( const auto& [side, index] : kept )
        {
            const auto& after = created[index];
            const auto neighbour = mesh.polygon_adjacent( side );
            if( !after || !neighbour )
            {
                continue;
            }
            const auto other = mesh.polygon_normal( *neighbour );
            if( !other || after->dot( *other ) >= 0 )
            {
                continue;
            }
            // A pair that already faced opposite sides may not fold back past
            // 150 degrees; a swap that does away with a triangle without area
            // may.
            const auto before = mesh.polygon_normal( side.polygon );
            if( before
                && ( before->dot( *other ) >= 0
                     || folds_back(
                         before->dot( *other ), after->dot( *other ) ) ) )
            {
                return true;
            }
        }
        return false;
    }

    // The move's own test keeps each triangle within a quarter turn of
    // itself, which still lets a triangle turn away from a neighbour that
    // leant the other way.
    bool does_move_fold( const TriangulatedSurface3D& mesh, index_t vertex,
        const Point3D& point )
    {
        const auto fan = mesh.polygons_around_vertex( vertex );
        return does_move_fold( mesh, vertex, point, fan );
    }

    bool does_move_fold( const TriangulatedSurface3D& mesh, index_t vertex,
        const Point3D& point, std::span< const PolygonVertex > fan )
    {
        MovedNormals moved;
        const auto is_vertex = [vertex](
                                   index_t other ) { return other == vertex; };
        for( const auto& corner : fan )
        {
            add_moved( mesh, corner.polygon, is_vertex, point, moved );
        }
        return does_fold( mesh, moved, [&mesh]( const PolygonEdge& side ) {
            return NeighbourAfter{
                mesh.polygon_adjacent( side ).value_or( NO_ID ), false
            };
        } );
    }
} // namespace morvel
