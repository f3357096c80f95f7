#include <calvex/cutter_surface/cut_along_path.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include <calvex/cutter_surface/check_cut_along_path.hpp>
#include <calvex/modifier_surface/surface_edits.hpp>
#include <lumbra/basic/lumbra_exception.hpp>

namespace
{
    using namespace morvel;

    using VertexPair = std::pair< index_t, index_t >;

    VertexPair unordered( index_t v0, index_t v1 )
    {
        return v0 < v1 ? VertexPair{ v0, v1 } : VertexPair{ v1, v0 };
    }

    using EdgeSources = decltype( MultiMapping< PolygonEdge >::sources );

    // The working state of one cut. Cuts run by the thousand per surface:
    // the containers live on with their capacity, per thread, and are only
    // cleared between cuts.
    struct CutScratch
    {
        void clear()
        {
            chain.clear();
            chain_vertices.clear();
            sources.clear();
            origins.clear();
            origin_groups.clear();
            groups.clear();
            made.clear();
            made_triangles.clear();
            made_fans.clear();
            path_edges.clear();
        }

        // The vertices the path runs through, from `from` to `to`.
        std::vector< index_t > chain;
        absl::flat_hash_set< index_t > chain_vertices;
        // Triangles made by the cut are appended to the surface, so they
        // are numbered from the count before the cut: for each, the
        // pre-cut triangle it comes from and, per local edge, the pre-cut
        // half-edge it lies along (the empty edge when none).
        std::vector< PolygonEdge > sources;
        std::vector< index_t > origins;
        // A triangle of a retriangulation covers several pre-cut
        // triangles: its index in `groups`, which lists them (NO_ID for a
        // triangle with one origin).
        std::vector< index_t > origin_groups;
        std::vector< absl::InlinedVector< index_t, 8 > > groups;
        // The vertices this cut made, in order.
        std::vector< index_t > made;
        // The vertices of each triangle made by the cut, numbered as in
        // `origins`: triangles are never edited, only replaced.
        std::vector< std::array< index_t, 3 > > made_triangles;
        // Per vertex in `made`, the triangles made by the cut around it,
        // active or not.
        std::vector< absl::InlinedVector< index_t, 8 > > made_fans;
        // The path's own half-edges, sorted once the chain is complete.
        std::vector< PolygonEdge > path_edges;
        std::vector< ElementReplacement< 3 > > replacements;
    };

    CutScratch& cut_scratch()
    {
        thread_local CutScratch scratch;
        return scratch;
    }

    template < index_t dimension >
    class CutAlongPath
    {
    public:
        CutAlongPath( const TriangulatedSurface< dimension >& surface,
            TriangulatedSurfaceBuilder< dimension >& builder, index_t from,
            index_t to,
            std::span< const GeometricSurfacePath< dimension > > cuts )
            : surface_( surface ),
              builder_( builder ),
              from_( from ),
              to_( to ),
              cuts_( cuts ),
              first_created_( surface.nb_polygons() ),
              scratch_( cut_scratch() ),
              chain_( scratch_.chain ),
              chain_vertices_( scratch_.chain_vertices ),
              made_( scratch_.made )
        {
            scratch_.clear();
        }

        // Carries out the cut as `check`, the check of this very cut on the
        // surface as it stands, resolved it.
        SurfaceCutPathInfo< dimension > run( CutAlongPathCheck check )
        {
            points_ = std::move( check.points );
            retriangulations_ = std::move( check.retriangulations );
            nb_vertices_ = surface_.nb_vertices();
            chain_.reserve( cuts_.size() + 2 );
            chain_.push_back( from_ );
            chain_vertices_.insert( from_ );
            std::size_t next = 0;
            const auto retriangulate_at = [&]( std::size_t c ) {
                if( next < retriangulations_.size()
                    && retriangulations_[next].after == c )
                {
                    retriangulate( retriangulations_[next] );
                    next++;
                }
            };
            for( std::size_t c = 0; c < cuts_.size(); c++ )
            {
                if( points_[c].vertex == NO_ID )
                {
                    // Crossed by the new edge of a retriangulation.
                    continue;
                }
                const auto vertex = point_vertex( c );
                retriangulate_at( c );
                reach( vertex, c );
            }
            retriangulate_at( cuts_.size() );
            reach( to_, cuts_.size() );
            return report();
        }

