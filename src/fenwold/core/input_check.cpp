/*
 * Checks a BRep or a Section before remeshing, and throws a lumbra_exception that names the first
 * fault it finds. The public entry points choose the components: either every component, or for a
 * BRep the listed ones together with the lines and corners around them. check then runs one task
 * per component on the task layer's pool. Corners and blocks are checked for finite coordinates,
 * lines for finite coordinates and a total length above DEGENERATE_EDGE_LENGTH, and each surface
 * by its own SurfaceCheck. Every task writes a Fault into its own slot, so the fault thrown is the
 * first in component order whatever the scheduling. Only when every component passes does a BRep
 * go on to the check that its selected surfaces meet only at their tied vertices.
 */
#include <fenwold/core/input_check.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <absl/strings/str_cat.h>

#include <lumbra/basic/disjoint_sets.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/tolerances.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/predicates.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/point_set.hpp>
#include <lumbra/mesh/solid_mesh.hpp>
#include <lumbra/mesh/surface_mesh.hpp>

#include <task/async/parallel.hpp>

#include <fenwold/core/internal/surfaces_meeting.hpp>

namespace
{
    using namespace morvel;

    /// What is wrong with a component, from its ComponentID on; empty when
    /// nothing is.
    using Fault = std::optional< std::string >;

    // Every message has the form "<component>: <what>, at <place>"; check puts "[<caller>] " in
    // front of it when it throws.
    std::string fault( const ComponentID& component, const std::string& what,
        const std::string& place )
    {
        return absl::StrCat( component.string(), ": ", what, ", at ", place );
    }

    // Names a vertex both by its index in its own component mesh and by its coordinates.
    template < index_t dimension >
    std::string vertex_place( index_t vertex, const Point< dimension >& point )
    {
        return absl::StrCat( "vertex ", vertex, " (", point.string(), ")" );
    }

    // Lists the points of the polygon's vertices in polygon order; a polygon of three vertices is
    // written as a triangle, any other count as a polygon.
    template < index_t dimension >
    std::string polygon_place(
        const SurfaceMesh< dimension >& mesh, index_t polygon )
    {
        const auto nb = mesh.nb_polygon_vertices( polygon );
        auto place =
            absl::StrCat( nb == 3 ? "triangle " : "polygon ", polygon, " (" );
        for( local_index_t v = 0; v < nb; v++ )
        {
            absl::StrAppend( &place, v == 0 ? "" : ", ",
                mesh.point( mesh.polygon_vertex( { polygon, v } ) ).string() );
        }
        return place + ")";
    }

    // False as soon as one coordinate is NaN or infinite.
    template < index_t dimension >
    bool is_finite( const Point< dimension >& point )
    {
        for( local_index_t c = 0; c < dimension; c++ )
        {
            if( !std::isfinite( point.value( c ) ) )
            {
                return false;
            }
        }
        return true;
    }

