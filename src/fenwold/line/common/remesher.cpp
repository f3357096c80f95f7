#include <fenwold/line/common/remesher.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/intersection.hpp>
#include <lumbra/geometry/segment.hpp>
#include <lumbra/geometry/sphere.hpp>
#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/model/corner.hpp>
#include <task/async/parallel.hpp>
#include <task/async/task.hpp>

#include <fenwold/line/common/internal/background_point.hpp>
#include <fenwold/line/common/line_metric.hpp>
#include <fenwold/line/common/remeshed_line_attribute.hpp>
#include <lumbra/basic/tolerances.hpp>

namespace
{
    using namespace morvel;

    // Fraction of the target length by which a background vertex may stray
    // from the output segment that replaces it.
    constexpr double DEVIATION_TOLERANCE = 0.05;
    // A new point closer than this fraction of its own target length to the
    // end would make a too short last edge: the walk stops before it.
    constexpr double END_PROXIMITY = 0.4;
    constexpr index_t MIN_POINTS_CLOSED = 4;
    constexpr index_t MIN_POINTS_OPEN = 2;
    // Vertex numbers run below NO_ID.
    constexpr std::size_t MAX_LINE_VERTICES = morvel::NO_ID;

    [[noreturn]] void throw_no_path( const uuid& line )
    {
        throw lumbra_exception( "[LocalLineRemesher] Line ", line.string(),
            " does not lead from its start to its end" );
    }

    /// The end of the next edge after the edge-vertex w: the first
    /// edge-vertex around w's vertex, or the last one when the first is w.
    template < index_t dimension >
    EdgeVertex next_edge_vertex(
        const EdgedCurve< dimension >& mesh, const EdgeVertex& w )
    {
        const auto around = mesh.edges_around_vertex( mesh.edge_vertex( w ) );
        if( around.empty() )
        {
            throw std::out_of_range{
                "[LocalLineRemesher] A line vertex has no edge"
            };
        }
        return around.front() == w ? around.back() : around.front();
    }

    template < index_t dimension >
    const Point< dimension >& position(
        const EdgedCurve< dimension >& mesh, const EdgeVertex& edge_vertex )
    {
        return mesh.point( mesh.edge_vertex( edge_vertex ) );
    }

    template < index_t dimension >
    EdgesAroundVertex checked_edges_around( const EdgedCurve< dimension >& mesh,
        index_t vertex, const Line< dimension >& line )
    {
        auto around = mesh.edges_around_vertex( vertex );
        if( around.empty() )
        {
            throw std::out_of_range{ absl::StrCat(
                "[LocalLineRemesher] Vertex ", vertex, " of Line ",
                line.id().string(), " has no edge" ) };
        }
        return around;
    }

    /// The working object of one resampling between two ends.
    template < typename Data >
    class LocalLineRemesher
    {
        static constexpr index_t dimension = Data::dimension;
        using PointD = Point< dimension >;

    public:
        LocalLineRemesher( Data& data, const uuid& line_id,
            const detail::LineConstraint& start,
            const detail::LineConstraint& end, index_t min_nb_points )
            : data_( data ),
              line_( data.background().line( line_id ) ),
              mesh_( line_.mesh() ),
              output_line_( data.output_id( line_.component_id() ) ),
              output_mesh_( data.output().line( output_line_ ).mesh() ),
              builder_(
                  data.output_builder().line_mesh_builder( output_line_ ) ),
              start_( start ),
              end_( end ),
              min_nb_points_( min_nb_points ),
              result_( line_id, output_line_ )
        {
            check_constraint( start_ );
            check_constraint( end_ );
        }

        detail::LineRemesherOutput< dimension > remesh()
        {
            restart_lists();
            MetricRemesh{ *this }.walk();
            // The 1 counts the end, which is not in the list.
            if( points_.size() + 1 < min_nb_points_ )
            {
                uniform_restart();
            }
            create_output_mesh();
            return std::move( result_ );
        }