    private:
        std::string point_name( std::size_t c, bool first_word ) const
        {
            if( c == cuts_.size() )
            {
                return first_word ? "The end vertex" : "the end vertex";
            }
            return absl::StrCat( first_word ? "Cut point " : "cut point ", c );
        }

        // The vertex the cut passes through at cut point c, as the check
        // resolved it: an existing vertex, one this cut made, or a new
        // vertex splitting the half-edge the check named.
        index_t point_vertex( std::size_t c )
        {
            const auto& point = points_[c];
            if( !point.split )
            {
                return cut_vertex( point.vertex );
            }
            const auto side = half_edge( cut_vertex( ( *point.split )[0] ),
                cut_vertex( ( *point.split )[1] ) );
            if( !side )
            {
                throw lumbra_exception( "[cut_along_path] ",
                    point_name( c, true ), " cannot be joined to vertex ",
                    chain_.back() );
            }
            return split( *side, cuts_[c].point );
        }

        // The check numbers the vertices this cut makes after the surface's.
        index_t cut_vertex( index_t checked ) const
        {
            return checked < nb_vertices_ ? checked
                                          : made_[checked - nb_vertices_];
        }

        // The half-edge from `start` to `end`, or else the one across the
        // half-edge from `end` to `start`.
        std::optional< PolygonEdge > half_edge(
            index_t start, index_t end ) const
        {
            if( start >= nb_vertices_ || end >= nb_vertices_ )
            {
                if( const auto known = half_edge_at_made( start, end ) )
                {
                    return *known;
                }
            }
            if( const auto edge =
                    surface_.polygon_edge_from_vertices( start, end ) )
            {
                return edge;
            }
            if( const auto reverse =
                    surface_.polygon_edge_from_vertices( end, start ) )
            {
                return surface_.polygon_adjacent_edge( *reverse );
            }
            return std::nullopt;
        }

        struct MadeHalfEdges
        {
            index_t count{ 0 };
            PolygonEdge first;
        };

        // The active half-edges from `start` to `end` among the triangles
        // this cut made.
        MadeHalfEdges made_half_edges( index_t start, index_t end ) const
        {
            MadeHalfEdges found;
            // Such a half-edge lies in a triangle around either end.
            const auto& fan = scratch_.made_fans[made_slot(
                start >= nb_vertices_ ? start : end )];
            for( const auto polygon : fan )
            {
                const auto& vertices =
                    scratch_.made_triangles[polygon - first_created_];
                for( local_index_t e = 0; e < 3; e++ )
                {
                    if( vertices[e] != start || vertices[( e + 1 ) % 3] != end )
                    {
                        continue;
                    }
                    if( surface_.is_polygon_active( polygon ) )
                    {
                        if( found.count == 0 )
                        {
                            found.first = PolygonEdge{ polygon, e };
                        }
                        found.count++;
                    }
                }
            }
            return found;
        }

        // The position in `made` of a vertex this cut made.
        std::size_t made_slot( index_t vertex ) const
        {
            const std::size_t guess = vertex - nb_vertices_;
            if( guess < made_.size() && made_[guess] == vertex )
            {
                return guess;
            }
            return static_cast< std::size_t >(
                std::find( made_.begin(), made_.end(), vertex )
                - made_.begin() );
        }

