#include <calvex/cutter_surface/check_cut_along_path.hpp>

#include <algorithm>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>
#include <absl/strings/str_cat.h>

#include <calvex/cutter_surface/internal/strip_retriangulation.hpp>
#include <calvex/modifier_common/snapping_detection.hpp>

namespace
{
    using namespace morvel;

    using VertexPair = std::pair< index_t, index_t >;
    using Triangle = std::array< index_t, 3 >;

    VertexPair edge_key( index_t v0, index_t v1 )
    {
        return v0 < v1 ? VertexPair{ v0, v1 } : VertexPair{ v1, v0 };
    }

    // The triangles a point of the path lies in: around a vertex, or on
    // both sides of an edge.
    using TrianglesOfPoint = absl::InlinedVector< index_t, 10 >;

    // A half-edge of the played surface: edge k runs from corner k to
    // corner k + 1.
    struct HalfEdge
    {
        [[nodiscard]] bool operator==( const HalfEdge& ) const = default;

        index_t triangle;
        local_index_t edge;
    };

    // A triangle around a vertex: the vertex's corner in it and the vertex
    // after it, so that the half-edge leaving the vertex is read in place.
    struct FanCorner
    {
        index_t triangle;
        local_index_t corner;
        index_t next;
    };

    // The triangles around one vertex as the check sees them: those of the
    // surface's fan, read once per check, with whether a played split
    // replaced them; then those the played splits made, in order.
    struct PlayedFan
    {
        bool original_read{ false };
        absl::InlinedVector< FanCorner, 10 > original;
        absl::InlinedVector< bool, 10 > replaced;
        absl::InlinedVector< FanCorner, 8 > made;
    };

    // Working containers of one check, kept per thread and cleared at the
    // start of the next, so that a check allocates only where it needs more
    // room than any check before it on that thread. A check calls no
    // other check, so one set per thread and dimension is enough.
    template < index_t dimension >
    struct CheckScratch
    {
        std::vector< Point< dimension > > points;
        std::vector< Triangle > triangles;
        std::vector< bool > active;
        absl::flat_hash_set< index_t > replaced;
        absl::flat_hash_map< index_t, PlayedFan > fans;
        absl::flat_hash_map< VertexPair, index_t > splits;
        std::vector< std::size_t > made_for;
        std::vector< index_t > parents;
        std::vector< std::array< PolygonEdge, 3 > > edge_sources;
        absl::flat_hash_set< VertexPair > chain_edges;
        std::vector< index_t > strip;
        std::vector< std::array< index_t, 2 > > crossed;
        std::vector< Triangle > strip_corners;
    };

    template < index_t dimension >
    CheckScratch< dimension >& check_scratch()
    {
        thread_local CheckScratch< dimension > scratch;
        scratch.points.clear();
        scratch.triangles.clear();
        scratch.active.clear();
        scratch.replaced.clear();
        scratch.fans.clear();
        scratch.splits.clear();
        scratch.made_for.clear();
        scratch.parents.clear();
        scratch.edge_sources.clear();
        scratch.chain_edges.clear();
        return scratch;
    }

    // The surface as the cut edits it, without editing it: the triangles the
    // played splits replaced, and those they made, numbered after the
    // surface's own as the builder will number them (vertices alike).
    template < index_t dimension >
    class PlayedSurface
    {
    public:
        PlayedSurface( const TriangulatedSurface< dimension >& surface,
            CheckScratch< dimension >& scratch )
            : surface_( surface ),
              nb_vertices_( surface.nb_vertices() ),
              nb_triangles_( surface.nb_polygons() ),
              points_( scratch.points ),
              triangles_( scratch.triangles ),
              active_( scratch.active ),
              replaced_( scratch.replaced ),
              fans_( scratch.fans ),
              parents_( scratch.parents ),
              edge_sources_( scratch.edge_sources )
        {
        }

        // The id the next played split gives its vertex.
        index_t next_vertex() const
        {
            return nb_vertices_ + static_cast< index_t >( points_.size() );
        }

        // The triangle of the surface a triangle is a piece of.
        index_t surface_triangle( index_t triangle ) const
        {
            return triangle < nb_triangles_
                       ? triangle
                       : parents_[triangle - nb_triangles_];
        }

