#include <fenwold/surface/common/fill_remaining.hpp>

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <absl/algorithm/container.h>
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <calvex/modifier_common/collapse_validity.hpp>
#include <calvex/modifier_common/geometric_validity.hpp>
#include <calvex/modifier_surface/surface_edits.hpp>
#include <calvex/modifier_surface/triangulated_surface_modifier.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            constexpr std::string_view LOCKS_ATTRIBUTE = "locks";
        } // namespace

        template < index_t dimension >
        class FillRemaining< dimension >::Impl
        {
        public:
            explicit Impl( RemainingSurface< dimension >& surface_in )
                : surface( surface_in ),
                  mesh( *surface_in.mesh ),
                  builder(
                      TriangulatedSurfaceBuilder< dimension >::create( mesh ) ),
                  modifier( mesh, *builder ),
                  locks(
                      mesh.vertex_attribute_manager()
                          .template find_or_create_attribute< VariableAttribute,
                              index_t >( LOCKS_ATTRIBUTE, NO_ID,
                              AttributeProperties{ true, false } ) )
            {
                if( surface.remeshed_vertices.size() < mesh.nb_vertices() )
                {
                    mesh.vertex_attribute_manager().delete_attribute(
                        LOCKS_ATTRIBUTE );
                    throw std::out_of_range{ "[FillRemaining] Fewer remeshed "
                                             "vertices than mesh vertices" };
                }
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    if( surface.remeshed_vertices[v] != NO_ID )
                    {
                        locks->set_value( v, v );
                    }
                }
            }

            ~Impl()
            {
                mesh.vertex_attribute_manager().delete_attribute(
                    LOCKS_ATTRIBUTE );
            }

            VertexMapping fill()
            {
                collapse_surface();
                ensure_conformity();
                return compute_mapping();
            }

        private:
            using Plane = std::array< Vector< dimension >, 2 >;

            [[nodiscard]] bool is_locked( index_t vertex ) const
            {
                return locks->value( vertex ) != NO_ID;
            }

            /// The vertex opposite the edge is locked and the edge's
            /// triangle is its last one.
            [[nodiscard]] bool does_collapse_edge_remove_lock_vertex(
                const PolygonEdge& edge ) const
            {
                const auto opposite = mesh.polygon_vertex(
                    mesh.previous_polygon_vertex( PolygonVertex{ edge } ) );
                return is_locked( opposite )
                       && mesh.polygons_around_vertex( opposite ).size() <= 1;
            }

            [[nodiscard]] bool is_collapse_edge_valid(
                const PolygonEdge& edge, const Point< dimension >& point ) const
            {
                if( !morvel::is_collapse_edge_valid( mesh, edge, point )
                    || does_collapse_edge_remove_lock_vertex( edge ) )
                {
                    return false;
                }
                const auto twin = mesh.polygon_adjacent_edge( edge );
                return !twin || !does_collapse_edge_remove_lock_vertex( *twin );
            }

            /// The survivor stands at the point and takes the lock of the
            /// last locked vertex merged into it.
            void collapse_edge(
                const PolygonEdge& edge, const Point< dimension >& point )
            {
                const auto collapse = modifier.collapse_edge( edge, point );
                for( const auto merged : collapse.sources )
                {
                    if( is_locked( merged ) )
                    {
                        locks->set_value(
                            collapse.key, locks->value( merged ) );
                    }
                }
            }

            void collapse_surface()
            {
                // Each pass with a collapse takes a vertex out of use.
                const auto max_passes = mesh.nb_vertices() + 1;
                for( index_t pass = 0;; pass++ )
                {
                    if( pass > max_passes )
                    {
                        throw lumbra_exception( "[FillRemaining::collapse_"
                                                "surface] Too many passes" );
                    }
                    if( !collapse_pass() )
                    {
                        return;
                    }
                }
            }

            /// At most one collapse per triangle; true when one was made.
            bool collapse_pass()
            {
                bool collapsed{ false };
                const auto nb_triangles = mesh.nb_polygons();
                for( index_t t = 0; t < nb_triangles; t++ )
                {
                    if( !modifier.is_triangle_active( t ) )
                    {
                        continue;
                    }
                    for( const local_index_t e : { 0, 1, 2 } )
                    {
                        const PolygonEdge edge{ t, e };
                        const auto start = mesh.polygon_edge_vertex( edge, 0 );
                        const auto end = mesh.polygon_edge_vertex( edge, 1 );
                        if( is_locked( start ) && is_locked( end ) )
                        {
                            continue;
                        }
                        // A free end moves onto a locked one; of two free
                        // ends, the start moves onto the end.
                        const auto target =
                            mesh.point( is_locked( start ) ? start : end );
                        if( is_collapse_edge_valid( edge, target ) )
                        {
                            collapse_edge( edge, target );
                            collapsed = true;
                            break;
                        }
                    }
                }
                return collapsed;
            }

            /// Free vertices still on the border are taken off, pass after
            /// pass: taking one off may open a way for a neighbour that had
            /// none.
            void ensure_conformity()
            {
                // Each pass but the last takes a vertex out of use.
                const auto max_passes = mesh.nb_vertices() + 1;
                for( index_t pass = 0; pass <= max_passes; pass++ )
                {
                    const auto [removed, left] = conformity_pass();
                    if( !left )
                    {
                        modifier.clean();
                        return;
                    }
                    if( !removed )
                    {
                        throw lumbra_exception(
                            "[FillRemaining::ensure_conformity] Vertex ", *left,
                            " on the border of the region cannot be removed "
                            "without turning a triangle over" );
                    }
                }
                throw lumbra_exception(
                    "[FillRemaining::ensure_conformity] Too many passes" );
            }

            struct ConformityPass
            {
                bool removed{ false };
                std::optional< index_t > left;
            };

            /// At most one removal per triangle; also returns a free border
            /// vertex that could not be removed.
            ConformityPass conformity_pass()
            {
                ConformityPass result;
                const auto nb_triangles = mesh.nb_polygons();
                for( index_t t = 0; t < nb_triangles; t++ )
                {
                    if( !modifier.is_triangle_active( t ) )
                    {
                        continue;
                    }
                    for( const local_index_t e : { 0, 1, 2 } )
                    {
                        const PolygonEdge edge{ t, e };
                        if( !mesh.is_edge_on_border( edge ) )
                        {
                            continue;
                        }
                        const auto start = mesh.polygon_edge_vertex( edge, 0 );
                        const auto end = mesh.polygon_edge_vertex( edge, 1 );
                        if( is_locked( start ) && is_locked( end ) )
                        {
                            continue;
                        }
                        const auto free_vertex =
                            is_locked( start ) ? end : start;
                        const auto other_edge =
                            free_vertex == start
                                ? mesh.previous_on_border( edge )
                                : mesh.next_on_border( edge );
                        if( remove_border_vertex(
                                edge, other_edge, free_vertex ) )
                        {
                            result.removed = true;
                            break;
                        }
                        result.left = free_vertex;
                    }
                }
                if( result.removed )
                {
                    result.left.reset();
                    // Removals may have left free border vertices in triangles
                    // made during the pass: the next pass sees them.
                    for( index_t t = 0; t < mesh.nb_polygons() && !result.left;
                         t++ )
                    {
                        result.left = free_border_vertex( t );
                    }
                }
                return result;
            }

            [[nodiscard]] std::optional< index_t > free_border_vertex(
                index_t polygon ) const
            {
                if( !modifier.is_triangle_active( polygon ) )
                {
                    return std::nullopt;
                }
                for( const local_index_t e : { 0, 1, 2 } )
                {
                    const PolygonEdge edge{ polygon, e };
                    if( !mesh.is_edge_on_border( edge ) )
                    {
                        continue;
                    }
                    for( const local_index_t v : { 0, 1 } )
                    {
                        const auto vertex = mesh.polygon_edge_vertex( edge, v );
                        if( !is_locked( vertex ) )
                        {
                            return vertex;
                        }
                    }
                }
                return std::nullopt;
            }

            /// The free vertex goes onto the other end of one of its two
            /// border edges when that keeps every triangle as it was turned;
            /// otherwise its triangles are replaced by a fill of their outer
            /// edges. A collapse that flips a triangle would fold the output
            /// over itself: false, with nothing changed, when neither way is
            /// open.
            bool remove_border_vertex( const PolygonEdge& edge,
                const PolygonEdge& other_edge, index_t vertex )
            {
                for( const auto& border_edge : { edge, other_edge } )
                {
                    const auto start =
                        mesh.polygon_edge_vertex( border_edge, 0 );
                    const auto target = mesh.point(
                        start == vertex
                            ? mesh.polygon_edge_vertex( border_edge, 1 )
                            : start );
                    if( is_collapse_edge_valid( border_edge, target ) )
                    {
                        collapse_edge( border_edge, target );
                        return true;
                    }
                }
                if( refill_star( vertex ) )
                {
                    return true;
                }
                // As a last resort the vertex is forced onto a neighbour, as
                // long as no triangle turns over.
                for( const auto& border_edge : { edge, other_edge } )
                {
                    const auto start =
                        mesh.polygon_edge_vertex( border_edge, 0 );
                    const auto other =
                        start == vertex
                            ? mesh.polygon_edge_vertex( border_edge, 1 )
                            : start;
                    if( !does_move_flip_triangle( vertex, other ) )
                    {
                        collapse_edge( border_edge, mesh.point( other ) );
                        return true;
                    }
                }
                // On a crumpled region the outer edges may turn too much for
                // one plane to see them, while the vertex's hole still has a
                // fan from one of their inner vertices that turns nothing.
                return fan_star( vertex );
            }

            /// Whether a triangle of the vertex without `other` turns over
            /// when the vertex moves onto `other`.
            [[nodiscard]] bool does_move_flip_triangle(
                index_t vertex, index_t other ) const
            {
                const auto corners = mesh.polygons_around_vertex( vertex );
                const auto after = triangles_after_move_point(
                    mesh, vertex, mesh.point( other ) );
                for( index_t i = 0; i < corners.size(); i++ )
                {
                    const auto polygon = corners[i].polygon;
                    if( absl::c_linear_search(
                            mesh.polygon_vertices( polygon ), other ) )
                    {
                        continue;
                    }
                    if( is_triangle_flipped(
                            mesh.triangle( polygon ), after.at( i ) ) )
                    {
                        return true;
                    }
                }
                return false;
            }

            /// The triangles around a border vertex and the chain of their
            /// outer edges, from the vertex's neighbour along one border edge
            /// to its neighbour along the other; chain edge j is the outer
            /// edge of star triangle `before[j]`, turned as that triangle.
            struct Star
            {
                std::vector< index_t > polygons;
                std::vector< index_t > chain;
                std::vector< Triangle< dimension > > before;
            };

            /// Empty when the outer edges branch. The chain is empty around
            /// a vertex inside the region, and holds fewer than one vertex
            /// more than the star has triangles when the star is not one
            /// fan.
            [[nodiscard]] std::optional< Star > star_of( index_t vertex ) const
            {
                const auto corners = mesh.polygons_around_vertex( vertex );
                Star star;
                absl::flat_hash_map< index_t, index_t > next_in_chain;
                absl::flat_hash_set< index_t > chain_ends;
                for( const auto& corner : corners )
                {
                    const auto next = mesh.polygon_vertex(
                        mesh.next_polygon_vertex( corner ) );
                    const auto previous = mesh.polygon_vertex(
                        mesh.previous_polygon_vertex( corner ) );
                    star.polygons.push_back( corner.polygon );
                    if( !next_in_chain.emplace( next, previous ).second )
                    {
                        return std::nullopt;
                    }
                    chain_ends.insert( previous );
                }
                auto& chain = star.chain;
                for( const auto& [first, unused] : next_in_chain )
                {
                    if( !chain_ends.contains( first ) )
                    {
                        if( !chain.empty() )
                        {
                            return std::nullopt;
                        }
                        chain.push_back( first );
                    }
                }
                // Each step takes one triangle of the star.
                for( index_t step = 0;
                     !chain.empty() && step < star.polygons.size(); step++ )
                {
                    const auto found = next_in_chain.find( chain.back() );
                    if( found == next_in_chain.end() )
                    {
                        return std::nullopt;
                    }
                    chain.push_back( found->second );
                }
                for( index_t j = 0; j + 1 < chain.size(); j++ )
                {
                    star.before.emplace_back( mesh.point( vertex ),
                        mesh.point( chain[j] ), mesh.point( chain[j + 1] ) );
                }
                return star;
            }

            /// Replaces the triangles around the border vertex by an ear
            /// fill of the chain of their outer edges (ear_fill). False, with
            /// nothing changed, when no such fill exists.
            bool refill_star( index_t vertex )
            {
                const auto found = star_of( vertex );
                if( !found )
                {
                    return false;
                }
                const auto& [star, chain, before] = *found;
                if( star.size() == 1 && is_triangle_isolated( star.front() ) )
                {
                    // A lone triangle touches the rest of the region at
                    // vertices only: it goes, as a collapse of its border
                    // edge would take it.
                    replace_polygons< dimension >( mesh, *builder, star, {} );
                    return true;
                }
                if( chain.size() != star.size() + 1 || chain.size() < 3 )
                {
                    return false;
                }
                const auto ears = ear_fill( chain, before );
                if( !ears )
                {
                    return false;
                }
                replace_star( star, *ears );
                return true;
            }

            void replace_star( std::span< const index_t > star,
                std::span< const std::array< index_t, 3 > > triangles )
            {
                std::vector< ElementReplacement< 3 > > replacements;
                for( const auto& triangle : triangles )
                {
                    replacements.push_back( { triangle, star.front() } );
                }
                replace_polygons( mesh, *builder, star, replacements );
            }

            /// Replaces the triangles around the border vertex by the fan
            /// from one inner vertex c of the chain of their outer edges:
            /// (c, chain[j], chain[j + 1]) on each chain edge away from c,
            /// and (c, last, first) closing the chain; as if the vertex
            /// moved onto c, with the border notch it leaves closed. A fan
            /// is taken when no triangle of it is flattened, each keeps the
            /// turn of the star triangle on its chain edge, the closing one
            /// faces the side the star faces as a whole (counterclockwise
            /// in projection_plane) and keeps the turn of at least one of
            /// the two star triangles on the border, and it makes no edge
            /// the mesh already has; of those, the fan whose worst
            /// triangle is best shaped (the first in chain order on a tie).
            /// False, with nothing changed, when there is none.
            bool fan_star( index_t vertex )
            {
                const auto found = star_of( vertex );
                if( !found || found->chain.size() != found->polygons.size() + 1
                    || found->chain.size() < 3 )
                {
                    return false;
                }
                const auto& [star, chain, before] = *found;
                const auto last = static_cast< index_t >( chain.size() - 1 );
                const auto plane = projection_plane( before );
                if( !plane || is_edge_in_mesh( chain.front(), chain.back() ) )
                {
                    return false;
                }
                std::optional< std::vector< std::array< index_t, 3 > > > best;
                double best_quality{ 0 };
                for( index_t k = 1; k < last; k++ )
                {
                    auto fan = chain_fan( chain, before, *plane, k );
                    if( !fan )
                    {
                        continue;
                    }
                    double quality{ 1 };
                    for( const auto& triangle : *fan )
                    {
                        quality =
                            std::min( quality, shape_quality( triangle ) );
                    }
                    if( !best || quality > best_quality )
                    {
                        best = std::move( fan );
                        best_quality = quality;
                    }
                }
                if( !best )
                {
                    return false;
                }
                replace_star( star, *best );
                return true;
            }

            /// The fan of fan_star from chain vertex k, empty when it is
            /// not valid there.
            [[nodiscard]] std::optional<
                std::vector< std::array< index_t, 3 > > >
            chain_fan( std::span< const index_t > chain,
                std::span< const Triangle< dimension > > before,
                const Plane& plane, index_t k ) const
            {
                const auto apex = chain[k];
                std::vector< std::array< index_t, 3 > > fan;
                for( index_t j = 0; j + 1 < chain.size(); j++ )
                {
                    if( j + 1 == k || j == k )
                    {
                        continue;
                    }
                    const std::array< index_t, 3 > vertices{ apex, chain[j],
                        chain[j + 1] };
                    // The edge to the chain vertex away from the apex is new.
                    const auto far = j < k ? chain[j] : chain[j + 1];
                    if( is_edge_in_mesh( apex, far )
                        || is_triangle_spoiled(
                            before[j], triangle( vertices ) ) )
                    {
                        return std::nullopt;
                    }
                    fan.push_back( vertices );
                }
                const std::array< index_t, 3 > closing{ apex, chain.back(),
                    chain.front() };
                const auto closing_triangle = triangle( closing );
                // A border star triangle may stand steeply on a crease of
                // the region: the closing triangle, which covers the notch
                // between both, need keep the turn of one of them only.
                if( is_triangle_flattened( closing_triangle )
                    || orientation( projected( closing[0], plane ),
                           projected( closing[1], plane ),
                           projected( closing[2], plane ) )
                           <= 0
                    || ( is_triangle_flipped( before.front(), closing_triangle )
                         && is_triangle_flipped(
                             before.back(), closing_triangle ) ) )
                {
                    return std::nullopt;
                }
                fan.push_back( closing );
                return fan;
            }

            [[nodiscard]] bool is_triangle_isolated( index_t polygon ) const
            {
                for( const local_index_t e : { 0, 1, 2 } )
                {
                    if( !mesh.is_edge_on_border( PolygonEdge{ polygon, e } ) )
                    {
                        return false;
                    }
                }
                return true;
            }

            [[nodiscard]] bool is_edge_in_mesh( index_t v0, index_t v1 ) const
            {
                return mesh.polygon_edge_from_vertices( v0, v1 ).has_value()
                       || mesh.polygon_edge_from_vertices( v1, v0 ).has_value();
            }

            /// Ears of the polygon closed from the chain's last vertex to its
            /// first, each valid by is_ear_valid (`before` holds the replaced
            /// triangle on each chain edge), making no edge the mesh already
            /// has; the best shaped ear first.
            std::optional< std::vector< std::array< index_t, 3 > > > ear_fill(
                std::span< const index_t > chain,
                std::span< const Triangle< dimension > > before ) const
            {
                std::vector< index_t > polygon( chain.begin(), chain.end() );
                if( is_edge_in_mesh( polygon.front(), polygon.back() ) )
                {
                    return std::nullopt;
                }
                const auto plane = projection_plane( before );
                if( !plane )
                {
                    return std::nullopt;
                }
                std::vector< std::array< index_t, 3 > > result;
                // Each ear takes one polygon vertex away.
                while( polygon.size() > 3 )
                {
                    const auto size = static_cast< index_t >( polygon.size() );
                    std::optional< index_t > best;
                    double best_quality{ 0 };
                    for( index_t i = 0; i < size; i++ )
                    {
                        const auto prev = polygon[( i + size - 1 ) % size];
                        const auto next = polygon[( i + 1 ) % size];
                        if( is_edge_in_mesh( prev, next ) )
                        {
                            continue;
                        }
                        const std::array< index_t, 3 > ear{ prev, polygon[i],
                            next };
                        if( !is_ear_valid(
                                ear, polygon, chain, before, *plane ) )
                        {
                            continue;
                        }
                        const auto quality = shape_quality( ear );
                        if( !best || quality > best_quality )
                        {
                            best = i;
                            best_quality = quality;
                        }
                    }
                    if( !best )
                    {
                        return std::nullopt;
                    }
                    result.push_back( { polygon[( *best + size - 1 ) % size],
                        polygon[*best], polygon[( *best + 1 ) % size] } );
                    polygon.erase( polygon.begin() + *best );
                }
                const std::array< index_t, 3 > last{ polygon[0], polygon[1],
                    polygon[2] };
                if( !is_ear_valid( last, polygon, chain, before, *plane ) )
                {
                    return std::nullopt;
                }
                result.push_back( last );
                return result;
            }

            [[nodiscard]] Triangle< dimension > triangle(
                const std::array< index_t, 3 >& vertices ) const
            {
                return { mesh.point( vertices[0] ), mesh.point( vertices[1] ),
                    mesh.point( vertices[2] ) };
            }

            /// Twice the area over the sum of the squared edge lengths.
            [[nodiscard]] double shape_quality(
                const std::array< index_t, 3 >& vertices ) const
            {
                const auto& p0 = mesh.point( vertices[0] );
                const auto& p1 = mesh.point( vertices[1] );
                const auto& p2 = mesh.point( vertices[2] );
                const Vector< dimension > u{ p0, p1 };
                const Vector< dimension > w{ p0, p2 };
                const auto squared = u.length2() + w.length2()
                                     + Vector< dimension >{ p1, p2 }.length2();
                double area{ 0 };
                if constexpr( dimension == 2 )
                {
                    area = std::abs( u.value( 0 ) * w.value( 1 )
                                     - u.value( 1 ) * w.value( 0 ) );
                }
                else
                {
                    area = u.cross( w ).length();
                }
                return squared > 0 ? area / squared : 0;
            }

            /// Two axes of the plane the polygon is seen in, turned so that
            /// the triangles of `before` run counterclockwise in it.
            [[nodiscard]] static std::optional< Plane > projection_plane(
                std::span< const Triangle< dimension > > before )
            {
                if constexpr( dimension == 2 )
                {
                    return Plane{ Vector2D{ std::array< double, 2 >{ 1, 0 } },
                        Vector2D{ std::array< double, 2 >{ 0, 1 } } };
                }
                else
                {
                    Vector3D normal;
                    for( const auto& triangle : before )
                    {
                        const auto& points = triangle.vertices();
                        normal = normal
                                 + Vector3D{ points[0], points[1] }.cross(
                                     Vector3D{ points[0], points[2] } );
                    }
                    if( normal.length2() == 0 )
                    {
                        return std::nullopt;
                    }
                    normal = normal.normalize();
                    // The coordinate axis least aligned with the normal.
                    local_index_t axis{ 0 };
                    for( const local_index_t c : { 1, 2 } )
                    {
                        if( std::abs( normal.value( c ) )
                            < std::abs( normal.value( axis ) ) )
                        {
                            axis = c;
                        }
                    }
                    Vector3D other;
                    other.set_value( axis, 1 );
                    const auto first = normal.cross( other ).normalize();
                    return Plane{ first, normal.cross( first ) };
                }
            }

            [[nodiscard]] std::array< double, 2 > projected(
                index_t vertex, const Plane& plane ) const
            {
                const Vector< dimension > coordinates{ mesh.point( vertex ) };
                return { coordinates.dot( plane[0] ),
                    coordinates.dot( plane[1] ) };
            }

            [[nodiscard]] static double orientation(
                const std::array< double, 2 >& a,
                const std::array< double, 2 >& b,
                const std::array< double, 2 >& c )
            {
                return ( b[0] - a[0] ) * ( c[1] - a[1] )
                       - ( b[1] - a[1] ) * ( c[0] - a[0] );
            }

            /// Not flattened, turned as the star triangle on each chain edge
            /// it keeps, counterclockwise in the plane, and no other polygon
            /// vertex inside it or on its sides there.
            [[nodiscard]] bool is_ear_valid(
                const std::array< index_t, 3 >& ear,
                std::span< const index_t > polygon,
                std::span< const index_t > chain,
                std::span< const Triangle< dimension > > before,
                const Plane& plane ) const
            {
                const auto candidate = triangle( ear );
                if( is_triangle_flattened( candidate ) )
                {
                    return false;
                }
                for( index_t j = 0; j < before.size(); j++ )
                {
                    for( const local_index_t k : { 0, 1, 2 } )
                    {
                        if( ear[k] == chain[j]
                            && ear[( k + 1 ) % 3] == chain[j + 1]
                            && is_triangle_spoiled( before[j], candidate ) )
                        {
                            return false;
                        }
                    }
                }
                const std::array< std::array< double, 2 >, 3 > corners{
                    projected( ear[0], plane ), projected( ear[1], plane ),
                    projected( ear[2], plane )
                };
                if( orientation( corners[0], corners[1], corners[2] ) <= 0 )
                {
                    return false;
                }
                for( const auto vertex : polygon )
                {
                    if( absl::c_linear_search( ear, vertex ) )
                    {
                        continue;
                    }
                    const auto point = projected( vertex, plane );
                    if( orientation( corners[0], corners[1], point ) >= 0
                        && orientation( corners[1], corners[2], point ) >= 0
                        && orientation( corners[2], corners[0], point ) >= 0 )
                    {
                        return false;
                    }
                }
                return true;
            }

            VertexMapping compute_mapping() const
            {
                VertexMapping result( mesh.nb_vertices(), NO_ID );
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    if( is_locked( v ) )
                    {
                        result[v] =
                            surface.remeshed_vertices.at( locks->value( v ) );
                    }
                }
                return result;
            }

            RemainingSurface< dimension >& surface;
            TriangulatedSurface< dimension >& mesh;
            std::unique_ptr< TriangulatedSurfaceBuilder< dimension > > builder;
            TriangulatedSurfaceModifier< dimension > modifier;
            std::shared_ptr< VariableAttribute< index_t > > locks;
        };

        template < index_t dimension >
        FillRemaining< dimension >::FillRemaining(
            RemainingSurface< dimension >& surface )
            : impl_( std::make_unique< Impl >( surface ) )
        {
        }

        template < index_t dimension >
        FillRemaining< dimension >::~FillRemaining() = default;

        template < index_t dimension >
        auto FillRemaining< dimension >::fill() -> VertexMapping
        {
            return impl_->fill();
        }

        template class FillRemaining< 2 >;
        template class FillRemaining< 3 >;
    } // namespace detail
} // namespace morvel
