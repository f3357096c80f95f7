#pragma once
// Storage of a surface mesh and the walks over it that queries and edits
// share. Corners of all polygons are stored in one flat array: polygon p
// owns corners begin(p) .. begin(p) + size(p) - 1; corner c of the flat
// array holds its vertex and the polygon adjacent to the edge leaving it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <lumbra/mesh/internal/element_storage.hpp>
#include <lumbra/mesh/internal/seeded_elements.hpp>
#include <lumbra/mesh/surface_mesh.hpp>

namespace morvel::detail
{
    template < index_t dimension >
    struct SurfaceMeshImpl
        : SeededElements< SurfaceMeshImpl< dimension >, PolygonVertex >
    {
        /// One step of a turn around a vertex: the polygon reached, the
        /// corner of the vertex in it and the polygon edge at the vertex
        /// through which the turn goes on.
        struct Turn
        {
            index_t polygon;
            local_index_t corner;
            local_index_t exit;
        };

        explicit SurfaceMeshImpl( bool is_triangulated )
            : triangulated( is_triangulated )
        {
            if( !triangulated )
            {
                offsets.push_back( 0 );
            }
        }

        void copy( const SurfaceMeshImpl& other )
        {
            vertices.copy( other.vertices );
            corner_vertices = other.corner_vertices;
            corner_adjacents = other.corner_adjacents;
            offsets = other.offsets;
            this->inactive = other.inactive;
            this->seeds = other.seeds;
            corner_counts = other.corner_counts;
            polygon_attributes.copy( other.polygon_attributes );
        }

        [[nodiscard]] index_t nb_polygons() const
        {
            return this->nb_elements();
        }

        [[nodiscard]] index_t begin( index_t polygon ) const
        {
            return triangulated ? 3 * polygon : offsets[polygon];
        }

        [[nodiscard]] local_index_t size( index_t polygon ) const
        {
            return triangulated ? local_index_t{ 3 }
                                : static_cast< local_index_t >(
                                    offsets[polygon + 1] - offsets[polygon] );
        }

        [[nodiscard]] local_index_t next( index_t polygon, index_t local ) const
        {
            const auto n = size( polygon );
            return static_cast< local_index_t >(
                local + 1 == n ? 0 : local + 1 );
        }

        [[nodiscard]] local_index_t previous(
            index_t polygon, index_t local ) const
        {
            return static_cast< local_index_t >(
                local == 0 ? size( polygon ) - 1 : local - 1 );
        }

        [[nodiscard]] index_t vertex( index_t polygon, index_t local ) const
        {
            return corner_vertices[begin( polygon ) + local];
        }

        /// NO_ID on the border. No adjacency array is kept until one is
        /// set, so that building a mesh does not grow one for nothing.
        [[nodiscard]] index_t adjacent( index_t polygon, index_t local ) const
        {
            const auto corner = begin( polygon ) + local;
            return corner < corner_adjacents.size() ? corner_adjacents[corner]
                                                    : NO_ID;
        }

        void set_adjacent( index_t polygon, index_t local, index_t value )
        {
            if( corner_adjacents.empty() )
            {
                if( value == NO_ID )
                {
                    return;
                }
                corner_adjacents.resize( corner_vertices.size(), NO_ID );
            }
            corner_adjacents[begin( polygon ) + local] = value;
        }

        /// The edge of `polygon` that lies on the same two vertices as
        /// edge `edge` of `from`, preferring one adjacent to `from`;
        /// NO_LID when there is none.
        [[nodiscard, gnu::always_inline]] local_index_t twin_edge(
            index_t from, index_t edge, index_t polygon ) const
        {
            if( triangulated )
            {
                return triangle_twin_edge( from, edge, polygon );
            }
            return polygon_twin_edge( from, edge, polygon );
        }

        /// twin_edge between polygons of any size.
        [[nodiscard, gnu::noinline]] local_index_t polygon_twin_edge(
            index_t from, index_t edge, index_t polygon ) const
        {
            return edge_on( from, polygon, size( polygon ),
                vertex( from, edge ), vertex( from, next( from, edge ) ),
                [this, polygon]( local_index_t e ) {
                    return std::pair{ vertex( polygon, e ),
                        vertex( polygon, next( polygon, e ) ) };
                } );
        }

        /// twin_edge between triangles. Fans walk this at every step: it
        /// reads the corners directly, and is inlined into the walks.
        [[nodiscard, gnu::always_inline]] local_index_t triangle_twin_edge(
            index_t from, index_t edge, index_t polygon ) const
        {
            const auto* from_corners =
                &corner_vertices[3 * std::size_t{ from }];
            const auto a = from_corners[edge];
            const auto b = from_corners[edge == 2 ? 0 : edge + 1];
            const auto* corners = &corner_vertices[3 * std::size_t{ polygon }];
            // Three distinct corners hold each pair of them on one edge
            // only, so there is no adjacency to prefer.
            if( a != b && corners[0] != corners[1] && corners[1] != corners[2]
                && corners[0] != corners[2] ) [[likely]]
            {
                return distinct_triangle_edge( corners, a, b );
            }
            return repeated_corner_twin_edge( from, polygon, a, b );
        }

        /// triangle_twin_edge where a corner repeats: rare, kept out of the
        /// walks' inlined steps.
        [[nodiscard, gnu::noinline]] local_index_t repeated_corner_twin_edge(
            index_t from, index_t polygon, index_t a, index_t b ) const
        {
            const auto* corners = &corner_vertices[3 * std::size_t{ polygon }];
            return edge_on(
                from, polygon, 3, a, b, [corners]( local_index_t e ) {
                    return std::pair{ corners[e], corners[e == 2 ? 0 : e + 1] };
                } );
        }

        /// The edge on a and b (a != b) of a triangle with three distinct
        /// corners, either way round; NO_LID when it has none.
        [[nodiscard, gnu::always_inline]] static local_index_t
        distinct_triangle_edge( const index_t* corners, index_t a, index_t b )
        {
            const local_index_t k = corners[0] == a   ? 0
                                    : corners[1] == a ? 1
                                    : corners[2] == a ? 2
                                                      : NO_LID;
            if( k == NO_LID )
            {
                return NO_LID;
            }
            if( corners[k == 2 ? 0 : k + 1] == b )
            {
                return k;
            }
            const auto previous =
                static_cast< local_index_t >( k == 0 ? 2 : k - 1 );
            return corners[previous] == b ? previous : NO_LID;
        }

        /// The edge of `polygon` (n edges, `ends` giving each edge's
        /// vertices) on vertices a and b, preferring one adjacent to `from`.
        template < typename Ends >
        [[nodiscard]] local_index_t edge_on( index_t from, index_t polygon,
            local_index_t n, index_t a, index_t b, const Ends& ends ) const
        {
            auto found = NO_LID;
            for( local_index_t e = 0; e < n; e++ )
            {
                const auto [x, y] = ends( e );
                if( ( x == a && y == b ) || ( x == b && y == a ) )
                {
                    if( adjacent( polygon, e ) == from )
                    {
                        return e;
                    }
                    if( found == NO_LID )
                    {
                        found = e;
                    }
                }
            }
            return found;
        }

        /// Crosses edge `exit` of `polygon`, an edge at `around`: the
        /// polygon beyond, the corner of `around` in it and its other edge
        /// at `around`. Empty on the border.
        [[nodiscard]] std::optional< Turn > cross(
            index_t polygon, local_index_t exit, index_t around ) const
        {
            const auto beyond = adjacent( polygon, exit );
            if( beyond == NO_ID )
            {
                return std::nullopt;
            }
            const auto twin = twin_edge( polygon, exit, beyond );
            if( twin == NO_LID )
            {
                return std::nullopt;
            }
            if( vertex( beyond, twin ) == around )
            {
                return Turn{ beyond, twin, previous( beyond, twin ) };
            }
            const auto corner = next( beyond, twin );
            return Turn{ beyond, corner, corner };
        }

        /// cross() in place, the step fans take for every polygon they
        /// list: the turn moves across its exit, or stays as it was and
        /// false is returned on the border. On a triangulated mesh it reads
        /// the flat arrays directly.
        [[nodiscard, gnu::always_inline]] bool advance(
            Turn& turn, index_t around ) const
        {
            if( !triangulated )
            {
                const auto crossed = cross( turn.polygon, turn.exit, around );
                if( !crossed )
                {
                    return false;
                }
                turn = *crossed;
                return true;
            }
            const std::size_t corner =
                3 * std::size_t{ turn.polygon } + turn.exit;
            const auto beyond = corner < corner_adjacents.size()
                                    ? corner_adjacents[corner]
                                    : NO_ID;
            if( beyond == NO_ID )
            {
                return false;
            }
            const auto twin =
                triangle_twin_edge( turn.polygon, turn.exit, beyond );
            if( twin == NO_LID )
            {
                return false;
            }
            turn.polygon = beyond;
            if( corner_vertices[3 * std::size_t{ beyond } + twin] == around )
            {
                turn.corner = twin;
                turn.exit =
                    static_cast< local_index_t >( twin == 0 ? 2 : twin - 1 );
                return true;
            }
            const auto next =
                static_cast< local_index_t >( twin == 2 ? 0 : twin + 1 );
            turn.corner = next;
            turn.exit = next;
            return true;
        }

        /// Visits the corners of the fan of start's vertex after start, as
        /// visit(corner, backward): forward until the walk comes back to
        /// start or meets the border, then from start backward to the other
        /// border. Returns whether the fan reaches the border.
        template < typename Visit >
        bool walk_fan( const PolygonVertex& start, const Visit& visit ) const
        {
            const auto around = vertex( start.polygon, start.vertex );
            // A consistent fan visits each polygon corner once; the bound
            // stops walks over adjacencies that an editor left one-sided.
            const auto bound = nb_polygons();
            index_t nb_corners{ 1 };
            Turn turn{ start.polygon, start.vertex,
                previous( start.polygon, start.vertex ) };
            while( true )
            {
                if( !advance( turn, around ) )
                {
                    break;
                }
                if( ( turn.polygon == start.polygon
                        && turn.corner == start.vertex )
                    || nb_corners >= bound )
                {
                    return false;
                }
                nb_corners++;
                visit( PolygonVertex{ turn.polygon, turn.corner }, false );
            }
            turn = Turn{ start.polygon, start.vertex, start.vertex };
            while( nb_corners < bound )
            {
                if( !advance( turn, around )
                    || ( turn.polygon == start.polygon
                         && turn.corner == start.vertex ) )
                {
                    break;
                }
                nb_corners++;
                visit( PolygonVertex{ turn.polygon, turn.corner }, true );
            }
            return true;
        }

        /// The fan of the corner's vertex that holds the corner, in the
        /// documented order, and whether the fan reaches the border.
        [[nodiscard]] PolygonsAroundVertex fan(
            const PolygonVertex& start, bool& on_border ) const
        {
            PolygonsAroundVertex corners{ start };
            std::size_t nb_forward{ 1 };
            on_border = walk_fan(
                start, [&]( const PolygonVertex& corner, bool backward ) {
                    corners.push_back( corner );
                    nb_forward += backward ? 0 : 1;
                } );
            // The corners met backwards go after the forward ones, then are
            // turned round and moved to the front: one list, no copies.
            const auto split =
                corners.begin() + static_cast< std::ptrdiff_t >( nb_forward );
            std::reverse( split, corners.end() );
            std::rotate( corners.begin(), split, corners.end() );
            return corners;
        }

        /// The first corner of the fan of the corner's vertex, in fan()'s
        /// order, for which `match` holds; empty when none does.
        template < typename Match >
        [[nodiscard]] std::optional< PolygonVertex > first_in_fan(
            const PolygonVertex& start, const Match& match ) const
        {
            // No list: a forward corner counts only before any other match;
            // the corners met backwards go in front, the last one met first.
            std::optional< PolygonVertex > found;
            if( match( start ) )
            {
                found = start;
            }
            walk_fan( start, [&]( const PolygonVertex& corner, bool backward ) {
                if( ( backward || !found ) && match( corner ) )
                {
                    found = corner;
                }
            } );
            return found;
        }

        /// The fan of the vertex's seed; empty without a valid seed.
        [[nodiscard]] PolygonsAroundVertex vertex_fan(
            index_t vertex_id, bool& on_border ) const
        {
            on_border = false;
            const auto& seed = this->seeds[vertex_id];
            if( !this->is_valid_seed( seed, vertex_id ) )
            {
                return {};
            }
            return fan( seed, on_border );
        }

        [[nodiscard]] PolygonsAroundVertex fan_from(
            const PolygonVertex& start ) const
        {
            bool on_border;
            return fan( start, on_border );
        }

        /// Adds `delta` to the corner count of every vertex of the polygon.
        void count_corners( index_t polygon, int delta )
        {
            const auto first = begin( polygon );
            for( local_index_t k = 0; k < size( polygon ); k++ )
            {
                corner_counts[corner_vertices[first + k]] += delta;
            }
        }

        void recount_corners()
        {
            std::fill( corner_counts.begin(), corner_counts.end(), 0 );
            for( index_t p = 0; p < nb_polygons(); p++ )
            {
                if( this->active( p ) )
                {
                    count_corners( p, 1 );
                }
            }
        }

        bool triangulated;
        VertexStorage< dimension > vertices;
        // Per vertex: the active corners using it, all fans together.
        std::vector< index_t > corner_counts;
        std::vector< index_t > corner_vertices;
        // Empty, or one entry per corner.
        std::vector< index_t > corner_adjacents;
        // Polygonal surfaces only: first corner of each polygon, plus the
        // end; triangles start at 3 * p.
        std::vector< index_t > offsets;
        mutable AttributeManager polygon_attributes;
    };
} // namespace morvel::detail