        // half_edge without walking a fan where an end is a vertex this cut
        // made: every triangle around such a vertex is one the cut made, and
        // they form a single fan, so the fan walk would find the same
        // half-edge. Empty when the answer needs the walk (a repeated
        // half-edge, or a pre-cut start whose fan may be pinched).
        std::optional< std::optional< PolygonEdge > > half_edge_at_made(
            index_t start, index_t end ) const
        {
            const auto forward = made_half_edges( start, end );
            if( forward.count > 1 )
            {
                return std::nullopt;
            }
            if( forward.count == 1 && start >= nb_vertices_ )
            {
                return forward.first;
            }
            if( forward.count == 0 && end < nb_vertices_ )
            {
                // The whole fan of `start` is known to hold no such
                // half-edge; the way back is searched around `end`.
                return std::nullopt;
            }
            const auto backward = made_half_edges( end, start );
            if( backward.count > 1 )
            {
                return std::nullopt;
            }
            const auto across =
                backward.count == 1
                    ? surface_.polygon_adjacent_edge( backward.first )
                    : std::nullopt;
            if( forward.count == 0 )
            {
                return std::optional< std::optional< PolygonEdge > >{ across };
            }
            // A pre-cut start: its fan walk finds the only forward
            // half-edge or nothing, and then the way back gives it.
            if( across == forward.first )
            {
                return forward.first;
            }
            return std::nullopt;
        }

        // Replaces the triangles the check named by its new ones. A
        // triangle not found as named means the surface is not the one the
        // check read: a fault of the caller, not a refusal.
        void retriangulate( const CutRetriangulation& retriangulation )
        {
            absl::InlinedVector< index_t, 16 > old_triangles;
            for( const auto& corners : retriangulation.removed )
            {
                const auto edge = half_edge(
                    cut_vertex( corners[0] ), cut_vertex( corners[1] ) );
                if( !edge || !surface_.is_polygon_active( edge->polygon )
                    || opposite_vertex( surface_, *edge )
                           != cut_vertex( corners[2] ) )
                {
                    throw lumbra_exception( "[cut_along_path] The surface "
                                            "changed since the cut was "
                                            "checked" );
                }
                old_triangles.push_back( edge->polygon );
            }
            auto& replacements = scratch_.replacements;
            replacements.clear();
            for( const auto& corners : retriangulation.created )
            {
                replacements.push_back(
                    { { cut_vertex( corners[0] ), cut_vertex( corners[1] ),
                          cut_vertex( corners[2] ) },
                        old_triangles.front() } );
            }
            const auto created = replace_polygons( surface_, builder_,
                std::span< const index_t >{
                    old_triangles.data(), old_triangles.size() },
                std::span< const ElementReplacement< 3 > >{ replacements } );
            const auto nb_created = surface_.nb_polygons() - first_created_;
            scratch_.sources.resize( 3 * std::size_t{ nb_created } );
            scratch_.origins.resize( nb_created );
            scratch_.origin_groups.resize( nb_created, NO_ID );
            auto& group = scratch_.groups.emplace_back();
            for( const auto old : old_triangles )
            {
                if( old < first_created_ )
                {
                    group.push_back( old );
                    continue;
                }
                const auto slot = old - first_created_;
                if( scratch_.origin_groups[slot] == NO_ID )
                {
                    group.push_back( scratch_.origins[slot] );
                    continue;
                }
                const auto& earlier =
                    scratch_.groups[scratch_.origin_groups[slot]];
                group.insert( group.end(), earlier.begin(), earlier.end() );
            }
            std::sort( group.begin(), group.end() );
            group.erase(
                std::unique( group.begin(), group.end() ), group.end() );
            const auto group_id =
                static_cast< index_t >( scratch_.groups.size() - 1 );
            // Each side of a new triangle is matched against every old
            // one: their corners are read once.
            absl::InlinedVector< std::array< index_t, 3 >, 16 > old_corners;
            for( const auto old : old_triangles )
            {
                old_corners.push_back( surface_.triangle_vertices( old ) );
            }
            for( std::size_t r = 0; r < created.size(); r++ )
            {
                const auto polygon = created[r];
                const auto& corners = replacements[r].vertices;
                scratch_.origins[polygon - first_created_] = group.front();
                scratch_.origin_groups[polygon - first_created_] = group_id;
                for( local_index_t e = 0; e < 3; e++ )
                {
                    const PolygonEdge edge{ polygon, e };
                    const auto old = old_side( old_triangles, old_corners,
                        corners[e], corners[( e + 1 ) % 3] );
                    const auto* source = source_of( old );
                    scratch_.sources[created_slot( edge )] =
                        source == nullptr ? old : *source;
                }
            }
            record_made();
        }