        void add_point( const PointD& point, const EdgeVertex& edge_vertex )
        {
            // The k-th appended point becomes the k-th vertex that
            // create_output_mesh creates.
            const auto vertex = static_cast< index_t >(
                points_.size() + output_mesh_.nb_vertices() - 1 );
            points_.push_back( point );
            edge_vertices_.push_back( edge_vertex );
            // Points come in walk order and the edge-vertex is the end the
            // walk leaves the edge from, so each queue stays ordered from the
            // edge's local vertex 0.
            auto& queue = result_.points[edge_vertex.edge];
            if( edge_vertex.vertex == 1 )
            {
                queue.emplace( queue.begin(), point, vertex );
            }
            else
            {
                queue.emplace_back( point, vertex );
            }
        }

    private:
        /// The metric walk from the start to the end.
        class MetricRemesh
        {
        public:
            explicit MetricRemesh( LocalLineRemesher& remesher )
                : remesher_( remesher ),
                  end_position_(
                      position( remesher.mesh_, remesher.end_.edge_vertex ) )
            {
            }

            void walk()
            {
                const auto& end = remesher_.end_.edge_vertex;
                // A walk that ends where it starts (a closed line) begins
                // near its end: there the end-proximity stop would fire on
                // the first point wherever the metric grows fast away from
                // the start. It only stops once it has kept a point at which
                // the stop did not hold, that is on coming back to the end.
                bool left_start = !remesher_.ends_where_it_starts();
                remesher_.visit_to_end( remesher_.points_.front(),
                    remesher_.start_.edge_vertex,
                    [this, &end, &left_start]( const EdgeVertex& cur,
                        const PointD& a, const PointD& b ) {
                        const auto far = cur.opposite();
                        auto p = remesher_.points_.back();
                        auto metric = remesher_.metric_at( p );
                        while( point_point_distance( p, b ) > metric )
                        {
                            const auto q = sphere_point( a, b, p, metric );
                            remesher_.check_step( p, q, b, metric );
                            const auto tolerance = DEVIATION_TOLERANCE * metric;
                            metric = remesher_.metric_at( q );
                            const auto near_end =
                                point_point_distance( q, end_position_ )
                                < END_PROXIMITY * metric;
                            if( near_end && left_start )
                            {
                                check_hausdorff( q, far, tolerance );
                                return true;
                            }
                            left_start = left_start || !near_end;
                            check_hausdorff( q, far, tolerance );
                            remesher_.add_point( q, cur );
                            p = q;
                        }
                        if( far == end )
                        {
                            // Checked toward the end itself: the background
                            // vertices left are measured against the last
                            // output edge, not against its first point alone.
                            check_hausdorff( end_position_, far,
                                DEVIATION_TOLERANCE * metric );
                            return true;
                        }
                        return false;
                    } );
            }

            /// Appends the first background vertex between the last point and
            /// `to` that strays from their segment by more than the
            /// tolerance, then checks again from it; stops on the edge of
            /// `target`.
            void check_hausdorff(
                const PointD& to, const EdgeVertex& target, double tolerance )
            {
                auto& points = remesher_.points_;
                auto& edge_vertices = remesher_.edge_vertices_;
                index_t nb_visited{ 0 };
                while( true )
                {
                    const Segment< dimension > reference{ points.back(), to };
                    auto w = edge_vertices.back();
                    if( w.edge == target.edge )
                    {
                        return;
                    }
                    while( true )
                    {
                        remesher_.count_step( nb_visited );
                        const auto v = w.opposite();
                        const auto next =
                            next_edge_vertex( remesher_.mesh_, v );
                        const auto& q = position( remesher_.mesh_, v );
                        if( point_segment_distance( q, reference ) > tolerance )
                        {
                            remesher_.add_point( q, next );
                            break;
                        }
                        w = next;
                        if( w.edge == target.edge )
                        {
                            return;
                        }
                    }
                }
            }