        // The half-edge of the surface a half-edge lies along, or the empty
        // edge for one across the interior of a surface triangle.
        PolygonEdge surface_edge( const HalfEdge& edge ) const
        {
            if( edge.triangle < nb_triangles_ )
            {
                return PolygonEdge{ edge.triangle, edge.edge };
            }
            return edge_sources_[edge.triangle - nb_triangles_][edge.edge];
        }

        std::array< index_t, 3 > corners( index_t triangle ) const
        {
            return { corner( triangle, 0 ), corner( triangle, 1 ),
                corner( triangle, 2 ) };
        }

        // Replaces the triangles by new ones made of their vertices, as the
        // builder's replacement does: a new side along an old one keeps its
        // surface half-edge; the others have none.
        void replace( std::span< const index_t > old_triangles,
            std::span< const Triangle > created )
        {
            const auto parent = surface_triangle( old_triangles.front() );
            for( const auto& triangle : created )
            {
                std::array< PolygonEdge, 3 > sources;
                for( local_index_t k = 0; k < 3; k++ )
                {
                    sources[k] = old_side(
                        old_triangles, triangle[k], triangle[( k + 1 ) % 3] );
                }
                edge_sources_.push_back( sources );
                parents_.push_back( parent );
            }
            for( const auto triangle : old_triangles )
            {
                deactivate( triangle );
            }
            for( const auto& triangle : created )
            {
                add( triangle );
            }
        }

        const Point< dimension >& point( index_t vertex ) const
        {
            return vertex < nb_vertices_ ? surface_.point( vertex )
                                         : points_[vertex - nb_vertices_];
        }

        index_t corner( index_t triangle, local_index_t k ) const
        {
            return triangle < nb_triangles_
                       ? surface_.polygon_vertex( PolygonVertex{ triangle, k } )
                       : triangles_[triangle - nb_triangles_][k];
        }

        index_t edge_vertex( const HalfEdge& edge, local_index_t end ) const
        {
            return corner( edge.triangle,
                static_cast< local_index_t >( ( edge.edge + end ) % 3 ) );
        }

        index_t opposite( const HalfEdge& edge ) const
        {
            return edge_vertex( edge, 2 );
        }

        // The half-edge from start to end, searched around start.
        std::optional< HalfEdge > half_edge( index_t start, index_t end ) const
        {
            auto& fan = played_fan( start );
            for( std::size_t i = 0; i < fan.original.size(); i++ )
            {
                const auto& corner = fan.original[i];
                if( !fan.replaced[i] && corner.next == end )
                {
                    return HalfEdge{ corner.triangle, corner.corner };
                }
            }
            for( const auto& corner : fan.made )
            {
                if( corner.next == end
                    && active_[corner.triangle - nb_triangles_] )
                {
                    return HalfEdge{ corner.triangle, corner.corner };
                }
            }
            return std::nullopt;
        }

        std::optional< local_index_t > snapping_corner(
            index_t triangle, const Point< dimension >& point ) const
        {
            if( triangle < nb_triangles_ )
            {
                return detail::snapping_detection( surface_, triangle, point );
            }
            const auto& corners = triangles_[triangle - nb_triangles_];
            return detail::snapping_detection(
                std::array< Point< dimension >, 3 >{ this->point( corners[0] ),
                    this->point( corners[1] ), this->point( corners[2] ) },
                point );
        }

        // Splits the half-edge and its twin as split_polygon_edge does:
        // (start, end, opposite) gives (start, new, opposite) and
        // (new, end, opposite), side by side.
        index_t split( const HalfEdge& edge, const Point< dimension >& point )
        {
            const auto start = edge_vertex( edge, 0 );
            const auto end = edge_vertex( edge, 1 );
            absl::InlinedVector< HalfEdge, 2 > sides{ edge };
            if( const auto twin = half_edge( end, start ) )
            {
                sides.push_back( *twin );
            }
            const auto vertex =
                nb_vertices_ + static_cast< index_t >( points_.size() );
            points_.push_back( point );
            absl::InlinedVector< Triangle, 4 > created;
            for( const auto& side : sides )
            {
                const auto side_start = edge_vertex( side, 0 );
                const auto side_end = edge_vertex( side, 1 );
                const auto side_opposite = opposite( side );
                created.push_back( { side_start, vertex, side_opposite } );
                created.push_back( { vertex, side_end, side_opposite } );
                const auto along = surface_edge( side );
                const auto next = surface_edge( { side.triangle,
                    static_cast< local_index_t >( ( side.edge + 1 ) % 3 ) } );
                const auto previous = surface_edge( { side.triangle,
                    static_cast< local_index_t >( ( side.edge + 2 ) % 3 ) } );
                edge_sources_.push_back( { along, PolygonEdge{}, previous } );
                edge_sources_.push_back( { along, next, PolygonEdge{} } );
                parents_.push_back( surface_triangle( side.triangle ) );
                parents_.push_back( surface_triangle( side.triangle ) );
                deactivate( side.triangle );
            }
            for( const auto& triangle : created )
            {
                add( triangle );
            }
            return vertex;
        }