        // The side from `start` to `end` of one of the triangles (whose
        // corners are given alongside), or the empty edge when none has it.
        static PolygonEdge old_side( std::span< const index_t > triangles,
            std::span< const std::array< index_t, 3 > > corners, index_t start,
            index_t end )
        {
            for( std::size_t t = 0; t < triangles.size(); t++ )
            {
                for( local_index_t e = 0; e < 3; e++ )
                {
                    if( corners[t][e] == start
                        && corners[t][( e + 1 ) % 3] == end )
                    {
                        return PolygonEdge{ triangles[t], e };
                    }
                }
            }
            return PolygonEdge{};
        }

        // Keeps the corners of the triangles made since the last call, and
        // the fans of the vertices this cut made.
        void record_made()
        {
            for( auto polygon =
                     first_created_
                     + static_cast< index_t >( scratch_.made_triangles.size() );
                 polygon < surface_.nb_polygons(); polygon++ )
            {
                const auto vertices = surface_.triangle_vertices( polygon );
                scratch_.made_triangles.push_back( vertices );
                for( const auto vertex : vertices )
                {
                    if( vertex >= nb_vertices_ )
                    {
                        scratch_.made_fans[made_slot( vertex )].push_back(
                            polygon );
                    }
                }
            }
        }

        index_t split(
            const PolygonEdge& edge, const Point< dimension >& point )
        {
            const auto v0 = surface_.polygon_edge_vertex( edge, 0 );
            const auto v1 = surface_.polygon_edge_vertex( edge, 1 );
            const auto record =
                split_polygon_edge( surface_, builder_, edge, point );
            const auto nb_created = surface_.nb_polygons() - first_created_;
            scratch_.sources.resize( 3 * std::size_t{ nb_created } );
            scratch_.origins.resize( nb_created );
            scratch_.origin_groups.resize( nb_created, NO_ID );
            for( const auto& side : record.edges )
            {
                for( const auto& [created, old] : side )
                {
                    const auto* source = source_of( old );
                    scratch_.sources[created_slot( created )] =
                        source == nullptr ? old : *source;
                }
            }
            for( const auto& side : record.polygons )
            {
                for( const auto& [created, old] : side )
                {
                    const auto slot = created - first_created_;
                    if( old < first_created_ )
                    {
                        scratch_.origins[slot] = old;
                        continue;
                    }
                    scratch_.origins[slot] =
                        scratch_.origins[old - first_created_];
                    scratch_.origin_groups[slot] =
                        scratch_.origin_groups[old - first_created_];
                }
            }
            made_.push_back( record.vertex );
            scratch_.made_fans.emplace_back();
            record_made();
            // A later point on an edge the chain already runs along puts
            // the new vertex into the chain between the edge's ends.
            if( chain_vertices_.contains( v0 )
                && chain_vertices_.contains( v1 ) )
            {
                for( std::size_t i = 0; i + 1 < chain_.size(); i++ )
                {
                    if( unordered( chain_[i], chain_[i + 1] )
                        == unordered( v0, v1 ) )
                    {
                        chain_.insert( chain_.begin() + i + 1, record.vertex );
                        chain_vertices_.insert( record.vertex );
                        break;
                    }
                }
            }
            return record.vertex;
        }

        // Extends the chain to `vertex`, which must share an edge with its
        // current end.
        void reach( index_t vertex, std::size_t c )
        {
            const auto current = chain_.back();
            if( vertex == current )
            {
                return;
            }
            if( !half_edge( current, vertex ) && !half_edge( vertex, current ) )
            {
                throw lumbra_exception( "[cut_along_path] ",
                    point_name( c, true ), " (vertex ", vertex,
                    ") shares no edge with vertex ", current, " before it" );
            }
            chain_.push_back( vertex );
            chain_vertices_.insert( vertex );
        }