        private:
            /// Where the sphere of centre p meets the segment [a, b], the
            /// crossing nearer to b (the second on a tie).
            PointD sphere_point( const PointD& a, const PointD& b,
                const PointD& p, double radius ) const
            {
                const auto intersection =
                    segment_sphere_intersection( Segment< dimension >{ a, b },
                        Sphere< dimension >{ p, radius } );
                if( !intersection.has_intersection()
                    || intersection.result->empty() )
                {
                    throw std::out_of_range{ absl::StrCat(
                        "[LocalLineRemesher] No point found along Line ",
                        remesher_.line_.id().string() ) };
                }
                const auto& crossings = *intersection.result;
                if( crossings.size() == 1
                    || point_point_distance( crossings[0], b )
                           < point_point_distance( crossings[1], b ) )
                {
                    return crossings.front();
                }
                return crossings[1];
            }

            LocalLineRemesher& remesher_;
            PointD end_position_;
        };

        void check_constraint( const detail::LineConstraint& constraint ) const
        {
            const auto& edge_vertex = constraint.edge_vertex;
            if( edge_vertex.edge >= mesh_.nb_edges() || edge_vertex.vertex > 1
                || constraint.vertex >= output_mesh_.nb_vertices() )
            {
                throw lumbra_exception( "[LocalLineRemesher] Invalid end of "
                                        "Line ",
                    line_.id().string(), ": edge ", edge_vertex.edge,
                    ", local vertex ", static_cast< int >( edge_vertex.vertex ),
                    ", output vertex ", constraint.vertex );
            }
        }

        /// Every walk visits each background edge at most once; more steps
        /// mean the mesh does not lead from the start to the end.
        void count_step( index_t& nb_visited ) const
        {
            if( ++nb_visited > mesh_.nb_edges() + 1 )
            {
                throw_no_path( line_.id() );
            }
        }

        /// The step from p to q toward b must get nearer to b (it always
        /// does in exact arithmetic, b lying outside the sphere the step
        /// ends on), and the points must fit the models' indices.
        void check_step( const PointD& p, const PointD& q, const PointD& b,
            double metric ) const
        {
            if( !( point_point_distance( q, b )
                    < point_point_distance( p, b ) ) )
            {
                throw lumbra_exception( "[LocalLineRemesher] The walk along "
                                        "Line ",
                    line_.id().string(), " does not advance from point (",
                    p.string(), ") with metric value ", metric,
                    ": the value is too small for the coordinates there" );
            }
            // Each point becomes a vertex of the output line and of the
            // background line.
            const auto nb_vertices = std::max< std::size_t >(
                output_mesh_.nb_vertices(), mesh_.nb_vertices() );
            if( points_.size() + nb_vertices >= MAX_LINE_VERTICES )
            {
                throw lumbra_exception( "[LocalLineRemesher] Line ",
                    line_.id().string(), " would need more than ",
                    MAX_LINE_VERTICES, " vertices with metric value ", metric,
                    " at point (", p.string(), ")" );
            }
        }

        bool ends_where_it_starts() const
        {
            return mesh_.edge_vertex( start_.edge_vertex )
                       == mesh_.edge_vertex( end_.edge_vertex )
                   || position( mesh_, start_.edge_vertex )
                          == position( mesh_, end_.edge_vertex );
        }

        double metric_at( const PointD& point ) const
        {
            return detail::checked_line_metric(
                data_.metric(), point, "[LocalLineRemesher]", line_.id() );
        }

        /// Calls visit( cur, a, b ) for each piece [a, b] of the background
        /// line from `from`, a point on the edge of `cur` that the walk
        /// leaves toward cur's opposite, to the end: the rest of that edge,
        /// then whole edges. Stops early when visit returns true.
        template < typename Visit >
        void visit_to_end(
            const PointD& from, EdgeVertex cur, const Visit& visit ) const
        {
            index_t nb_visited{ 0 };
            auto a = from;
            while( true )
            {
                count_step( nb_visited );
                const auto far = cur.opposite();
                const auto& b = position( mesh_, far );
                if( visit( cur, a, b ) || far == end_.edge_vertex )
                {
                    return;
                }
                cur = next_edge_vertex( mesh_, far );
                a = position( mesh_, cur );
            }
        }