        // The triangles of the surface's fan of a vertex of the surface,
        // replaced or not.
        TrianglesOfPoint original_fan( index_t vertex ) const
        {
            TrianglesOfPoint triangles;
            for( const auto& corner : played_fan( vertex ).original )
            {
                triangles.push_back( corner.triangle );
            }
            return triangles;
        }

    private:
        void add( const Triangle& triangle )
        {
            const auto id =
                nb_triangles_ + static_cast< index_t >( triangles_.size() );
            triangles_.push_back( triangle );
            active_.push_back( true );
            for( local_index_t k = 0; k < 3; k++ )
            {
                fans_[triangle[k]].made.push_back(
                    { id, k, triangle[( k + 1 ) % 3] } );
            }
        }

        // The surface half-edge of the side from `start` to `end` of one of
        // the triangles, or the empty edge when none has that side.
        PolygonEdge old_side( std::span< const index_t > triangles,
            index_t start, index_t end ) const
        {
            for( const auto triangle : triangles )
            {
                for( local_index_t k = 0; k < 3; k++ )
                {
                    if( corner( triangle, k ) == start
                        && corner( triangle, ( k + 1 ) % 3 ) == end )
                    {
                        return surface_edge( { triangle, k } );
                    }
                }
            }
            return PolygonEdge{};
        }

        // The fan of a vertex, with the surface's part read on first use.
        PlayedFan& played_fan( index_t vertex ) const
        {
            auto& fan = fans_[vertex];
            if( vertex < nb_vertices_ && !fan.original_read )
            {
                // Most fans are read before the check replaces anything.
                const bool any_replaced = !replaced_.empty();
                for( const auto& corner :
                    surface_.polygons_around_vertex( vertex ) )
                {
                    const auto next = surface_.polygon_vertex(
                        surface_.next_polygon_vertex( corner ) );
                    fan.original.push_back(
                        { corner.polygon, corner.vertex, next } );
                    fan.replaced.push_back(
                        any_replaced && replaced_.contains( corner.polygon ) );
                }
                fan.original_read = true;
            }
            return fan;
        }

        void deactivate( index_t triangle )
        {
            if( triangle >= nb_triangles_ )
            {
                active_[triangle - nb_triangles_] = false;
                return;
            }
            replaced_.insert( triangle );
            // Fans read before are marked; those read later ask replaced_.
            for( local_index_t k = 0; k < 3; k++ )
            {
                const auto fan = fans_.find( corner( triangle, k ) );
                if( fan == fans_.end() )
                {
                    continue;
                }
                auto& original = fan->second.original;
                for( std::size_t i = 0; i < original.size(); i++ )
                {
                    if( original[i].triangle == triangle )
                    {
                        fan->second.replaced[i] = true;
                    }
                }
            }
        }

        const TriangulatedSurface< dimension >& surface_;
        index_t nb_vertices_;
        index_t nb_triangles_;
        std::vector< Point< dimension > >& points_;
        std::vector< Triangle >& triangles_;
        std::vector< bool >& active_;
        absl::flat_hash_set< index_t >& replaced_;
        // Filled as the check asks: a reference, so that the const queries
        // can read a fan once and keep it.
        absl::flat_hash_map< index_t, PlayedFan >& fans_;
        // Per played triangle, the surface triangle it is a piece of and
        // the surface half-edge of each of its sides.
        std::vector< index_t >& parents_;
        std::vector< std::array< PolygonEdge, 3 > >& edge_sources_;
    };

