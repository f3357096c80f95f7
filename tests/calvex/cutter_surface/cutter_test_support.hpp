#pragma once
// What the cutter tests share beyond the grids: a straight walk that traces
// a path between two vertices of a grid, and the check of a cut's promises.

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <gtest/gtest.h>

#include <calvex/cutter_surface/cut_along_path.hpp>
#include <calvex/cutter_surface/determine_cuts.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/intersection.hpp>
#include <lumbra/geometry/intersection_detection.hpp>
#include <lumbra/geometry/predicates.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

#include <support/surface_validator.hpp>

#include <support/mesh_measures.hpp>

#include "cutter_grids.hpp"

namespace morvel::test
{
    /// The grid seen from above: (x, y).
    template < index_t dimension >
    Point2D plan( const Point< dimension >& point )
    {
        return Point2D{ { point.value( 0 ), point.value( 1 ) } };
    }

    template < index_t dimension >
    Point2D plan_point(
        const TriangulatedSurface< dimension >& surface, index_t vertex )
    {
        return plan( surface.point( vertex ) );
    }

    /// The half-edge from start to end, when there is one.
    template < index_t dimension >
    std::optional< PolygonEdge > directed_edge(
        const TriangulatedSurface< dimension >& surface, index_t start,
        index_t end )
    {
        for( const auto& corner : surface.polygons_around_vertex( start ) )
        {
            const PolygonEdge edge{ corner };
            if( surface.polygon_edge_vertex( edge, 1 ) == end )
            {
                return edge;
            }
            const auto previous = surface.previous_polygon_edge( edge );
            if( surface.polygon_edge_vertex( previous, 0 ) == end )
            {
                if( const auto twin =
                        surface.polygon_adjacent_edge( previous ) )
                {
                    return twin;
                }
            }
        }
        return std::nullopt;
    }

    /// The straight path from `from` to `to` over a grid seen from above
    /// (the 2D grid, or the bent one, whose vertical plane through the two
    /// vertices is that segment seen from above): the vertex step of
    /// `from`, the edges crossed and vertices met in order, the vertex step
    /// of `to`. Empty when the walk gets lost (never on a convex grid).
    template < index_t dimension >
    std::vector< SurfacePath > straight_path(
        const TriangulatedSurface< dimension >& surface, index_t from,
        index_t to )
    {
        const Segment2D line{ plan_point( surface, from ),
            plan_point( surface, to ) };
        const auto side = [&]( index_t vertex ) {
            return point_side_to_segment( plan_point( surface, vertex ), line );
        };
        std::vector< SurfacePath > path{ SurfacePath{ from } };
        auto current = from;
        for( index_t round = 0; round < 4 * surface.nb_polygons() + 4; round++ )
        {
            if( current == to )
            {
                return path;
            }
            if( directed_edge( surface, current, to )
                || directed_edge( surface, to, current ) )
            {
                path.emplace_back( to );
                return path;
            }
            // Leave the current vertex through the opposite edge of the
            // triangle around it that the segment crosses ahead.
            const Vector2D ahead{ plan_point( surface, current ),
                plan_point( surface, to ) };
            std::optional< PolygonEdge > exit;
            Position position{ Position::outside };
            for( const auto& corner :
                surface.polygons_around_vertex( current ) )
            {
                const auto edge =
                    surface.next_polygon_edge( PolygonEdge{ corner } );
                const Segment2D segment{
                    plan_point(
                        surface, surface.polygon_edge_vertex( edge, 0 ) ),
                    plan_point(
                        surface, surface.polygon_edge_vertex( edge, 1 ) )
                };
                const auto on_edge =
                    segment_segment_intersection_detection( segment, line )
                        .first;
                if( on_edge == Position::outside
                    || on_edge == Position::parallel )
                {
                    continue;
                }
                const auto crossing =
                    segment_segment_intersection( segment, line );
                if( !crossing.has_intersection()
                    || Vector2D{ plan_point( surface, current ),
                           *crossing.result }
                               .dot( ahead )
                           <= 0. )
                {
                    continue;
                }
                exit = edge;
                position = on_edge;
                break;
            }
            if( !exit )
            {
                return {};
            }
            path.emplace_back( surface, *exit, position );
            if( path.back().has_vertex() )
            {
                current = path.back().vertex;
                continue;
            }
            // Cross triangles until the segment meets a vertex.
            auto entry = *exit;
            for( index_t step = 0; step <= surface.nb_polygons(); step++ )
            {
                const auto twin = surface.polygon_adjacent_edge( entry );
                if( !twin )
                {
                    return {};
                }
                const auto next = surface.next_polygon_edge( *twin );
                const auto previous = surface.previous_polygon_edge( *twin );
                const auto opposite =
                    surface.polygon_edge_vertex( previous, 0 );
                const auto opposite_side = side( opposite );
                if( opposite_side == Side::zero )
                {
                    path.emplace_back( surface, previous, Position::vertex0 );
                    current = opposite;
                    break;
                }
                entry =
                    opposite_side
                            == side( surface.polygon_edge_vertex( *twin, 0 ) )
                        ? next
                        : previous;
                path.emplace_back( surface, entry, Position::inside );
            }
        }
        return {};
    }