        void restart_lists()
        {
            points_.clear();
            edge_vertices_.clear();
            result_.points.clear();
            points_.push_back( position( mesh_, start_.edge_vertex ) );
            edge_vertices_.push_back( start_.edge_vertex );
        }

        /// Evenly spaced points along the whole line, for lines too short
        /// for the metric walk to give the minimum number of points.
        void uniform_restart()
        {
            double length{ 0 };
            for( index_t e = 0; e < mesh_.nb_edges(); e++ )
            {
                length += mesh_.edge_length( e );
            }
            const auto step = length / ( min_nb_points_ - 1 );
            if( step == 0 )
            {
                throw lumbra_exception(
                    "[LocalLineRemesher] Found a Line of null length" );
            }
            if( !std::isfinite( step ) )
            {
                throw lumbra_exception( "[LocalLineRemesher] Line ",
                    line_.id().string(), " has no finite length" );
            }
            restart_lists();
            const auto& end_position = position( mesh_, end_.edge_vertex );
            double walked{ 0 };
            visit_to_end( points_.front(), start_.edge_vertex,
                [&]( const EdgeVertex& cur, const PointD& a, const PointD& b ) {
                    const auto edge_length = mesh_.edge_length( cur.edge );
                    double last_placed{ -1 };
                    for( index_t k = 1;; k++ )
                    {
                        const auto distance = k * step - walked;
                        if( !( distance <= edge_length ) )
                        {
                            break;
                        }
                        const auto point =
                            a + ( b - a ) * ( distance / edge_length );
                        // The uniform restart drops a point this close to
                        // the end, whatever the line's size.
                        if( point_point_distance( point, end_position )
                            < POINT_TOLERANCE )
                        {
                            return true;
                        }
                        add_point( point, cur );
                        last_placed = distance;
                    }
                    walked = last_placed < 0 ? walked + edge_length
                                             : edge_length - last_placed;
                    return false;
                } );
        }

        void create_output_mesh()
        {
            const auto nb_points = static_cast< index_t >( points_.size() );
            if( nb_points == 1 )
            {
                builder_->create_edge( start_.vertex, end_.vertex );
                return;
            }
            const auto first = builder_->create_vertices( nb_points - 1 );
            for( index_t k = 1; k < nb_points; k++ )
            {
                builder_->set_point( first + k - 1, points_[k] );
            }
            builder_->create_edge( start_.vertex, first );
            if( nb_points > 2 )
            {
                const auto first_edge = builder_->create_edges( nb_points - 2 );
                for( index_t j = 0; j + 2 < nb_points; j++ )
                {
                    builder_->set_edge_vertex(
                        { first_edge + j, 0 }, first + j );
                    builder_->set_edge_vertex(
                        { first_edge + j, 1 }, first + j + 1 );
                }
            }
            builder_->create_edge( first + nb_points - 2, end_.vertex );
        }

        Data& data_;
        const Line< dimension >& line_;
        const EdgedCurve< dimension >& mesh_;
        uuid output_line_;
        const EdgedCurve< dimension >& output_mesh_;
        std::unique_ptr< EdgedCurveBuilder< dimension > > builder_;
        std::vector< EdgeVertex > edge_vertices_;
        std::vector< PointD > points_;
        detail::LineConstraint start_;
        detail::LineConstraint end_;
        index_t min_nb_points_;
        detail::LineRemesherOutput< dimension > result_;
    };