    template < index_t dimension >
    class CutCheck
    {
    public:
        CutCheck( const TriangulatedSurface< dimension >& surface, index_t from,
            index_t to,
            std::span< const GeometricSurfacePath< dimension > > cuts,
            const CutEdgeRemoval* removal )
            : CutCheck(
                surface, from, to, cuts, removal, check_scratch< dimension >() )
        {
        }

        CutCheck( const TriangulatedSurface< dimension >& surface, index_t from,
            index_t to,
            std::span< const GeometricSurfacePath< dimension > > cuts,
            const CutEdgeRemoval* removal, CheckScratch< dimension >& scratch )
            : surface_( surface ),
              played_( surface, scratch ),
              from_( from ),
              to_( to ),
              cuts_( cuts ),
              removal_( removal ),
              splits_( scratch.splits ),
              made_for_( scratch.made_for ),
              chain_edges_( scratch.chain_edges ),
              strip_( scratch.strip ),
              crossed_( scratch.crossed ),
              strip_corners_( scratch.strip_corners )
        {
        }

        CutAlongPathCheck run()
        {
            CutAlongPathCheck check;
            if( !check_path() )
            {
                check.refusal = std::move( refusal_ );
                return check;
            }
            check.points.reserve( cuts_.size() );
            current_ = from_;
            for( std::size_t c = 0; c <= cuts_.size(); c++ )
            {
                if( const auto last = retriangulate_stretch( c, check ) )
                {
                    c = *last;
                    continue;
                }
                std::optional< CutPointResolution > point{ { to_,
                    std::nullopt } };
                if( c < cuts_.size() )
                {
                    point = resolve( c );
                }
                if( !point || !reach( point->vertex, c ) )
                {
                    check.refusal = std::move( refusal_ );
                    check.points.clear();
                    return check;
                }
                if( c < cuts_.size() )
                {
                    check.points.push_back( *point );
                }
            }
            return check;
        }

    private:
        // The end of a stretch of crossings: the vertex the chain reaches
        // there and how the last cut point of the stretch is met.
        struct StretchEnd
        {
            std::size_t point{ 0 };
            CutPointResolution resolution;
            // For a new end vertex: the half-edge to split, and the side the
            // stretch's last triangle was entered by.
            std::optional< HalfEdge > split;
            HalfEdge entry{ NO_ID, NO_LID };
        };

        // Crossings beyond this many in one stretch are split as without
        // edge removal: a longer stretch through pieces of one flat
        // triangle would be a fault of the path, and the bound keeps the
        // retriangulation small.
        static constexpr std::size_t MAX_STRETCH_CROSSINGS = 64;

        // Plays the retriangulation of the stretch of removable crossings
        // that starts at cut point c, when there is one and it
        // retriangulates cleanly: the chain then reaches the stretch's end.
        // Returns the last cut point the stretch took (the number of cut
        // points for the end vertex), or nothing, the played surface and
        // the chain left as they were.
        std::optional< std::size_t > retriangulate_stretch(
            std::size_t c, CutAlongPathCheck& check )
        {
            if( removal_ == nullptr || c >= cuts_.size()
                || cuts_[c].vertex != NO_ID )
            {
                return std::nullopt;
            }

            strip_.clear();
            crossed_.clear();
            const auto end = stretch_end( c );
            // Lookups on the way may have kept a reason the usual path will
            // give again if it applies.
            refusal_.clear();
            if( !end )
            {
                return std::nullopt;
            }
            strip_corners_.clear();
            for( const auto triangle : strip_ )
            {
                strip_corners_.push_back( played_.corners( triangle ) );
            }
            const auto new_vertex = played_.next_vertex();
            const auto end_vertex =
                end->split ? new_vertex : end->resolution.vertex;
            if( end->split )
            {
                // The strip's last triangle as the split of its exit edge
                // leaves it: (start, new, opposite) holds the side from
                // opposite to start, (new, end, opposite) the one from end
                // to opposite.
                const auto k = end->split->edge;
                const auto entered_after_end = end->entry.edge == ( k + 1 ) % 3;
                strip_corners_.back()[entered_after_end ? k : ( k + 1 ) % 3] =
                    new_vertex;
            }
            const auto point = [&]( index_t vertex ) {
                return vertex == new_vertex && end->split
                           ? cuts_[end->point].point
                           : played_.point( vertex );
            };
            CutRetriangulation retriangulation;
            retriangulation.after = end->point;
            if( !detail::retriangulate_strip< dimension >( current_, end_vertex,
                    crossed_, strip_corners_, point, retriangulation.created ) )
            {
                return std::nullopt;
            }
            if( end->split )
            {
                strip_.back() =
                    split_for( *end->split, end->entry, end->point );
            }
            played_.replace( strip_, retriangulation.created );
            retriangulation.removed = strip_corners_;
            for( auto p = c; p < end->point; p++ )
            {
                check.points.push_back( CutPointResolution{} );
            }
            if( end->point < cuts_.size() )
            {
                auto resolution = end->resolution;
                if( end->split )
                {
                    resolution.vertex = end_vertex;
                    resolution.split = std::array< index_t, 2 >{
                        played_.edge_vertex( *end->split, 0 ),
                        played_.edge_vertex( *end->split, 1 )
                    };
                }
                check.points.push_back( resolution );
            }
            check.retriangulations.push_back( std::move( retriangulation ) );
            chain_edges_.insert( edge_key( current_, end_vertex ) );
            current_ = end_vertex;
            return end->point;
        }