        std::size_t created_slot( const PolygonEdge& edge ) const
        {
            return 3 * std::size_t{ edge.polygon - first_created_ } + edge.edge;
        }

        // The pre-cut half-edge (or the empty edge) a half-edge made by
        // this cut lies along; null for a half-edge of the surface before
        // the cut.
        const PolygonEdge* source_of( const PolygonEdge& edge ) const
        {
            if( edge.polygon == NO_ID || edge.polygon < first_created_ )
            {
                return nullptr;
            }
            return &scratch_.sources[created_slot( edge )];
        }

        // The pre-cut half-edges a half-edge of the cut surface lies along.
        EdgeSources sources_of( const PolygonEdge& edge ) const
        {
            const auto* source = source_of( edge );
            if( source == nullptr )
            {
                return { edge };
            }
            if( source->polygon == NO_ID )
            {
                return {};
            }
            return { *source };
        }

        SurfaceCutPathInfo< dimension > report() const
        {
            SurfaceCutPathInfo< dimension > info;
            auto& path_edges = scratch_.path_edges;
            info.left_path_edges.reserve( chain_.size() );
            info.right_path_edges.reserve( chain_.size() );
            for( std::size_t i = 0; i + 1 < chain_.size(); i++ )
            {
                const auto left = half_edge( chain_[i], chain_[i + 1] );
                const auto right = half_edge( chain_[i + 1], chain_[i] );
                if( left )
                {
                    info.left_path_edges.push_back(
                        { *left, sources_of( *left ) } );
                    path_edges.push_back( *left );
                }
                if( right )
                {
                    info.right_path_edges.push_back(
                        { *right, sources_of( *right ) } );
                    path_edges.push_back( *right );
                }
            }
            std::sort( path_edges.begin(), path_edges.end() );
            const auto end_created = surface_.nb_polygons();
            info.polygons.reserve( end_created - first_created_ );
            info.edges.reserve(
                3 * std::size_t{ end_created - first_created_ } );
            for( auto polygon = first_created_; polygon < end_created;
                 polygon++ )
            {
                if( !surface_.is_polygon_active( polygon ) )
                {
                    continue;
                }
                const auto slot = polygon - first_created_;
                const auto group = scratch_.origin_groups[slot];
                if( group == NO_ID )
                {
                    info.polygons.push_back(
                        { polygon, { scratch_.origins[slot] } } );
                }
                else
                {
                    const auto& origins = scratch_.groups[group];
                    info.polygons.push_back(
                        { polygon, { origins.begin(), origins.end() } } );
                }
                for( local_index_t e = 0; e < 3; e++ )
                {
                    const PolygonEdge edge{ polygon, e };
                    if( std::binary_search(
                            path_edges.begin(), path_edges.end(), edge ) )
                    {
                        continue;
                    }
                    auto sources = sources_of( edge );
                    if( !sources.empty() )
                    {
                        info.edges.push_back( { edge, std::move( sources ) } );
                    }
                }
            }
            return info;
        }

    private:
        const TriangulatedSurface< dimension >& surface_;
        TriangulatedSurfaceBuilder< dimension >& builder_;
        index_t from_;
        index_t to_;
        std::span< const GeometricSurfacePath< dimension > > cuts_;
        // The first triangle this cut makes.
        index_t first_created_;
        CutScratch& scratch_;
        std::vector< index_t >& chain_;
        absl::flat_hash_set< index_t >& chain_vertices_;
        std::vector< index_t >& made_;
        // How each cut point is met, and the retriangulations in order.
        std::vector< CutPointResolution > points_;
        std::vector< CutRetriangulation > retriangulations_;
        index_t nb_vertices_{ 0 };
    };