    /// The cut points of straight_path: across the segment in 2D, across
    /// the vertical plane through the two vertices on the bent grid.
    template < index_t dimension >
    std::vector< GeometricSurfacePath< dimension > > straight_cuts(
        const TriangulatedSurface< dimension >& surface, index_t from,
        index_t to, std::span< const SurfacePath > path )
    {
        if constexpr( dimension == 2 )
        {
            return determine_cuts( surface, from, to, path );
        }
        else
        {
            const Vector3D along{ surface.point( from ), surface.point( to ) };
            const Plane plane{ along.cross( Vector3D{ { 0., 0., 1. } } ),
                surface.point( to ) };
            return determine_cuts( surface, from, to, plane, path );
        }
    }

    template < index_t dimension >
    double distance_to_edge( const Point< dimension >& point,
        const TriangulatedSurface< dimension >& surface,
        const PolygonEdge& edge )
    {
        return point_segment_distance( point, surface.segment( edge ) );
    }

    /// Everything a cut promises: the chain of path half-edges from `from`
    /// to `to` through every cut point, the left and right sides, every new
    /// half-edge along an old one reported with it, the replaced triangles
    /// reported and their area kept, the surface valid. Old triangles are
    /// read from `old`: a copy of the surface taken before the cut, which
    /// also lets the check assert that no vertex or triangle was rewritten
    /// and the whole area is unchanged, or the cut surface itself (whose
    /// replaced triangles stay readable), for a check whose cost follows the
    /// cut rather than the surface.
    template < index_t dimension >
    void check_cut_against( const TriangulatedSurface< dimension >& old,
        index_t nb_old_polygons,
        const TriangulatedSurface< dimension >& surface,
        const SurfaceCutPathInfo< dimension >& info, index_t from, index_t to,
        std::span< const GeometricSurfacePath< dimension > > cuts )
    {
        const bool copy = &old != &surface;
        EXPECT_SURFACE_VALID( surface );
        EXPECT_TRUE( info.vertices.empty() );
        absl::flat_hash_map< index_t, index_t > origin_of;
        absl::flat_hash_set< index_t > origins;
        double created_area = 0.;
        for( const auto& mapping : info.polygons )
        {
            ASSERT_EQ( mapping.sources.size(), 1u );
            EXPECT_GE( mapping.key, nb_old_polygons );
            EXPECT_TRUE( surface.is_polygon_active( mapping.key ) );
            const auto origin = mapping.sources.front();
            ASSERT_LT( origin, nb_old_polygons );
            EXPECT_FALSE( surface.is_polygon_active( origin ) );
            origin_of[mapping.key] = origin;
            origins.insert( origin );
            created_area += surface.triangle_area( mapping.key );
        }
        double replaced_area = 0.;
        for( const auto origin : origins )
        {
            replaced_area += old.triangle_area( origin );
        }
        EXPECT_NEAR(
            created_area, replaced_area, 1e-9 * ( 1. + replaced_area ) );
        if( copy )
        {
            // Nothing existing is rewritten, every replaced triangle is
            // reported, the area is unchanged.
            EXPECT_NEAR( active_area( surface ), active_area( old ),
                1e-9 * active_area( old ) );
            ASSERT_GE( surface.nb_vertices(), old.nb_vertices() );
            for( index_t v = 0; v < old.nb_vertices(); v++ )
            {
                ASSERT_EQ( surface.point( v ), old.point( v ) )
                    << "vertex " << v;
            }
            for( index_t t = 0; t < old.nb_polygons(); t++ )
            {
                ASSERT_EQ(
                    surface.triangle_vertices( t ), old.triangle_vertices( t ) )
                    << "triangle " << t;
                if( old.is_polygon_active( t )
                    && !surface.is_polygon_active( t ) )
                {
                    EXPECT_TRUE( origins.contains( t ) )
                        << "triangle " << t << " replaced but not reported";
                }
            }
        }

        // The path keys form one chain from `from` to `to`.
        const auto& left = info.left_path_edges;
        const auto& right = info.right_path_edges;
        std::vector< index_t > chain{ from };
        std::size_t l = 0;
        std::size_t r = 0;
        while( l < left.size() || r < right.size() )
        {
            const auto current = chain.back();
            auto next = NO_ID;
            if( l < left.size()
                && surface.polygon_edge_vertex( left[l].key, 0 ) == current )
            {
                next = surface.polygon_edge_vertex( left[l].key, 1 );
                l++;
            }
            if( r < right.size()
                && surface.polygon_edge_vertex( right[r].key, 1 ) == current )
            {
                const auto other =
                    surface.polygon_edge_vertex( right[r].key, 0 );
                EXPECT_TRUE( next == NO_ID || next == other );
                next = other;
                r++;
            }
            ASSERT_NE( next, NO_ID )
                << "path half-edges break after vertex " << current;
            chain.push_back( next );
        }
        EXPECT_EQ( chain.back(), to );
        const auto side_of = [&]( const PolygonEdge& key, index_t u,
                                 index_t v ) {
            const auto opposite = surface.polygon_edge_vertex(
                surface.previous_polygon_edge( key ), 0 );
            return point_side_to_segment( plan_point( surface, opposite ),
                Segment2D{
                    plan_point( surface, u ), plan_point( surface, v ) } );
        };
        for( const auto& mapping : left )
        {
            EXPECT_TRUE( surface.is_polygon_active( mapping.key.polygon ) );
            EXPECT_EQ( side_of( mapping.key,
                           surface.polygon_edge_vertex( mapping.key, 0 ),
                           surface.polygon_edge_vertex( mapping.key, 1 ) ),
                Side::positive );
        }
        for( const auto& mapping : right )
        {
            EXPECT_TRUE( surface.is_polygon_active( mapping.key.polygon ) );
            // Seen along the path (from the key's end to its start), the
            // triangle is on the right.
            EXPECT_EQ( side_of( mapping.key,
                           surface.polygon_edge_vertex( mapping.key, 1 ),
                           surface.polygon_edge_vertex( mapping.key, 0 ) ),
                Side::negative );
        }
        // Every path edge with a triangle on each side has both.
        for( std::size_t i = 0; i + 1 < chain.size(); i++ )
        {
            const auto forward =
                directed_edge( surface, chain[i], chain[i + 1] );
            const auto backward =
                directed_edge( surface, chain[i + 1], chain[i] );
            EXPECT_TRUE( forward || backward );
        }
        EXPECT_EQ( l, left.size() );
        EXPECT_EQ( r, right.size() );

        // The chain passes through every cut point in order.
        std::size_t at = 0;
        for( std::size_t c = 0; c < cuts.size(); c++ )
        {
            const auto& cut = cuts[c];
            const auto found = std::find_if(
                chain.begin() + at, chain.end(), [&]( index_t vertex ) {
                    return cut.vertex != NO_ID
                               ? vertex == cut.vertex
                               : point_point_distance(
                                     surface.point( vertex ), cut.point )
                                     <= 1e-6;
                } );
            ASSERT_NE( found, chain.end() ) << "cut point " << c << " missed";
            at = static_cast< std::size_t >( found - chain.begin() );
        }

        // Every new half-edge along an old one is reported with it, and
        // every reported source lies under its key.
        absl::flat_hash_map< PolygonEdge, std::vector< PolygonEdge > > sources;
        for( const auto* list : { &info.edges, &left, &right } )
        {
            for( const auto& mapping : *list )
            {
                for( const auto& source : mapping.sources )
                {
                    ASSERT_LT( source.polygon, nb_old_polygons );
                    for( const local_index_t end : { 0, 1 } )
                    {
                        EXPECT_LT(
                            distance_to_edge(
                                surface.point( surface.polygon_edge_vertex(
                                    mapping.key, end ) ),
                                old, source ),
                            1e-9 );
                    }
                    sources[mapping.key].push_back( source );
                }
                if( mapping.key.polygon < nb_old_polygons )
                {
                    ASSERT_EQ( mapping.sources.size(), 1u );
                    EXPECT_EQ( mapping.sources.front(), mapping.key );
                }
            }
        }
        for( const auto& [created, origin] : origin_of )
        {
            for( local_index_t e = 0; e < 3; e++ )
            {
                const PolygonEdge edge{ created, e };
                for( local_index_t o = 0; o < 3; o++ )
                {
                    const PolygonEdge old_edge{ origin, o };
                    bool along = true;
                    for( const local_index_t end : { 0, 1 } )
                    {
                        along =
                            along
                            && distance_to_edge(
                                   surface.point( surface.polygon_edge_vertex(
                                       edge, end ) ),
                                   old, old_edge )
                                   < 1e-9;
                    }
                    if( !along )
                    {
                        continue;
                    }
                    const auto found = sources.find( edge );
                    ASSERT_NE( found, sources.end() )
                        << "new half-edge " << created << ":" << int( e )
                        << " along an old one is not reported";
                    EXPECT_NE( std::find( found->second.begin(),
                                   found->second.end(), old_edge ),
                        found->second.end() );
                }
            }
        }
    }