        // Plays the split of the exit edge that ends a stretch; returns the
        // piece of the strip's last triangle that keeps its entry side.
        index_t split_for(
            const HalfEdge& edge, const HalfEdge& entry, std::size_t c )
        {
            const auto start = played_.edge_vertex( edge, 0 );
            const auto end = played_.edge_vertex( edge, 1 );
            const auto entry_start = played_.edge_vertex( entry, 0 );
            const auto entry_end = played_.edge_vertex( entry, 1 );
            const auto vertex = played_.split( edge, cuts_[c].point );
            splits_.emplace( edge_key( start, end ), vertex );
            made_for_.push_back( c );
            return played_.half_edge( entry_start, entry_end )->triangle;
        }

        // Walks the stretch of removable crossings from cut point c, filling
        // strip_ and crossed_, up to the vertex that ends it.
        std::optional< StretchEnd > stretch_end( std::size_t c )
        {
            const auto piece = piece_holding( c );
            if( !piece )
            {
                return std::nullopt;
            }
            auto exit = side_towards( piece->first, piece->second );
            if( !exit || played_.opposite( *exit ) != current_
                || played_.snapping_corner( exit->triangle, cuts_[c].point ) )
            {
                return std::nullopt;
            }
            if( !removable( *exit ) )
            {
                return std::nullopt;
            }
            strip_.push_back( exit->triangle );
            for( auto k = c; k < cuts_.size(); )
            {
                if( crossed_.size() >= MAX_STRETCH_CROSSINGS )
                {
                    return std::nullopt;
                }
                const auto exit_start = played_.edge_vertex( *exit, 0 );
                const auto exit_end = played_.edge_vertex( *exit, 1 );
                crossed_.push_back( { exit_start, exit_end } );
                const auto entry = played_.half_edge( exit_end, exit_start );
                if( played_.snapping_corner( entry->triangle, cuts_[k].point ) )
                {
                    return std::nullopt;
                }
                const auto triangle = entry->triangle;
                const auto far = played_.opposite( *entry );
                strip_.push_back( triangle );
                k++;
                if( k == cuts_.size() || cuts_[k].vertex != NO_ID )
                {
                    const auto vertex =
                        k == cuts_.size() ? to_ : cuts_[k].vertex;
                    if( vertex != far || vertex >= surface_.nb_vertices() )
                    {
                        return std::nullopt;
                    }
                    return StretchEnd{ k, { vertex, std::nullopt },
                        std::nullopt };
                }
                const auto next = piece_holding( k );
                if( !next )
                {
                    return std::nullopt;
                }
                exit = side_in( triangle, *next );
                if( !exit || *exit == *entry )
                {
                    return std::nullopt;
                }
                if( const auto corner =
                        played_.snapping_corner( triangle, cuts_[k].point ) )
                {
                    const auto vertex = played_.corner( triangle, *corner );
                    if( vertex != far || vertex >= surface_.nb_vertices() )
                    {
                        return std::nullopt;
                    }
                    return StretchEnd{ k, { vertex, std::nullopt },
                        std::nullopt };
                }
                if( !removable( *exit ) )
                {
                    return StretchEnd{ k, {}, exit, *entry };
                }
            }
            return std::nullopt;
        }