    /// The output unique vertex for an output line vertex standing at
    /// background line vertex b: the one already chosen for b while
    /// inserting this line, else the output twin's of the corner b belongs
    /// to, else a new one.
    template < typename Data >
    index_t unique_vertex_at_background_vertex( Data& data,
        const Line< Data::dimension >& line, index_t background_vertex,
        const absl::flat_hash_map< index_t, index_t >& chosen )
    {
        if( const auto found = chosen.find( background_vertex );
            found != chosen.end() )
        {
            return found->second;
        }
        const auto& background = data.background();
        const auto unique_vertex = background.unique_vertex(
            { line.component_id(), background_vertex } );
        if( unique_vertex != NO_ID )
        {
            const auto corners =
                background.component_mesh_vertices( unique_vertex,
                    Corner< Data::dimension >::component_type_static() );
            if( !corners.empty() )
            {
                const ComponentID output_corner{
                    Corner< Data::dimension >::component_type_static(),
                    data.output_id( corners.front().component_id )
                };
                const auto& output = data.output();
                const auto output_unique_vertex =
                    output.corner( output_corner.id() ).mesh().nb_vertices()
                            == 0
                        ? NO_ID
                        : output.unique_vertex( { output_corner, 0 } );
                if( output_unique_vertex == NO_ID )
                {
                    throw lumbra_exception(
                        "[LocalLineRemesher] Output Corner ",
                        output_corner.id().string(),
                        " has no unique vertex: remesh the corners before "
                        "the lines" );
                }
                return output_unique_vertex;
            }
        }
        return data.output_builder().create_unique_vertex();
    }

    /// Creates remeshed_line_attribute on the lines about to be inserted,
    /// all at once: on long lines, allocating and filling it costs more
    /// than the splits, and each line's mesh is its own. Returns, per line,
    /// whether the attribute is new.
    template < typename Data >
    std::vector< std::uint8_t > create_remeshed_line_attributes(
        Data& data, std::span< const uuid > line_ids )
    {
        std::vector< std::uint8_t > created( line_ids.size(), 0 );
        async::parallel_for< std::size_t >(
            0, line_ids.size(), [&data, line_ids, &created]( std::size_t l ) {
                const auto& mesh = data.background().line( line_ids[l] ).mesh();
                created[l] = !mesh.vertex_attribute_manager().attribute_exists(
                    remeshed_line_attribute );
                static_cast< void >(
                    detail::find_or_create_remeshed_line_attribute( mesh ) );
            } );
        return created;
    }

    /// Deletes the attributes that create_remeshed_line_attributes made on
    /// the lines from `first` on, which an insertion failure left out.
    template < typename Data >
    void delete_created_attributes( Data& data,
        std::span< const uuid > line_ids,
        const std::vector< std::uint8_t >& created, std::size_t first )
    {
        for( auto l = first; l < line_ids.size(); l++ )
        {
            if( created[l] != 0 )
            {
                data.background()
                    .line( line_ids[l] )
                    .mesh()
                    .vertex_attribute_manager()
                    .delete_attribute( remeshed_line_attribute );
            }
        }
    }

    /// Every background line not listed gets, at each vertex tied to the
    /// unique vertex u of one of its output twin's vertices, the value u.
    template < typename Data >
    void copy_attribute_of_unlisted_lines(
        Data& data, std::span< const uuid > line_ids )
    {
        const absl::flat_hash_set< uuid > listed(
            line_ids.begin(), line_ids.end() );
        const auto& background = data.background();
        const auto& output = data.output();
        for( const auto& line : background.lines() )
        {
            if( listed.contains( line.id() ) )
            {
                continue;
            }
            const auto& twin =
                output.line( data.output_id( line.component_id() ) );
            auto attribute =
                detail::find_or_create_remeshed_line_attribute( line.mesh() );
            for( index_t v = 0; v < twin.mesh().nb_vertices(); v++ )
            {
                const auto unique_vertex =
                    output.unique_vertex( { twin.component_id(), v } );
                if( unique_vertex == NO_ID
                    || unique_vertex >= background.nb_unique_vertices() )
                {
                    continue;
                }
                for( const auto vertex : background.component_mesh_vertices(
                         unique_vertex, line.id() ) )
                {
                    attribute->set_value( vertex, unique_vertex );
                }
            }
        }
    }
} // namespace