    // Carries out a checked cut, or gives back the check's refusal.
    template < index_t dimension >
    CutAlongPathAttempt< dimension > carry_out(
        const TriangulatedSurface< dimension >& surface,
        TriangulatedSurfaceBuilder< dimension >& builder, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts,
        CutAlongPathCheck check )
    {
        if( !check.can_cut() )
        {
            return { std::move( check.refusal ), {} };
        }
        return { {},
            CutAlongPath< dimension >{ surface, builder, from, to, cuts }.run(
                std::move( check ) ) };
    }

    // What cut_along_path answers for an attempt: the cut, or the refusal
    // thrown.
    template < index_t dimension >
    SurfaceCutPathInfo< dimension > made_or_thrown(
        CutAlongPathAttempt< dimension > attempt )
    {
        if( !attempt.was_cut() )
        {
            throw lumbra_exception( "[cut_along_path] ", attempt.refusal );
        }
        return std::move( attempt.info );
    }
} // namespace

namespace morvel
{
    template < index_t dimension >
    CutAlongPathAttempt< dimension > try_cut_along_path(
        const TriangulatedSurface< dimension >& surface,
        TriangulatedSurfaceBuilder< dimension >& builder, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts )
    {
        return carry_out( surface, builder, from, to, cuts,
            check_cut_along_path( surface, from, to, cuts ) );
    }

    template < index_t dimension >
    CutAlongPathAttempt< dimension > try_cut_along_path(
        const TriangulatedSurface< dimension >& surface,
        TriangulatedSurfaceBuilder< dimension >& builder, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts,
        const CutEdgeRemoval& removal )
    {
        return carry_out( surface, builder, from, to, cuts,
            check_cut_along_path( surface, from, to, cuts, removal ) );
    }

    template < index_t dimension >
    SurfaceCutPathInfo< dimension > cut_along_path(
        const TriangulatedSurface< dimension >& surface,
        TriangulatedSurfaceBuilder< dimension >& builder, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts,
        const CutEdgeRemoval& removal )
    {
        return made_or_thrown(
            try_cut_along_path( surface, builder, from, to, cuts, removal ) );
    }

    template < index_t dimension >
    SurfaceCutPathInfo< dimension > cut_along_path(
        const TriangulatedSurface< dimension >& surface,
        TriangulatedSurfaceBuilder< dimension >& builder, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts )
    {
        return made_or_thrown(
            try_cut_along_path( surface, builder, from, to, cuts ) );
    }

    template SurfaceCutPathInfo< 2 > cut_along_path(
        const TriangulatedSurface< 2 >&, TriangulatedSurfaceBuilder< 2 >&,
        index_t, index_t, std::span< const GeometricSurfacePath< 2 > > );
    template SurfaceCutPathInfo< 3 > cut_along_path(
        const TriangulatedSurface< 3 >&, TriangulatedSurfaceBuilder< 3 >&,
        index_t, index_t, std::span< const GeometricSurfacePath< 3 > > );
#define MORVEL_TRY_CUT_ALONG_PATH( d )                                         \
    template CutAlongPathAttempt< d > try_cut_along_path(                      \
        const TriangulatedSurface< d >&, TriangulatedSurfaceBuilder< d >&,     \
        index_t, index_t, std::span< const GeometricSurfacePath< d > > );      \
    template CutAlongPathAttempt< d > try_cut_along_path(                      \
        const TriangulatedSurface< d >&, TriangulatedSurfaceBuilder< d >&,     \
        index_t, index_t, std::span< const GeometricSurfacePath< d > >,        \
        const CutEdgeRemoval& );                                               \
    template SurfaceCutPathInfo< d > cut_along_path(                           \
        const TriangulatedSurface< d >&, TriangulatedSurfaceBuilder< d >&,     \
        index_t, index_t, std::span< const GeometricSurfacePath< d > >,        \
        const CutEdgeRemoval& )
    MORVEL_TRY_CUT_ALONG_PATH( 2 );
    MORVEL_TRY_CUT_ALONG_PATH( 3 );
#undef MORVEL_TRY_CUT_ALONG_PATH
} // namespace morvel