        // The side of the triangle between the two vertices, in either
        // direction.
        std::optional< HalfEdge > side_in(
            index_t triangle, const VertexPair& ends ) const
        {
            for( local_index_t k = 0; k < 3; k++ )
            {
                const HalfEdge edge{ triangle, k };
                if( edge_key( played_.edge_vertex( edge, 0 ),
                        played_.edge_vertex( edge, 1 ) )
                    == edge_key( ends.first, ends.second ) )
                {
                    return edge;
                }
            }
            return std::nullopt;
        }

        // Whether the cut may remove the edge of this half-edge: an inner
        // edge between pieces of one origin, not on the chain, that the
        // caller lets go.
        bool removable( const HalfEdge& edge ) const
        {
            const auto start = played_.edge_vertex( edge, 0 );
            const auto end = played_.edge_vertex( edge, 1 );
            if( chain_edges_.contains( edge_key( start, end ) ) )
            {
                return false;
            }
            const auto twin = played_.half_edge( end, start );
            if( !twin )
            {
                return false;
            }
            const auto origin =
                removal_->origin( played_.surface_triangle( edge.triangle ) );
            if( origin == NO_ID
                || origin
                       != removal_->origin(
                           played_.surface_triangle( twin->triangle ) ) )
            {
                return false;
            }
            auto along = played_.surface_edge( edge );
            if( along.polygon == NO_ID )
            {
                along = played_.surface_edge( *twin );
            }
            return along.polygon != NO_ID && removal_->may_remove( along );
        }

        // What can be told on the surface as it stands: ids out of range,
        // edges of replaced triangles, consecutive points of the path that
        // share no triangle.
        bool check_path()
        {
            if( !check_vertex( from_ ) || !check_vertex( to_ ) )
            {
                return false;
            }
            auto previous = triangles_of_vertex( from_ );
            for( std::size_t c = 0; c <= cuts_.size(); c++ )
            {
                const auto current = c < cuts_.size()
                                         ? triangles_of_cut( c )
                                         : triangles_of_vertex( to_ );
                if( !current )
                {
                    return false;
                }
                const bool shared = std::any_of( current->begin(),
                    current->end(), [&previous]( index_t triangle ) {
                        return std::find(
                                   previous.begin(), previous.end(), triangle )
                               != previous.end();
                    } );
                if( !shared && !same_vertex( c ) )
                {
                    return refuse( point_name( c, true ),
                        " shares no triangle with ",
                        c == 0 ? std::string{ "the start vertex" }
                               : point_name( c - 1, false ) );
                }
                previous = *current;
            }
            return true;
        }

        // Keeps the reason and answers false, for the caller to stop.
        template < typename... Parts >
        bool refuse( const Parts&... parts )
        {
            refusal_ = absl::StrCat( parts... );
            return false;
        }

        // A point given twice in a row (a vertex point on the previous
        // vertex) needs no triangle.
        bool same_vertex( std::size_t c ) const
        {
            const auto vertex = [this]( std::size_t index ) {
                return index < cuts_.size() ? cuts_[index].vertex : to_;
            };
            const auto previous = c == 0 ? from_ : vertex( c - 1 );
            return previous != NO_ID && vertex( c ) == previous;
        }

        std::string point_name( std::size_t c, bool first_word ) const
        {
            if( c == cuts_.size() )
            {
                return first_word ? "The end vertex" : "the end vertex";
            }
            return absl::StrCat( first_word ? "Cut point " : "cut point ", c );
        }

        bool check_vertex( index_t vertex )
        {
            if( vertex >= surface_.nb_vertices() )
            {
                return refuse( "Vertex ", vertex, " out of range (",
                    surface_.nb_vertices(), " vertices)" );
            }
            return true;
        }

        TrianglesOfPoint triangles_of_vertex( index_t vertex ) const
        {
            return played_.original_fan( vertex );
        }