namespace morvel::detail
{
    template < index_t dimension >
    void LineRemesherOutput< dimension >::add_point(
        const EdgedCurve< dimension >& mesh, index_t edge,
        const Point< dimension >& point, index_t vertex )
    {
        auto& queue = points[edge];
        if( queue.empty() )
        {
            queue.emplace_back( point, vertex );
            return;
        }
        const auto& origin = position( mesh, EdgeVertex{ edge, 0 } );
        const auto distance = point_point_distance( origin, point );
        const auto place = std::lower_bound( queue.begin(), queue.end(),
            distance, [&origin]( const PointOnEdge& pair, double value ) {
                return point_point_distance( origin, pair.first ) < value;
            } );
        queue.emplace( place, point, vertex );
    }

    template < index_t dimension >
    std::array< EdgeVertex, 2 > line_extremities(
        const ModelBase< dimension >& model, const Line< dimension >& line )
    {
        const auto& mesh = line.mesh();
        if( mesh.nb_vertices() == 0 )
        {
            throw lumbra_exception( "[LocalLineRemesher] Line ",
                line.id().string(), " has no vertex" );
        }
        std::array< EdgeVertex, 2 > result;
        index_t nb_found{ 0 };
        const auto boundaries = model.boundaries( line );
        if( boundaries.empty() )
        {
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                const auto around = mesh.edges_around_vertex( v );
                if( around.size() == 1 )
                {
                    result[nb_found++] = around.front();
                    if( nb_found == 2 )
                    {
                        return result;
                    }
                }
            }
            const auto around = checked_edges_around( mesh, 0, line );
            return { around.front(), around.back() };
        }
        for( const auto& corner : boundaries )
        {
            if( corner.mesh().nb_vertices() == 0 )
            {
                continue;
            }
            const auto unique_vertex =
                model.unique_vertex( { corner.component_id(), 0 } );
            if( unique_vertex == NO_ID )
            {
                continue;
            }
            const auto vertices =
                model.component_mesh_vertices( unique_vertex, line.id() );
            // A repeated point at the corner ties more vertices to it: the
            // free ends among them, not their count, tell whether the line
            // closes here. A vertex with two edges there is either the
            // line passing through the corner or the inner end of a
            // zero-length edge.
            absl::InlinedVector< index_t, 2 > free_ends;
            index_t through{ NO_ID };
            for( const auto vertex : vertices )
            {
                const auto nb_around =
                    mesh.edges_around_vertex( vertex ).size();
                if( nb_around == 1 )
                {
                    free_ends.push_back( vertex );
                }
                else if( nb_around == 2 && through == NO_ID )
                {
                    through = vertex;
                }
            }
            if( free_ends.size() == 2 )
            {
                // The closed line's mesh is open at the corner.
                return {
                    checked_edges_around( mesh, free_ends[0], line ).front(),
                    checked_edges_around( mesh, free_ends[1], line ).front()
                };
            }
            if( free_ends.size() == 1 )
            {
                // A third end is beyond what a line may have: kept out.
                if( nb_found < 2 )
                {
                    result[nb_found++] =
                        mesh.edges_around_vertex( free_ends.front() ).front();
                }
            }
            else if( free_ends.empty() && through != NO_ID )
            {
                const auto around = mesh.edges_around_vertex( through );
                return { around.front(), around.back() };
            }
        }
        return result;
    }

    template < typename Data >
    LineRemesherOutput< Data::dimension > remesh_line_step(
        Data& data, const uuid& line_id )
    {
        const auto& background = data.background();
        const auto& line = background.line( line_id );
        const auto& mesh = line.mesh();
        const auto min_nb_points =
            background.is_closed( line ) ? MIN_POINTS_CLOSED : MIN_POINTS_OPEN;
        const auto ends = line_extremities( background, line );
        if( ends[0].edge == NO_ID || ends[1].edge == NO_ID )
        {
            throw lumbra_exception( "[LocalLineRemesher] Line ",
                line_id.string(), " has fewer than two ends" );
        }
        const auto& start = position( mesh, ends[0] );
        const auto& end = position( mesh, ends[1] );
        const auto& output_id = data.output_id( line.component_id() );
        // A second run would add a second line on top of the first one.
        if( data.output().line( output_id ).mesh().nb_vertices() != 0 )
        {
            throw lumbra_exception( "[LocalLineRemesher] Output Line ",
                output_id.string(), " of Line ", line_id.string(),
                " already has a mesh: a context remeshes its lines once" );
        }
        index_t start_vertex;
        index_t end_vertex;
        {
            auto builder = data.output_builder().line_mesh_builder( output_id );
            start_vertex = builder->create_point( start );
            end_vertex = builder->create_point( end );
        }
        auto result = remesh_line_step( data, line_id,
            LineConstraint{ ends[0], start_vertex },
            LineConstraint{ ends[1], end_vertex }, min_nb_points );
        result.add_point( mesh, ends[0].edge, start, start_vertex );
        result.add_point( mesh, ends[1].edge, end, end_vertex );
        return result;
    }

    template < typename Data >
    LineRemesherOutput< Data::dimension > remesh_line_step( Data& data,
        const uuid& line, const LineConstraint& start,
        const LineConstraint& end, index_t min_nb_points )
    {
        return LocalLineRemesher< Data >{ data, line, start, end,
            min_nb_points }
            .remesh();
    }

    template < typename Data >
    void insert_line_step(
        Data& data, const LineRemesherOutput< Data::dimension >& remeshed )
    {
        const auto& line = data.background().line( remeshed.background_line );
        const auto& mesh = line.mesh();
        const auto& output_line = data.output().line( remeshed.output_line );
        auto attribute = find_or_create_remeshed_line_attribute( mesh );
        // One output unique vertex per background vertex: the two ends of a
        // closed line without corner stand on the same background vertex.
        absl::flat_hash_map< index_t, index_t > chosen;
        std::unique_ptr< EdgedCurveBuilder< Data::dimension > > output_builder;
        // Edges in increasing order, so that new elements are numbered the
        // same way on every run.
        std::vector< index_t > edges;
        edges.reserve( remeshed.points.size() );
        for( const auto& entry : remeshed.points )
        {
            edges.push_back( entry.first );
        }
        std::sort( edges.begin(), edges.end() );
        for( const auto edge : edges )
        {
            auto cur = edge;
            for( const auto& [point, output_vertex] :
                remeshed.points.at( edge ) )
            {
                // Two output vertices at one background vertex share its
                // unique vertex; the two ends of an open line of null
                // length take one end of its edge each.
                const auto placed = put_on_background_line(
                    data, line, *attribute, cur, point,
                    [&chosen](
                        index_t vertex ) { return chosen.contains( vertex ); },
                    [&]( index_t vertex, bool split ) {
                        return split ? data.output_builder()
                                           .create_unique_vertex()
                                     : unique_vertex_at_background_vertex(
                                         data, line, vertex, chosen );
                    } );
                if( placed.split )
                {
                    // The rest of the queue lies between the point and the
                    // edge's former local vertex 1: the split's last edge.
                    cur = mesh.nb_edges() - 1;
                }
                chosen.insert_or_assign( placed.vertex, placed.unique_vertex );
                data.output_builder().set_unique_vertex(
                    { output_line.component_id(), output_vertex },
                    placed.unique_vertex );
                // A point that snapped onto a background vertex near it (one
                // a split of the background left there, within the snapping
                // distance) takes that vertex's place: the surfaces stand
                // there, and vertices tied together must coincide.
                const auto& landed = mesh.point( placed.vertex );
                if( !placed.split && landed != point )
                {
                    if( !output_builder )
                    {
                        output_builder =
                            data.output_builder().line_mesh_builder(
                                output_line.id() );
                    }
                    output_builder->set_point( output_vertex, landed );
                }
            }
        }
    }

    template < typename Data >
    void remesh_lines_impl( Data& data )
    {
        std::vector< uuid > line_ids;
        line_ids.reserve( data.background().nb_lines() );
        for( const auto& line : data.background().lines() )
        {
            line_ids.push_back( line.id() );
        }
        do_remesh_lines_impl( data, line_ids );
    }

    template < typename Data >
    void remesh_lines_impl( Data& data, std::span< const uuid > line_ids )
    {
        do_remesh_lines_impl( data, line_ids );
        copy_attribute_of_unlisted_lines( data, line_ids );
    }

    template < typename Data >
    void do_remesh_lines_impl( Data& data, std::span< const uuid > line_ids )
    {
        // Two tasks on one line would write its output mesh at once.
        absl::flat_hash_set< uuid > listed;
        for( const auto& id : line_ids )
        {
            if( !listed.insert( id ).second )
            {
                throw lumbra_exception( "[remesh_lines] Line ", id.string(),
                    " is listed more than once" );
            }
        }
        using Output = LineRemesherOutput< Data::dimension >;
        ProgressLogger progress{ "Remeshing Lines",
            static_cast< index_t >( line_ids.size() ) };
        std::vector< async::Task< Output > > tasks;
        tasks.reserve( line_ids.size() );
        for( const auto& id : line_ids )
        {
            tasks.push_back( async::spawn( [&data, &id, &progress] {
                auto result = remesh_line_step( data, id );
                progress.increment();
                return result;
            } ) );
        }
        auto insertion =
            async::when_all( std::move( tasks ) )
                .then( [&data, line_ids](
                           std::vector< async::Task< Output > > results ) {
                    // The lines before the first failed resampling are
                    // inserted, then that failure reaches the caller.
                    std::vector< Output > resampled;
                    resampled.reserve( results.size() );
                    std::exception_ptr failure;
                    for( auto& task : results )
                    {
                        try
                        {
                            resampled.push_back( task.get() );
                        }
                        catch( ... )
                        {
                            failure = std::current_exception();
                            break;
                        }
                    }
                    const auto to_insert = line_ids.first( resampled.size() );
                    const auto created =
                        create_remeshed_line_attributes( data, to_insert );
                    for( std::size_t l = 0; l < resampled.size(); l++ )
                    {
                        try
                        {
                            insert_line_step( data, resampled[l] );
                        }
                        catch( ... )
                        {
                            // The failing line got its attribute as it
                            // would have anyway; the lines after it are
                            // left as they were.
                            delete_created_attributes(
                                data, to_insert, created, l + 1 );
                            throw;
                        }
                    }
                    if( failure )
                    {
                        std::rethrow_exception( failure );
                    }
                    data.background_modifier().clean_elements();
                } );
        insertion.get();
    }

    template struct LineRemesherOutput< 2 >;
    template struct LineRemesherOutput< 3 >;
    template std::array< EdgeVertex, 2 > line_extremities(
        const ModelBase< 2 >&, const Line< 2 >& );
    template std::array< EdgeVertex, 2 > line_extremities(
        const ModelBase< 3 >&, const Line< 3 >& );

#define MORVEL_INSTANTIATE_LINE_REMESHER( Data )                               \
    template LineRemesherOutput< Data::dimension > remesh_line_step(           \
        Data&, const uuid& );                                                  \
    template LineRemesherOutput< Data::dimension > remesh_line_step( Data&,    \
        const uuid&, const LineConstraint&, const LineConstraint&, index_t );  \
    template void insert_line_step(                                            \
        Data&, const LineRemesherOutput< Data::dimension >& );                 \
    template void remesh_lines_impl( Data& );                                  \
    template void remesh_lines_impl( Data&, std::span< const uuid > );         \
    template void do_remesh_lines_impl( Data&, std::span< const uuid > )

    using BRepRemeshingData = RemeshingData< BRep, BRepGeometricModifier >;
    using SectionRemeshingData =
        RemeshingData< Section, SectionGeometricModifier >;
    MORVEL_INSTANTIATE_LINE_REMESHER( BRepRemeshingData );
    MORVEL_INSTANTIATE_LINE_REMESHER( SectionRemeshingData );
#undef MORVEL_INSTANTIATE_LINE_REMESHER
} // namespace morvel::detail