    // Scans the vertices serially in index order and reports the first non-finite one. The mesh
    // type only needs nb_vertices and point, so corners, lines, surfaces and blocks all share this
    // function.
    template < typename Mesh >
    Fault non_finite_coordinate(
        const ComponentID& component, const Mesh& mesh )
    {
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            if( !is_finite( mesh.point( v ) ) )
            {
                return fault( component, "non-finite coordinate",
                    vertex_place( v, mesh.point( v ) ) );
            }
        }
        return std::nullopt;
    }

    /// Pieces of a long range of polygons or vertices, checked in parallel.
    constexpr index_t PIECE_SIZE = 16384;

    /// work(begin, end) over consecutive pieces of [0, size) on the pool,
    /// its results in piece order, so that they do not depend on the order
    /// the pieces end in.
    template < typename Work >
    auto results_of_pieces( index_t size, const Work& work )
    {
        // Rounds up. For size 40000 there are 3 pieces: [0, 16384), [16384, 32768) and [32768,
        // 40000). For size 0 there are none, and the result is empty.
        const auto nb_pieces = ( size + PIECE_SIZE - 1 ) / PIECE_SIZE;
        std::vector< std::invoke_result_t< const Work&, index_t, index_t > >
            results( nb_pieces );
        // Each task writes only its own slot of results, which is sized before the loop, so the
        // tasks need no lock.
        async::parallel_for< index_t >( 0, nb_pieces, 1, [&]( index_t piece ) {
            const auto begin = piece * PIECE_SIZE;
            results[piece] =
                work( begin, std::min( size, begin + PIECE_SIZE ) );
        } );
        return results;
    }

    /// The first result of check(begin, end) over the pieces of [0, size)
    /// that is not NO_ID, in piece order.
    template < typename Check >
    index_t first_in_pieces( index_t size, const Check& check )
    {
        // Every piece has run to its end before this loop starts; the earliest piece with a hit
        // wins, so the answer equals that of a serial scan.
        for( const auto first : results_of_pieces( size, check ) )
        {
            if( first != NO_ID )
            {
                return first;
            }
        }
        return NO_ID;
    }

    /// The checks of one surface mesh and of its relation to its lines. The
    /// working arrays are sized once per surface: nothing is allocated per
    /// vertex or polygon, but the list of the copies of a line vertex.
    template < typename Model, index_t dimension >
    class SurfaceCheck
    {
    public:
        // Holds references only, so the model, the surface and its mesh must outlive the check.
        // Each instance owns its working arrays, so one instance serves one task.
        SurfaceCheck( const Model& model, const Surface< dimension >& surface )
            : model_( model ),
              surface_( surface ),
              mesh_( surface.mesh() ),
              id_( surface.component_id() )
        {
        }

        // The steps run in this order because later ones lean on earlier ones. fan_size needs
        // polygons without repeated vertices and with consistent orientation, so repeated_vertex
        // and turned_triangle come first. find_border reads whether the corner lists were built.
        // untied_border and line_off_border read the border that find_border leaves. The first
        // fault ends the run.
        [[nodiscard]] Fault run()
        {
            if( auto found = non_finite_coordinate( id_, mesh_ ) )
            {
                return found;
            }
            if( auto found = repeated_vertex() )
            {
                return found;
            }
            if( auto found = turned_triangle() )
            {
                return found;
            }
            // Only a section surface lies in a plane where the area has a sign; a 3D surface has
            // no such orientation to test.
            if constexpr( dimension == 2 )
            {
                if( auto found = clockwise_piece() )
                {
                    return found;
                }
            }
            // When every fan is whole, the corner lists stay empty and the two checks that need
            // them are skipped, since whole fans rule out their faults.
            if( !every_fan_whole() )
            {
                list_vertex_corners();
                if( auto found = duplicated_triangle() )
                {
                    return found;
                }
                if( auto found = non_manifold_vertex() )
                {
                    return found;
                }
            }
            if( auto found = pinched_line_vertex() )
            {
                return found;
            }
            find_border();
            if( auto found = untied_border() )
            {
                return found;
            }
            return line_off_border();
        }

    private:
        // Every check below skips inactive polygons through this test.
        [[nodiscard]] bool active( index_t polygon ) const
        {
            return mesh_.is_polygon_active( polygon );
        }

        // Compares each pair of the polygon's vertex indices, so a repeat anywhere in the cycle is
        // found, not only a repeat between neighbours.
        [[nodiscard]] bool uses_a_vertex_twice( index_t polygon ) const
        {
            const auto vertices = mesh_.polygon_vertices( polygon );
            for( std::size_t a = 0; a < vertices.size(); a++ )
            {
                for( auto b = a + 1; b < vertices.size(); b++ )
                {
                    if( vertices[a] == vertices[b] )
                    {
                        return true;
                    }
                }
            }
            return false;
        }

        [[nodiscard]] Fault repeated_vertex() const
        {
            // Searches piece by piece in parallel; the first offending polygon in index order is
            // named.
            const auto found = first_in_pieces(
                mesh_.nb_polygons(), [this]( index_t begin, index_t end ) {
                    for( auto p = begin; p < end; p++ )
                    {
                        if( active( p ) && uses_a_vertex_twice( p ) )
                        {
                            return p;
                        }
                    }
                    return NO_ID;
                } );
            if( found == NO_ID )
            {
                return std::nullopt;
            }
            return fault( id_, "polygon uses one vertex twice",
                polygon_place( mesh_, found ) );
        }

        /// The corners reached from the vertex's seed by crossing the
        /// adjacencies around it, up to `limit`; the polygons are oriented
        /// consistently by then.
        [[nodiscard]] index_t fan_size( index_t vertex, index_t limit ) const
        {
            // A vertex without a seed corner belongs to no polygon, and its fan has size 0.
            const auto seed = mesh_.seed_polygon_vertex( vertex );
            if( !seed )
            {
                return 0;
            }
            index_t size = 1;
            // Turning one way, across the edge that enters the vertex.
            auto corner = *seed;
            // The bound stops the walk once size passes limit. Adjacencies that cycle without
            // coming back to the seed therefore still end, and an overlong fan reads as not whole.
            while( size <= limit )
            {
                // The edge from the previous corner ends at this vertex. With consistent
                // orientation its twin starts at the vertex, so the twin read as a corner is this
                // vertex's corner in the neighbouring polygon.
                const auto previous = mesh_.previous_polygon_vertex( corner );
                const auto twin = mesh_.polygon_adjacent_edge(
                    PolygonEdge{ previous.polygon, previous.vertex } );
                if( !twin )
                {
                    break;
                }
                corner = PolygonVertex{ *twin };
                // For an inner vertex with six triangles around it, the walk comes back to the
                // seed with size 6 and returns 6, equal to its corner count.
                if( corner == *seed )
                {
                    // A closed fan of two polygons may be a triangle and its
                    // copy turned over: leave it to the full check.
                    return size == 2 ? limit + 1 : size;
                }
                size++;
            }
            // Open: turning the other way, across the edge that leaves it.
            corner = *seed;
            // Reached only when the first walk met a border edge. This walk counts the corners on
            // the other side of the seed, so for an open fan the two walks together reach every
            // corner of the fan.
            while( size <= limit )
            {
                const auto twin = mesh_.polygon_adjacent_edge(
                    PolygonEdge{ corner.polygon, corner.vertex } );
                if( !twin )
                {
                    break;
                }
                // The twin of the edge that leaves the vertex ends at the vertex, so the vertex's
                // corner in the neighbour is the one after the twin's start.
                corner = mesh_.next_polygon_vertex( PolygonVertex{ *twin } );
                size++;
            }
            return size;
        }

        /// True when every vertex has all its corners in one fan of
        /// adjacent polygons: then no triangle is repeated, no vertex is
        /// non-manifold and no edge is held by three polygons, and the
        /// checks that need the corners around each vertex are skipped.
        [[nodiscard]] bool every_fan_whole() const
        {
            // A vertex fails when its fan, walked from its seed, reaches a size other than its
            // corner count: fewer corners, or limit + 1 from an overlong walk or a closed pair.
            // Vertices with no corners pass.
            return first_in_pieces( mesh_.nb_vertices(), [this]( index_t begin,
                                                             index_t end ) {
                for( auto v = begin; v < end; v++ )
                {
                    const auto nb = mesh_.nb_vertex_corners( v );
                    if( nb != 0 && fan_size( v, nb ) != nb )
                    {
                        return v;
                    }
                }
                return NO_ID;
            } ) == NO_ID;
        }

        /// The corners of active polygons, grouped by vertex.
        void list_vertex_corners()
        {
            const auto nb_vertices = mesh_.nb_vertices();
            // The counts go one slot ahead, so that after the prefix sum first_corner_[v] is where
            // the corners of v begin. Counts 2, 1, 3 for vertices 0 to 2 give 0, 2, 3, 6, and the
            // corners of vertex 1 fill [2, 3).
            first_corner_.assign( nb_vertices + 1, 0 );
            for( index_t p = 0; p < mesh_.nb_polygons(); p++ )
            {
                if( active( p ) )
                {
                    for( const auto v : mesh_.polygon_vertices( p ) )
                    {
                        first_corner_[v + 1]++;
                    }
                }
            }
            for( index_t v = 0; v < nb_vertices; v++ )
            {
                first_corner_[v + 1] += first_corner_[v];
            }
            corners_.resize( first_corner_[nb_vertices] );
            // next is a copy of the starts and is advanced as each corner is placed, so
            // first_corner_ stays intact for corners_of; each vertex's corners end up in polygon
            // order.
            auto next = first_corner_;
            for( index_t p = 0; p < mesh_.nb_polygons(); p++ )
            {
                if( !active( p ) )
                {
                    continue;
                }
                for( local_index_t v = 0; v < mesh_.nb_polygon_vertices( p );
                     v++ )
                {
                    corners_[next[mesh_.polygon_vertex( { p, v } )]++] = { p,
                        v };
                }
            }
        }

        // Valid only after list_vertex_corners has run, and only for vertices below the count it
        // was built for.
        [[nodiscard]] std::span< const PolygonVertex > corners_of(
            index_t vertex ) const
        {
            return { corners_.data() + first_corner_[vertex],
                corners_.data() + first_corner_[vertex + 1] };
        }

        [[nodiscard]] index_t next_vertex( const PolygonVertex& corner ) const
        {
            return mesh_.polygon_vertex( mesh_.next_polygon_vertex( corner ) );
        }

        [[nodiscard]] index_t previous_vertex(
            const PolygonVertex& corner ) const
        {
            return mesh_.polygon_vertex(
                mesh_.previous_polygon_vertex( corner ) );
        }

        /// Each triangle is seen from its smallest vertex, where any copy of
        /// it is seen too.
        [[nodiscard]] Fault duplicated_triangle()
        {
            // Only triangles whose two other vertices are both greater than v give a key here, so
            // each triangle gives exactly one key, at its smallest vertex.
            for( index_t v = 0; v < mesh_.nb_vertices(); v++ )
            {
                keys_.clear();
                for( const auto& corner : corners_of( v ) )
                {
                    if( mesh_.nb_polygon_vertices( corner.polygon ) != 3 )
                    {
                        continue;
                    }
                    const auto a = next_vertex( corner );
                    const auto b = previous_vertex( corner );
                    if( a > v && b > v )
                    {
                        // The key sorts the two other vertices, so a copy in either orientation
                        // gets the same first two entries: triangles (4, 7, 9) and (4, 9, 7) both
                        // give 7, 9 at vertex 4.
                        keys_.push_back( { std::min( a, b ), std::max( a, b ),
                            corner.polygon } );
                    }
                }
                // After sorting, equal pairs sit side by side, so comparing neighbours finds any
                // copy; the later polygon of the first equal pair is the one named.
                std::sort( keys_.begin(), keys_.end() );
                for( std::size_t k = 1; k < keys_.size(); k++ )
                {
                    if( keys_[k][0] == keys_[k - 1][0]
                        && keys_[k][1] == keys_[k - 1][1] )
                    {
                        return fault( id_, "triangle given twice",
                            polygon_place( mesh_, keys_[k][2] ) );
                    }
                }
            }
            return std::nullopt;
        }

        /// Adjacent polygons whose shared edge runs the same way in both.
        [[nodiscard]] index_t nb_opposed_edges( index_t polygon ) const
        {
            index_t nb = 0;
            for( local_index_t e = 0; e < mesh_.nb_polygon_edges( polygon );
                 e++ )
            {
                const PolygonEdge edge{ polygon, e };
                // Polygons oriented alike run a shared edge in opposite directions, so a twin that
                // starts at the same vertex marks a neighbour turned against this polygon.
                const auto twin = mesh_.polygon_adjacent_edge( edge );
                if( twin
                    && mesh_.polygon_edge_vertex( *twin, 0 )
                           == mesh_.polygon_edge_vertex( edge, 0 ) )
                {
                    nb++;
                }
            }
            return nb;
        }

        /// Names the polygon with the most neighbours against it: for one
        /// turned triangle inside a surface, that triangle itself. The
        /// search for the worst runs only once a fault is known.
        [[nodiscard]] Fault turned_triangle() const
        {
            const auto first = first_in_pieces(
                mesh_.nb_polygons(), [this]( index_t begin, index_t end ) {
                    for( auto p = begin; p < end; p++ )
                    {
                        if( active( p ) && nb_opposed_edges( p ) != 0 )
                        {
                            return p;
                        }
                    }
                    return NO_ID;
                } );
            if( first == NO_ID )
            {
                return std::nullopt;
            }
            // The serial scan starts at the first hit, since no polygon before it has an opposed
            // edge, and ties keep the earlier polygon. A turned triangle with three neighbours has
            // count 3 while each of those neighbours has 1, so the triangle itself is named.
            auto worst = first;
            auto worst_count = nb_opposed_edges( first );
            for( auto p = first + 1; p < mesh_.nb_polygons(); p++ )
            {
                if( !active( p ) )
                {
                    continue;
                }
                const auto count = nb_opposed_edges( p );
                if( count > worst_count )
                {
                    worst = p;
                    worst_count = count;
                }
            }
            return fault( id_, "triangle turned against its neighbours",
                polygon_place( mesh_, worst ) );
        }

        /// Twice the signed area of the polygon, as the sum over its fan;
        /// a fan triangle with collinear vertices adds exactly nothing.
        [[nodiscard]] double double_signed_area( index_t polygon ) const
        {
            const auto vertices = mesh_.polygon_vertices( polygon );
            const auto& apex = mesh_.point( vertices[0] );
            double sum = 0;
            // Builds fan triangles from vertices[0]; their signed areas add up to the polygon's
            // signed area, as in the shoelace formula.
            for( std::size_t k = 2; k < vertices.size(); k++ )
            {
                const Triangle2D triangle{ apex, mesh_.point( vertices[k - 1] ),
                    mesh_.point( vertices[k] ) };
                // Skipping a triangle whose area sign is zero keeps the rounding of a collinear
                // triple out of the sum.
                if( triangle_area_sign( triangle ) != Side::zero )
                {
                    sum += 2 * triangle_signed_area( triangle );
                }
            }
            return sum;
        }

        /// A piece of the surface (polygons joined through shared edges)
        /// whose signed area is negative turns clockwise: the stages take a
        /// section surface counter-clockwise. Its first polygon is named.
        [[nodiscard]] Fault clockwise_piece()
        {
            const auto nb_polygons = mesh_.nb_polygons();
            // Polygons are joined only through adjacencies with active polygons, so each group is
            // one edge-connected piece of the surface.
            DisjointSets groups{ nb_polygons };
            for( index_t p = 0; p < nb_polygons; p++ )
            {
                if( !active( p ) )
                {
                    continue;
                }
                for( local_index_t e = 0; e < mesh_.nb_polygon_edges( p ); e++ )
                {
                    const auto adjacent = mesh_.polygon_adjacent( { p, e } );
                    if( adjacent && active( *adjacent ) )
                    {
                        groups.merge( p, *adjacent );
                    }
                }
            }
            // The areas are summed at each group's root, which is a polygon index, hence one slot
            // per polygon.
            std::vector< double > areas( nb_polygons, 0 );
            for( index_t p = 0; p < nb_polygons; p++ )
            {
                if( active( p ) )
                {
                    areas[groups.find( p )] += double_signed_area( p );
                }
            }
            // The first active polygon in index order whose piece has a negative total is named. A
            // piece whose total is exactly zero passes.
            for( index_t p = 0; p < nb_polygons; p++ )
            {
                if( active( p ) && areas[groups.find( p )] < 0 )
                {
                    return fault( id_,
                        "piece of the surface turning clockwise (negative "
                        "area)",
                        polygon_place( mesh_, p ) );
                }
            }
            return std::nullopt;
        }

        // Returns the model-wide vertex that this surface vertex is tied to, or NO_ID when it is
        // tied to none.
        [[nodiscard]] index_t unique_vertex( index_t vertex ) const
        {
            return model_.unique_vertex( { id_, vertex } );
        }

        // True when the vertex's unique vertex also has mesh vertices in some component of the
        // given type, such as a corner or a line.
        template < typename Component >
        [[nodiscard]] bool is_tied_to( index_t vertex ) const
        {
            const auto unique = unique_vertex( vertex );
            return unique != NO_ID
                   && model_.has_component_mesh_vertices(
                       unique, Component::component_type_static() );
        }

        /// Groups the corners by the neighbours they share (through
        /// `key` of each neighbour vertex); true when they form more than
        /// one group.
        template < typename Key >
        [[nodiscard]] bool forms_several_groups(
            std::span< const PolygonVertex > corners, const Key& key )
        {
            // Fewer than two corners cannot form two groups.
            if( corners.size() < 2 )
            {
                return false;
            }
            neighbours_.clear();
            // Each corner adds two entries, one for each neighbour along its two edges through the
            // vertex, paired with the corner's index in corners.
            for( index_t k = 0; k < corners.size(); k++ )
            {
                neighbours_.push_back(
                    { key( next_vertex( corners[k] ) ), k } );
                neighbours_.push_back(
                    { key( previous_vertex( corners[k] ) ), k } );
            }
            std::sort( neighbours_.begin(), neighbours_.end() );
            // Starts from one group per corner. The count drops by one only when merge returns
            // true, so merging a pair that is already joined changes nothing.
            corner_groups_.reset( static_cast< index_t >( corners.size() ) );
            auto nb_groups = static_cast< index_t >( corners.size() );
            for( std::size_t n = 1; n < neighbours_.size(); n++ )
            {
                // Equal keys are adjacent after the sort, so chaining neighbouring pairs joins all
                // corners that share a neighbour, that is, an edge through the vertex. Two fans
                // touching only at the vertex, with neighbours 1, 2, 3 and 7, 8, 9, stay two
                // groups.
                if( neighbours_[n].first == neighbours_[n - 1].first
                    && corner_groups_.merge(
                        neighbours_[n].second, neighbours_[n - 1].second ) )
                {
                    nb_groups--;
                }
            }
            return nb_groups > 1;
        }

        /// The corners around the vertex form groups that share no edge.
        [[nodiscard]] bool is_non_manifold( index_t vertex )
        {
            return forms_several_groups( corners_of( vertex ),
                []( index_t neighbour ) { return neighbour; } );
        }

        [[nodiscard]] Fault non_manifold_vertex()
        {
            for( index_t v = 0; v < mesh_.nb_vertices(); v++ )
            {
                // A non-manifold vertex that is tied to a corner passes.
                if( !is_non_manifold( v )
                    || is_tied_to< Corner< dimension > >( v ) )
                {
                    continue;
                }
                // The line stage keeps only corners in place: a line vertex
                // there would move off the point where the fans meet.
                return fault( id_,
                    is_tied_to< Line< dimension > >( v )
                        ? "non-manifold vertex tied to a line but to no corner"
                        : "non-manifold vertex tied to no line or corner",
                    vertex_place( v, mesh_.point( v ) ) );
            }
            return std::nullopt;
        }

        /// Pieces of the surface that meet at one point only, each through
        /// a vertex of its own tied to one line vertex and no corner: the
        /// triangles around those vertices share no neighbour (a seam, whose
        /// neighbours are tied alike, is one piece).
        [[nodiscard]] Fault pinched_line_vertex()
        {
            const auto untied = model_.nb_unique_vertices();
            // Untied neighbours get keys from nb_unique_vertices upwards, above the unique vertex
            // indices, so each matches only itself. Tied neighbours match by unique vertex, so
            // copies of one line vertex count as the same neighbour.
            const auto key = [this, untied]( index_t neighbour ) {
                const auto unique = unique_vertex( neighbour );
                return unique != NO_ID ? unique : untied + neighbour;
            };
            for( index_t v = 0; v < mesh_.nb_vertices(); v++ )
            {
                // Only vertices tied to a line and to no corner are looked at here.
                const auto unique = unique_vertex( v );
                if( unique == NO_ID || !is_tied_to< Line< dimension > >( v )
                    || is_tied_to< Corner< dimension > >( v ) )
                {
                    continue;
                }
                // The copies are this surface's mesh vertices tied to the same unique vertex. With
                // a single copy there is nothing to join across copies, and a split at one vertex
                // falls to non_manifold_vertex.
                const auto copies =
                    model_.component_mesh_vertices( unique, surface_.id() );
                // Looked at once, from its first copy.
                if( copies.size() < 2
                    || *std::min_element( copies.begin(), copies.end() ) != v )
                {
                    continue;
                }
                pinch_corners_.clear();
                // The corners around every copy go into one list, so pieces that reach the point
                // through different copies are compared together.
                for( const auto copy : copies )
                {
                    for( const auto& corner :
                        mesh_.polygons_around_vertex( copy ) )
                    {
                        pinch_corners_.push_back( corner );
                    }
                }
                // The two sides of a seam share neighbours tied to the same line vertices and
                // merge into one group. Pieces whose neighbours share no unique vertex stay apart
                // and give the fault.
                if( forms_several_groups( pinch_corners_, key ) )
                {
                    return fault( id_,
                        "non-manifold vertex tied to a line but to no corner",
                        vertex_place( v, mesh_.point( v ) ) );
                }
            }
            return std::nullopt;
        }

        /// The number of active polygons with an edge between the two.
        [[nodiscard]] index_t nb_edge_polygons( index_t from, index_t to ) const
        {
            index_t nb = 0;
            // Counts the corners of from whose polygon has from and to as consecutive vertices, in
            // either direction. It needs the corner lists.
            for( const auto& corner : corners_of( from ) )
            {
                if( next_vertex( corner ) == to )
                {
                    nb++;
                }
                else if( previous_vertex( corner ) == to )
                {
                    nb++;
                }
            }
            return nb;
        }

        /// The edges without adjacency, in polygon order; found in
        /// parallel, since they are few against the edges to look at.
        [[nodiscard]] std::vector< PolygonEdge > unlinked_edges() const
        {
            const auto pieces = results_of_pieces(
                mesh_.nb_polygons(), [this]( index_t begin, index_t end ) {
                    std::vector< PolygonEdge > unlinked;
                    for( auto p = begin; p < end; p++ )
                    {
                        if( !active( p ) )
                        {
                            continue;
                        }
                        for( local_index_t e = 0;
                             e < mesh_.nb_polygon_edges( p ); e++ )
                        {
                            if( !mesh_.polygon_adjacent( { p, e } ) )
                            {
                                unlinked.emplace_back( p, e );
                            }
                        }
                    }
                    return unlinked;
                } );
            // The pieces are joined in piece order, so the edges come out in the order a serial
            // scan of the polygons would give.
            std::vector< PolygonEdge > edges;
            for( const auto& piece : pieces )
            {
                edges.insert( edges.end(), piece.begin(), piece.end() );
            }
            return edges;
        }

        /// Border edges are those of one polygon: an edge without adjacency
        /// may also be shared by three polygons, as under a fin.
        void find_border()
        {
            // border_degree_ counts the border edges at each vertex, and border_groups_ joins the
            // vertices linked by border edges; untied_border and line_off_border read both.
            border_degree_.assign( mesh_.nb_vertices(), 0 );
            border_groups_.reset( mesh_.nb_vertices() );
            for( const auto& edge : unlinked_edges() )
            {
                const auto from = mesh_.polygon_edge_vertex( edge, 0 );
                const auto to = mesh_.polygon_edge_vertex( edge, 1 );
                // When the corner lists were not built, every fan is whole and each unlinked edge
                // is taken as a border edge. Otherwise an unlinked edge held by more than one
                // polygon is left out.
                if( corners_.empty() || nb_edge_polygons( from, to ) == 1 )
                {
                    border_degree_[from]++;
                    border_degree_[to]++;
                    border_groups_.merge( from, to );
                }
            }
        }

        /// Unique vertices of the lines that bound the surface or lie in it.
        void list_line_vertices()
        {
            // Takes both the bounding and the internal lines; the list is sorted for is_on_line's
            // binary search, and duplicate entries do no harm there.
            line_vertices_.clear();
            const auto add = [this]( const Line< dimension >& line ) {
                for( index_t v = 0; v < line.mesh().nb_vertices(); v++ )
                {
                    const auto unique =
                        model_.unique_vertex( { line.component_id(), v } );
                    if( unique != NO_ID )
                    {
                        line_vertices_.push_back( unique );
                    }
                }
            };
            for( const auto& line : model_.boundaries( surface_ ) )
            {
                add( line );
            }
            for( const auto& line : model_.internal_lines( surface_ ) )
            {
                add( line );
            }
            std::sort( line_vertices_.begin(), line_vertices_.end() );
        }

        [[nodiscard]] bool is_on_line( index_t vertex ) const
        {
            const auto unique = unique_vertex( vertex );
            return unique != NO_ID
                   && std::binary_search(
                       line_vertices_.begin(), line_vertices_.end(), unique );
        }

        /// The first line bounding the surface or inside it, in model
        /// order, with a vertex within POINT_TOLERANCE of the point: where a
        /// loop carries no line, such a line is there but left untied.
        [[nodiscard]] std::optional< ComponentID > line_at(
            const Point< dimension >& point ) const
        {
            // Scans every vertex of each line, but this runs only on the way to a fault.
            const auto passes = [&point]( const Line< dimension >& line ) {
                const auto& mesh = line.mesh();
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    if( point_point_distance( point, mesh.point( v ) )
                        <= POINT_TOLERANCE )
                    {
                        return true;
                    }
                }
                return false;
            };
            for( const auto& line : model_.boundaries( surface_ ) )
            {
                if( passes( line ) )
                {
                    return line.component_id();
                }
            }
            for( const auto& line : model_.internal_lines( surface_ ) )
            {
                if( passes( line ) )
                {
                    return line.component_id();
                }
            }
            return std::nullopt;
        }

        /// A border group is a closed loop (or several meeting at vertices)
        /// when every vertex has an even number of border edges; the open
        /// chains around fins carry no line and need none.
        [[nodiscard]] Fault untied_border()
        {
            list_line_vertices();
            const auto nb_vertices = mesh_.nb_vertices();
            // Per group root: bit 0 open, bit 1 tied to a line.
            group_state_.assign( nb_vertices, 0 );
            constexpr char OPEN = 1;
            constexpr char ON_LINE = 2;
            // A group is marked open as soon as one of its vertices has an odd border degree. A
            // closed loop gives each vertex an even degree: two along the loop, and four where two
            // loops touch.
            for( index_t v = 0; v < nb_vertices; v++ )
            {
                if( border_degree_[v] == 0 )
                {
                    continue;
                }
                auto& state = group_state_[border_groups_.find( v )];
                if( border_degree_[v] % 2 != 0 )
                {
                    state |= OPEN;
                }
                if( is_on_line( v ) )
                {
                    state |= ON_LINE;
                }
            }
            // A closed group with no vertex on a line (state 0) is a border loop with no line
            // along it; the first vertex of such a group in index order is named.
            for( index_t v = 0; v < nb_vertices; v++ )
            {
                if( border_degree_[v] != 0
                    && group_state_[border_groups_.find( v )] == 0 )
                {
                    std::string what{ "border loop carries no line" };
                    // The hint looks for a line near the point, for the case where the line is
                    // there but its vertices are not tied to this surface's vertices.
                    if( const auto line = line_at( mesh_.point( v ) ) )
                    {
                        absl::StrAppend( &what, " (the vertices of ",
                            line->string(), " are not tied to the surface's)" );
                    }
                    return fault(
                        id_, what, vertex_place( v, mesh_.point( v ) ) );
                }
            }
            // A closed group that touches a line somewhere (state exactly ON_LINE) must lie on
            // lines all along. A loop of five border vertices with four of them on a line gives
            // the fault at the fifth. Open groups have OPEN set and are skipped.
            for( index_t v = 0; v < nb_vertices; v++ )
            {
                if( border_degree_[v] != 0
                    && group_state_[border_groups_.find( v )] == ON_LINE
                    && !is_on_line( v ) )
                {
                    return fault( id_, "border vertex tied to no line vertex",
                        vertex_place( v, mesh_.point( v ) ) );
                }
            }
            return std::nullopt;
        }

        [[nodiscard]] bool has_polygon() const
        {
            for( index_t p = 0; p < mesh_.nb_polygons(); p++ )
            {
                if( active( p ) )
                {
                    return true;
                }
            }
            return false;
        }

        /// A surface without polygons has no border to hold its lines, and
        /// nothing to remesh: it is left to the stages.
        [[nodiscard]] Fault line_off_border()
        {
            if( !has_polygon() )
            {
                return std::nullopt;
            }
            // Collects the unique vertices of the border, sorted for search. Border vertices tied
            // to nothing cannot hold a line vertex and are left out.
            border_vertices_.clear();
            for( index_t v = 0; v < mesh_.nb_vertices(); v++ )
            {
                if( border_degree_[v] == 0 )
                {
                    continue;
                }
                const auto unique = unique_vertex( v );
                if( unique != NO_ID )
                {
                    border_vertices_.push_back( unique );
                }
            }
            std::sort( border_vertices_.begin(), border_vertices_.end() );
            // Only bounding lines must lie on the border; internal lines are not looked at here.
            // The fault is told against the line, at its first vertex off the border.
            for( const auto& line : model_.boundaries( surface_ ) )
            {
                const auto& mesh = line.mesh();
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    const auto unique =
                        model_.unique_vertex( { line.component_id(), v } );
                    if( unique == NO_ID
                        || !std::binary_search( border_vertices_.begin(),
                            border_vertices_.end(), unique ) )
                    {
                        return fault( line.component_id(),
                            absl::StrCat(
                                "vertex not on the border of ", id_.string() ),
                            vertex_place( v, mesh.point( v ) ) );
                    }
                }
            }
            return std::nullopt;
        }

        const Model& model_;
        const Surface< dimension >& surface_;
        const SurfaceMesh< dimension >& mesh_;
        // References into the surface. Each working array below is filled by the step that uses it
        // and reused across vertices.
        const ComponentID& id_;
        // Together with corners_, holds the corners grouped by vertex. corners_ stays empty when
        // every fan is whole, and find_border reads that.
        std::vector< index_t > first_corner_;
        std::vector< PolygonVertex > corners_;
        // Per triangle seen from its smallest vertex: its lower other vertex, its higher other
        // vertex, then the polygon.
        std::vector< std::array< index_t, 3 > > keys_;
        // Pairs of a neighbour key and a corner index, for forms_several_groups.
        std::vector< std::pair< index_t, index_t > > neighbours_;
        std::vector< PolygonVertex > pinch_corners_;
        DisjointSets corner_groups_;
        std::vector< index_t > border_degree_;
        DisjointSets border_groups_;
        // The OPEN and ON_LINE bits for each border group, stored at the group's root.
        std::vector< char > group_state_;
        std::vector< index_t > line_vertices_;
        std::vector< index_t > border_vertices_;
    };

    template < typename Model, index_t dimension >
    Fault check_line( const Model& model, const Line< dimension >& line )
    {
        const auto& mesh = line.mesh();
        if( auto found = non_finite_coordinate( line.component_id(), mesh ) )
        {
            return found;
        }
        // A line that bounds nothing and is embedded in nothing skips the length check; only its
        // coordinates are checked.
        if( model.nb_incidences( line.id() ) == 0
            && model.nb_embeddings( line.id() ) == 0 )
        {
            return std::nullopt;
        }
        // Surface preparation collapses every edge of at most
        // DEGENERATE_EDGE_LENGTH, lock vertices included: a whole line that
        // short merges its ends, and the front then misses a side of the
        // surface's border. A short edge within a longer line is harmless.
        double length = 0;
        index_t first = NO_ID;
        for( index_t e = 0; e < mesh.nb_edges(); e++ )
        {
            if( mesh.is_edge_active( e ) )
            {
                length += mesh.edge_length( e );
                first = first == NO_ID ? e : first;
            }
        }
        // A line with no active edge passes. Otherwise its total active length must exceed
        // DEGENERATE_EDGE_LENGTH, so a total exactly equal to it is refused.
        if( first == NO_ID || length > DEGENERATE_EDGE_LENGTH )
        {
            return std::nullopt;
        }
        // The fault is placed at the first vertex of the first active edge.
        const auto vertex = mesh.edge_vertices( first )[0];
        return fault( line.component_id(),
            absl::StrCat( "line of length ", length,
                ", which surface preparation collapses (edges up to ",
                DEGENERATE_EDGE_LENGTH, ")" ),
            vertex_place( vertex, mesh.point( vertex ) ) );
    }

    /// The components to check, each list in model order.
    template < typename Model, index_t dimension >
    struct Selection
    {
        std::vector< const Corner< dimension >* > corners;
        std::vector< const Line< dimension >* > lines;
        std::vector< const Surface< dimension >* > surfaces;
        // Filled only for a BRep; a Section leaves it empty.
        std::vector< const Block3D* > blocks;
    };

    template < typename Model, index_t dimension >
    Selection< Model, dimension > select_all( const Model& model )
    {
        Selection< Model, dimension > selection;
        for( const auto& corner : model.corners() )
        {
            selection.corners.push_back( &corner );
        }
        for( const auto& line : model.lines() )
        {
            selection.lines.push_back( &line );
        }
        for( const auto& surface : model.surfaces() )
        {
            selection.surfaces.push_back( &surface );
        }
        if constexpr( std::is_same_v< Model, BRep > )
        {
            for( const auto& block : model.blocks() )
            {
                selection.blocks.push_back( &block );
            }
        }
        return selection;
    }

    const std::vector< uuid >& listed(
        const ComponentsToRemesh& components, const ComponentType& type )
    {
        // A type absent from the map reads as an empty list, and the static lets the function
        // return a reference in both cases.
        static const std::vector< uuid > none;
        const auto found = components.find( type );
        return found == components.end() ? none : found->second;
    }

    Selection< BRep, 3 > select_listed(
        const BRep& model, const ComponentsToRemesh& components )
    {
        // Collects the ids of the listed blocks, surfaces and lines. Each listed surface also
        // brings in its bounding lines, its internal lines and its internal corners.
        absl::flat_hash_set< uuid > chosen;
        for( const auto& type : { Block3D::component_type_static(),
                 Surface3D::component_type_static(),
                 Line3D::component_type_static() } )
        {
            const auto& ids = listed( components, type );
            chosen.insert( ids.begin(), ids.end() );
        }
        for( const auto& id :
            listed( components, Surface3D::component_type_static() ) )
        {
            const auto& surface = model.surface( id );
            for( const auto& line : model.boundaries( surface ) )
            {
                chosen.insert( line.id() );
            }
            for( const auto& line : model.internal_lines( surface ) )
            {
                chosen.insert( line.id() );
            }
            for( const auto& corner : model.internal_corners( surface ) )
            {
                chosen.insert( corner.id() );
            }
        }
        Selection< BRep, 3 > selection;
        // Lines are walked in model order, and each chosen line adds its bounding corners. Corners
        // are therefore chosen only after this loop, so a corner reached only through a line still
        // has its coordinates checked.
        for( const auto& line : model.lines() )
        {
            if( chosen.contains( line.id() ) )
            {
                selection.lines.push_back( &line );
                for( const auto& corner : model.boundaries( line ) )
                {
                    chosen.insert( corner.id() );
                }
            }
        }
        for( const auto& corner : model.corners() )
        {
            if( chosen.contains( corner.id() ) )
            {
                selection.corners.push_back( &corner );
            }
        }
        // Listed blocks bring in no surfaces: only the listed surfaces themselves reach
        // SurfaceCheck.
        for( const auto& surface : model.surfaces() )
        {
            if( chosen.contains( surface.id() ) )
            {
                selection.surfaces.push_back( &surface );
            }
        }
        for( const auto& block : model.blocks() )
        {
            if( chosen.contains( block.id() ) )
            {
                selection.blocks.push_back( &block );
            }
        }
        return selection;
    }

    template < typename Model, index_t dimension >
    void check( const Model& model,
        const Selection< Model, dimension >& selection,
        std::string_view caller )
    {
        const auto nb_corners = selection.corners.size();
        const auto nb_lines = selection.lines.size();
        const auto nb_surfaces = selection.surfaces.size();
        const auto nb_all =
            nb_corners + nb_lines + nb_surfaces + selection.blocks.size();
        // One slot per component, so that the fault reported is the first
        // in component order whatever the order the tasks end in.
        std::vector< Fault > faults( nb_all );
        // Tasks see one flat index over corners, lines, surfaces and blocks, in that order. With 2
        // corners, 3 lines and 1 surface, i = 5 becomes 3 after the corners and 0 after the lines,
        // so it checks surface 0 into slot 5.
        async::parallel_for< std::size_t >( 0, nb_all, 1, [&]( std::size_t i ) {
            if( i < nb_corners )
            {
                const auto& corner = *selection.corners[i];
                faults[i] = non_finite_coordinate(
                    corner.component_id(), corner.mesh() );
                return;
            }
            i -= nb_corners;
            if( i < nb_lines )
            {
                faults[nb_corners + i] =
                    check_line( model, *selection.lines[i] );
                return;
            }
            i -= nb_lines;
            if( i < nb_surfaces )
            {
                // Each surface gets a SurfaceCheck of its own, so its working arrays are never
                // shared between tasks.
                faults[nb_corners + nb_lines + i] =
                    SurfaceCheck< Model, dimension >{ model,
                        *selection.surfaces[i] }
                        .run();
                return;
            }
            i -= nb_surfaces;
            const auto& block = *selection.blocks[i];
            faults[nb_corners + nb_lines + nb_surfaces + i] =
                non_finite_coordinate( block.component_id(), block.mesh() );
        } );
        // Nothing is thrown until every task has ended; the first filled slot in component order
        // is the fault reported.
        for( const auto& found : faults )
        {
            if( found )
            {
                throw lumbra_exception( "[", caller, "] ", *found );
            }
        }
        // Surfaces are checked for meeting only when every single component has passed, and only
        // among the selected surfaces, whose indices in the selection the result reports.
        if constexpr( std::is_same_v< Model, BRep > )
        {
            if( const auto meeting = detail::first_surfaces_meeting(
                    model, selection.surfaces ) )
            {
                const auto& other = *selection.surfaces[meeting->other_surface];
                throw lumbra_exception( "[", caller, "] ",
                    fault( selection.surfaces[meeting->surface]->component_id(),
                        absl::StrCat( "triangle ", meeting->triangle,
                            " meets triangle ", meeting->other_triangle, " of ",
                            other.component_id().string(),
                            " beyond their tied vertices" ),
                        absl::StrCat(
                            "point (", meeting->point.string(), ")" ) ) );
            }
        }
    }
} // namespace

namespace morvel
{
    // Checks every component of the model.
    void check_remeshing_input( const BRep& model, std::string_view caller )
    {
        check( model, select_all< BRep, 3 >( model ), caller );
    }

    void check_remeshing_input( const Section& model, std::string_view caller )
    {
        check( model, select_all< Section, 2 >( model ), caller );
    }

    // Checks the listed components together with the lines and corners that select_listed adds
    // around them.
    void check_remeshing_input( const BRep& model,
        const ComponentsToRemesh& components, std::string_view caller )
    {
        check( model, select_listed( model, components ), caller );
    }
} // namespace morvel