        std::optional< TrianglesOfPoint > triangles_of_cut( std::size_t c )
        {
            const auto& cut = cuts_[c];
            if( cut.vertex != NO_ID )
            {
                if( !check_vertex( cut.vertex ) )
                {
                    return std::nullopt;
                }
                return triangles_of_vertex( cut.vertex );
            }
            if( cut.edge.polygon >= surface_.nb_polygons()
                || cut.edge.edge >= 3 )
            {
                refuse( "Cut point ", c, " has no vertex and no valid edge" );
                return std::nullopt;
            }
            if( !surface_.is_polygon_active( cut.edge.polygon ) )
            {
                refuse( "Cut point ", c,
                    " lies on an edge of the inactive triangle ",
                    cut.edge.polygon );
                return std::nullopt;
            }
            // A point that snaps onto a corner reaches the corner's fan too.
            if( const auto corner = detail::snapping_detection(
                    surface_, cut.edge.polygon, cut.point ) )
            {
                return triangles_of_vertex( surface_.polygon_vertex(
                    PolygonVertex{ cut.edge.polygon, *corner } ) );
            }
            TrianglesOfPoint triangles{ cut.edge.polygon };
            if( const auto twin = surface_.polygon_adjacent( cut.edge ) )
            {
                triangles.push_back( *twin );
            }
            return triangles;
        }

        // The vertex the cut passes through at cut point c: its own, the
        // corner it snaps onto, or a new vertex splitting its edge (on the
        // side of the triangle that holds the current end of the chain).
        std::optional< CutPointResolution > resolve( std::size_t c )
        {
            const auto& cut = cuts_[c];
            if( cut.vertex != NO_ID )
            {
                return CutPointResolution{ cut.vertex, std::nullopt };
            }
            const auto piece = piece_holding( c );
            if( !piece )
            {
                return std::nullopt;
            }
            const auto [v0, v1] = *piece;
            const auto side = side_towards( v0, v1 );
            auto snapping_side = side;
            if( !snapping_side )
            {
                snapping_side = either_half_edge( v0, v1 );
            }
            if( snapping_side )
            {
                if( const auto corner = played_.snapping_corner(
                        snapping_side->triangle, cut.point ) )
                {
                    const auto vertex =
                        played_.corner( snapping_side->triangle, *corner );
                    if( folds( c, vertex ) )
                    {
                        return std::nullopt;
                    }
                    return CutPointResolution{ vertex, std::nullopt };
                }
            }
            if( !side )
            {
                refuse( point_name( c, true ), " cannot be joined to vertex ",
                    current_ );
                return std::nullopt;
            }
            const std::array< index_t, 2 > ends{
                played_.edge_vertex( *side, 0 ), played_.edge_vertex( *side, 1 )
            };
            const auto vertex = played_.split( *side, cut.point );
            splits_.emplace( edge_key( ends[0], ends[1] ), vertex );
            made_for_.push_back( c );
            return CutPointResolution{ vertex, ends };
        }

        // A vertex made for an earlier cut point is only met again as the
        // chain's end: anywhere else the chain would run back over itself.
        bool folds( std::size_t c, index_t vertex )
        {
            const auto nb_vertices = surface_.nb_vertices();
            if( vertex < nb_vertices || vertex == current_ )
            {
                return false;
            }
            return !refuse( point_name( c, true ),
                " snaps onto the vertex made for cut point ",
                made_for_[vertex - nb_vertices] );
        }

        // The edge holding cut point c: its own edge, or the piece of it
        // that holds the point when this cut already split that edge.
        std::optional< VertexPair > piece_holding( std::size_t c )
        {
            const auto& cut = cuts_[c];
            auto v0 = surface_.polygon_edge_vertex( cut.edge, 0 );
            auto v1 = surface_.polygon_edge_vertex( cut.edge, 1 );
            // Every split shortens the piece: at most as many rounds as
            // splits made.
            for( std::size_t round = 0; round <= splits_.size(); round++ )
            {
                const auto split = splits_.find( edge_key( v0, v1 ) );
                if( split == splits_.end() )
                {
                    return VertexPair{ v0, v1 };
                }
                const auto middle = split->second;
                const Vector< dimension > along{ played_.point( v0 ),
                    played_.point( v1 ) };
                const auto parameter = [&]( const Point< dimension >& point ) {
                    return along.dot(
                        Vector< dimension >{ played_.point( v0 ), point } );
                };
                if( parameter( cut.point )
                    < parameter( played_.point( middle ) ) )
                {
                    v1 = middle;
                }
                else
                {
                    v0 = middle;
                }
            }
            refuse( "Cut point ", c, " lies on no edge of the surface" );
            return std::nullopt;
        }