    /// check_cut_against a copy of the surface taken before the cut.
    template < index_t dimension >
    void check_cut( const TriangulatedSurface< dimension >& before,
        const TriangulatedSurface< dimension >& surface,
        const SurfaceCutPathInfo< dimension >& info, index_t from, index_t to,
        std::span< const GeometricSurfacePath< dimension > > cuts )
    {
        check_cut_against(
            before, before.nb_polygons(), surface, info, from, to, cuts );
    }

    /// The cut of a straight path, checked by check_cut_against a copy of
    /// the surface taken before it (`copy`), or against the cut surface.
    template < index_t dimension >
    SurfaceCutPathInfo< dimension > straight_cut( TestGrid< dimension >& grid,
        index_t from, index_t to, bool copy = true )
    {
        const auto before = copy ? grid.surface->clone() : nullptr;
        const auto nb_old_polygons = grid.surface->nb_polygons();
        const auto path = straight_path( *grid.surface, from, to );
        EXPECT_FALSE( path.empty() ) << from << " -> " << to;
        const auto cuts = straight_cuts(
            *grid.surface, from, to, std::span< const SurfacePath >{ path } );
        auto info = cut_along_path( *grid.surface, *grid.builder, from, to,
            std::span< const GeometricSurfacePath< dimension > >{ cuts } );
        check_cut_against( before ? *before : *grid.surface, nb_old_polygons,
            *grid.surface, info, from, to,
            std::span< const GeometricSurfacePath< dimension > >{ cuts } );
        return info;
    }
} // namespace morvel::test