        // The half-edge between v0 and v1 whose triangle holds the chain's
        // current end (either one when that end is v0 or v1).
        std::optional< HalfEdge > side_towards( index_t v0, index_t v1 ) const
        {
            for( const auto& [start, end] :
                { VertexPair{ v0, v1 }, VertexPair{ v1, v0 } } )
            {
                const auto edge = played_.half_edge( start, end );
                if( !edge )
                {
                    continue;
                }
                if( current_ == v0 || current_ == v1
                    || played_.opposite( *edge ) == current_ )
                {
                    return edge;
                }
            }
            return std::nullopt;
        }

        std::optional< HalfEdge > either_half_edge(
            index_t v0, index_t v1 ) const
        {
            if( const auto edge = played_.half_edge( v0, v1 ) )
            {
                return edge;
            }
            return played_.half_edge( v1, v0 );
        }

        // Extends the chain to `vertex`, which must share an edge with its
        // current end.
        bool reach( index_t vertex, std::size_t c )
        {
            if( vertex == current_ )
            {
                return true;
            }
            if( !played_.half_edge( current_, vertex )
                && !played_.half_edge( vertex, current_ ) )
            {
                return refuse( point_name( c, true ), " (vertex ", vertex,
                    ") shares no edge with vertex ", current_, " before it" );
            }
            chain_edges_.insert( edge_key( current_, vertex ) );
            current_ = vertex;
            return true;
        }

        const TriangulatedSurface< dimension >& surface_;
        PlayedSurface< dimension > played_;
        index_t from_;
        index_t to_;
        std::span< const GeometricSurfacePath< dimension > > cuts_;
        const CutEdgeRemoval* removal_;
        // The end of the chain, from `from` to the last point met.
        index_t current_{ NO_ID };
        // Edges this cut split, by their end vertices, with the new vertex;
        // for each new vertex, the cut point it was made for.
        absl::flat_hash_map< VertexPair, index_t >& splits_;
        std::vector< std::size_t >& made_for_;
        // The edges the chain runs along so far, by their end vertices.
        absl::flat_hash_set< VertexPair >& chain_edges_;
        // The stretch being walked: its triangles, its crossed half-edges
        // and the corners of its triangles as the retriangulation sees them.
        std::vector< index_t >& strip_;
        std::vector< std::array< index_t, 2 > >& crossed_;
        std::vector< Triangle >& strip_corners_;
        std::string refusal_;
    };
} // namespace

namespace morvel
{
    template < index_t dimension >
    CutAlongPathCheck check_cut_along_path(
        const TriangulatedSurface< dimension >& surface, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts )
    {
        return CutCheck< dimension >{ surface, from, to, cuts, nullptr }.run();
    }

    template < index_t dimension >
    CutAlongPathCheck check_cut_along_path(
        const TriangulatedSurface< dimension >& surface, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts,
        const CutEdgeRemoval& removal )
    {
        return CutCheck< dimension >{ surface, from, to, cuts, &removal }.run();
    }

    template CutAlongPathCheck check_cut_along_path(
        const TriangulatedSurface< 2 >&, index_t, index_t,
        std::span< const GeometricSurfacePath< 2 > > );
    template CutAlongPathCheck check_cut_along_path(
        const TriangulatedSurface< 3 >&, index_t, index_t,
        std::span< const GeometricSurfacePath< 3 > > );
    template CutAlongPathCheck check_cut_along_path(
        const TriangulatedSurface< 2 >&, index_t, index_t,
        std::span< const GeometricSurfacePath< 2 > >, const CutEdgeRemoval& );
    template CutAlongPathCheck check_cut_along_path(
        const TriangulatedSurface< 3 >&, index_t, index_t,
        std::span< const GeometricSurfacePath< 3 > >, const CutEdgeRemoval& );
} // namespace morvel
