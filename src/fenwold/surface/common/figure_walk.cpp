/*
 * Walks a search figure, a plane in 3D or a line in 2D, across the background triangulation,
 * starting from a macro edge's path and recording one SurfacePath step for each edge or vertex it
 * crosses. find_first_path picks the first path edge the figure crosses once and takes a first
 * step into the next triangle. walk then repeats next_intersection, which picks the exit from the
 * side of the entry's opposite corner, until stop_propagation ends the walk. FigureWalk keeps the
 * remesher and the figure by reference in its Impl, so both must outlive it.
 */
#include <fenwold/surface/common/figure_walk.hpp>

#include <cstddef>

#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/intersection.hpp>
#include <lumbra/geometry/intersection_detection.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            /// A walk that has not ended after this many steps per background
            /// triangle turns in a loop.
            constexpr std::size_t MAX_WALK_STEPS_PER_TRIANGLE = 2;

            // Gives the point a step stands for: its vertex, or the place where the figure crosses
            // the step's edge. When the crossing test reports no intersection, the edge's
            // barycenter, its midpoint, is returned, so the caller always gets a point.
            template < index_t dimension, typename Crossing >
            Point< dimension > step_point(
                const TriangulatedSurface< dimension >& surface,
                const SurfacePath& step, const Crossing& crossing )
            {
                if( step.has_vertex() )
                {
                    return surface.point( step.vertex );
                }
                const auto segment = surface.segment( step.edge );
                const auto found = crossing( segment );
                if( found.has_intersection() )
                {
                    return *found.result;
                }
                return segment.barycenter();
            }
        } // namespace

        // Swaps vertex0 and vertex1 and leaves every other position unchanged, for an edge read
        // the other way round.
        Position reversed_position( Position position )
        {
            if( position == Position::vertex0 )
            {
                return Position::vertex1;
            }
            if( position == Position::vertex1 )
            {
                return Position::vertex0;
            }
            return position;
        }

        // A segment that misses the figure or is parallel to it cannot be a step. Crossings inside
        // the segment or at either end can.
        bool is_single_crossing( Position position )
        {
            return position != Position::outside
                   && position != Position::parallel;
        }

        // These overloads let templated code ask for a side or a position the same way for a plane
        // or a line.
        Side figure_side( const Point3D& point, const Plane& plane )
        {
            return point_side_to_plane( point, plane );
        }

        Side figure_side( const Point2D& point, const InfiniteLine2D& line )
        {
            return point_side_to_line( point, line );
        }

        Position figure_position( const Segment3D& segment, const Plane& plane )
        {
            return segment_plane_intersection_detection( segment, plane );
        }

        Position figure_position(
            const Segment2D& segment, const InfiniteLine2D& line )
        {
            return segment_line_intersection_detection( segment, line );
        }

        // Computes the 3D step point with the crossing of an edge segment and the plane.
        Point3D walk_step_point( const TriangulatedSurface< 3 >& surface,
            const Plane& plane, const SurfacePath& step )
        {
            return step_point(
                surface, step, [&plane]( const Segment3D& edge ) {
                    return segment_plane_intersection( edge, plane );
                } );
        }

        // Computes the 2D step point with the crossing of an edge segment and the infinite line.
        Point2D walk_step_point( const TriangulatedSurface< 2 >& surface,
            const InfiniteLine2D& line, const SurfacePath& step )
        {
            return step_point( surface, step, [&line]( const Segment2D& edge ) {
                return segment_line_intersection( edge, line );
            } );
        }

        // opposite_side is the side of the figure on which the entry's opposite corner lies. When
        // it is zero, the figure passes through that corner, so the step is that vertex, taken as
        // vertex0 of the previous edge.
        template < index_t dimension >
        SurfacePath exit_step( const TriangulatedSurface< dimension >& surface,
            const PolygonEdge& entry, Side opposite_side )
        {
            // The previous edge starts at the corner opposite the entry.
            const auto previous = surface.previous_polygon_edge( entry );
            if( opposite_side == Side::zero )
            {
                return SurfacePath{ surface, previous, Position::vertex0 };
            }
            // Entering from the negative side of a plane (the positive side
            // of a line), the figure leaves through the edge whose far end
            // lies on the other side from the entry's far end.
            const auto through_next = dimension == 3
                                          ? opposite_side == Side::negative
                                          : opposite_side == Side::positive;
            // The figure crosses the entry strictly between its ends, so it crosses exactly one of
            // the other two edges, and the opposite corner's side decides which one.
            return SurfacePath{ surface,
                through_next ? surface.next_polygon_edge( entry ) : previous,
                Position::inside };
        }

        // Makes a step on a path edge. When opposite is false, the position was found on the
        // reversed segment (see oriented_edge_segment), so vertex0 and vertex1 are swapped back to
        // the edge's own ends.
        template < index_t dimension >
        SurfacePath oriented_step(
            const TriangulatedSurface< dimension >& surface,
            const OrientedPolygonEdge& step, Position position )
        {
            return SurfacePath{ surface, step.edge,
                step.opposite ? position : reversed_position( position ) };
        }

        // The entry edge starts at some corner of its triangle, and the corner before that one is
        // the corner off the edge. For example, entry edge 0 runs from corner 0 to corner 1, and
        // the corner before corner 0 is corner 2.
        template < index_t dimension >
        index_t entry_opposite_vertex(
            const TriangulatedSurface< dimension >& surface,
            const PolygonEdge& entry )
        {
            return surface.polygon_vertex(
                surface.previous_polygon_vertex( PolygonVertex{ entry } ) );
        }

        // Holds references only; it owns neither the remesher nor the figure.
        template < index_t dimension >
        class FigureWalk< dimension >::Impl
        {
        public:
            Impl( const FrontalRemesher< dimension >& remesher_in,
                const Figure& figure_in )
                : remesher( remesher_in ), figure( figure_in )
            {
            }

            const FrontalRemesher< dimension >& remesher;
            const Figure& figure;
        };

        // The path finder base works on the remesher's background mesh.
        template < index_t dimension >
        FigureWalk< dimension >::FigureWalk(
            const FrontalRemesher< dimension >& remesher, const Figure& figure )
            : SurfacePathFinder< dimension >( remesher.background_mesh() ),
              impl_( std::make_unique< Impl >( remesher, figure ) )
        {
        }

        template < index_t dimension >
        FigureWalk< dimension >::~FigureWalk() = default;

        template < index_t dimension >
        const FrontalRemesher< dimension >&
        FigureWalk< dimension >::remesher() const
        {
            return impl_->remesher;
        }

        template < index_t dimension >
        auto FigureWalk< dimension >::figure() const -> const Figure&
        {
            return impl_->figure;
        }

        // Keeps the stored segment when opposite is set and swaps its ends otherwise.
        // oriented_step undoes that swap on the position it is given.
        template < index_t dimension >
        Segment< dimension > FigureWalk< dimension >::oriented_edge_segment(
            const OrientedPolygonEdge& step ) const
        {
            const auto segment = this->edge_segment( step.edge );
            if( step.opposite )
            {
                return segment;
            }
            const auto& ends = segment.vertices();
            return Segment< dimension >{ ends[1], ends[0] };
        }

        // Given the edge by which the walk enters a triangle, finds the side of the opposite
        // corner and lets exit_step choose the exit edge or vertex.
        template < index_t dimension >
        SurfacePath FigureWalk< dimension >::next_intersection(
            const PolygonEdge& entry ) const
        {
            const auto& surface = this->surface();
            const auto& opposite =
                surface.point( entry_opposite_vertex( surface, entry ) );
            return exit_step(
                surface, entry, figure_side( opposite, figure() ) );
        }

        // Stops the walk once the step is off the mesh, once the step lies beyond max_distance
        // from origin, or once the triangle beyond it is covered, missing, or reached across an
        // internal side.
        template < index_t dimension >
        bool FigureWalk< dimension >::stop_propagation( const SurfacePath& step,
            const Point< dimension >& origin, double max_distance ) const
        {
            const auto& surface = this->surface();
            // No triangle: the walk has left the mesh.
            if( step.edge.polygon == NO_ID )
            {
                return true;
            }
            if( step.has_vertex() )
            {
                // Only a vertex step that is strictly farther than max_distance stops the walk;
                // one at exactly the distance goes on.
                if( point_point_distance( origin, surface.point( step.vertex ) )
                    > max_distance )
                {
                    return true;
                }
            }
            else
            {
                // For example, with max_distance 1 and ends at distances 0.5 and 2, a crossing at
                // 1.2 stops the walk and a crossing at 0.9 does not. Computing the crossing is
                // skipped when both ends are within the distance.
                const auto segment = surface.segment( step.edge );
                const auto& ends = segment.vertices();
                // Both ends within the distance hold the crossing too.
                if( ( point_point_distance( origin, ends[0] ) > max_distance
                        || point_point_distance( origin, ends[1] )
                               > max_distance )
                    && point_point_distance(
                           origin, walk_step_point( surface, figure(), step ) )
                           > max_distance )
                {
                    return true;
                }
            }
            // Nor does it cross a line inside the surface: the region
            // beyond is another front's.
            const auto twin = surface.polygon_adjacent_edge( step.edge );
            // A missing twin means the edge is on the border.
            return !twin || remesher().is_macro_triangle( twin->polygon )
                   || remesher().is_edge_on_internal_side( step.edge )
                   || remesher().is_edge_on_internal_side( *twin );
        }

        // Returns an empty list when the figure crosses no path edge once. Otherwise the list
        // holds the crossing step and, where a next step exists, the step after it.
        template < index_t dimension >
        auto FigureWalk< dimension >::find_first_path(
            std::span< const OrientedPolygonEdge > path ) const -> Steps
        {
            const auto& surface = this->surface();
            Steps steps;
            for( const auto& step : path )
            {
                const auto position =
                    figure_position( oriented_edge_segment( step ), figure() );
                if( is_single_crossing( position ) )
                {
                    steps.push_back( oriented_step( surface, step, position ) );
                    break;
                }
            }
            if( steps.empty() )
            {
                return steps;
            }
            // The first path edge crossed once is the start, even if later path edges are also
            // crossed.
            const auto start = steps.front();
            // The 3D walk does not start into a covered triangle; the 2D
            // walk does.
            const auto may_enter = [this]( index_t triangle ) {
                return dimension == 2
                       || !remesher().is_macro_triangle( triangle );
            };
            if( !start.has_vertex() )
            {
                // The region lies across a macro edge, but in the step's own
                // triangle along the border and along a side of a line
                // inside the surface.
                const auto twin = surface.polygon_adjacent_edge( start.edge );
                const auto entry =
                    twin && !remesher().is_edge_on_internal_side( start.edge )
                        ? *twin
                        : start.edge;
                // A 3D start whose next triangle is covered returns the start alone.
                if( may_enter( entry.polygon ) )
                {
                    steps.push_back( next_intersection( entry ) );
                }
                return steps;
            }
            // The start is a vertex: the next step is the first uncovered triangle around it whose
            // edge opposite that vertex the figure crosses once. If there is none, only the start
            // is returned.
            for( const auto& corner :
                surface.polygons_around_vertex( start.vertex ) )
            {
                if( remesher().is_macro_triangle( corner.polygon ) )
                {
                    continue;
                }
                // The edge after the one starting at a corner is opposite that corner. For corner
                // 0, edge 0 runs from corner 0 to corner 1, and the next edge, from corner 1 to
                // corner 2, faces corner 0.
                const auto opposite =
                    surface.next_polygon_edge( PolygonEdge{ corner } );
                const auto position =
                    figure_position( this->edge_segment( opposite ), figure() );
                if( is_single_crossing( position ) )
                {
                    // This edge is taken as stored, so its position needs no reorientation.
                    steps.emplace_back( surface, opposite, position );
                    break;
                }
            }
            return steps;
        }

        // Gives the steps from the first crossing up to the step where the stop test holds. It
        // gives nothing when no path edge is crossed or when the step cap is reached.
        template < index_t dimension >
        auto FigureWalk< dimension >::walk(
            std::span< const OrientedPolygonEdge > path,
            double max_distance ) const -> std::optional< Steps >
        {
            auto steps = find_first_path( path );
            if( steps.empty() )
            {
                return std::nullopt;
            }
            const auto& surface = this->surface();
            const auto& origin = figure().origin();
            // For example, 1,000 background triangles allow 2,000 steps. A walk still going after
            // that is taken to be looping and yields nothing.
            const auto max_steps =
                MAX_WALK_STEPS_PER_TRIANGLE
                * static_cast< std::size_t >( surface.nb_polygons() );
            while( !stop_propagation( steps.back(), origin, max_distance ) )
            {
                if( steps.size() >= max_steps )
                {
                    return std::nullopt;
                }
                // Not at the border: the stop test would have ended the walk.
                const auto entry =
                    surface.polygon_adjacent_edge( steps.back().edge );
                steps.push_back( next_intersection( *entry ) );
            }
            return steps;
        }

        // These helpers are explicitly instantiated for both dimensions so that other translation
        // units can link to them.
        template SurfacePath exit_step(
            const TriangulatedSurface< 2 >&, const PolygonEdge&, Side );
        template SurfacePath exit_step(
            const TriangulatedSurface< 3 >&, const PolygonEdge&, Side );
        template SurfacePath oriented_step( const TriangulatedSurface< 2 >&,
            const OrientedPolygonEdge&, Position );
        template SurfacePath oriented_step( const TriangulatedSurface< 3 >&,
            const OrientedPolygonEdge&, Position );
        template index_t entry_opposite_vertex(
            const TriangulatedSurface< 2 >&, const PolygonEdge& );
        template index_t entry_opposite_vertex(
            const TriangulatedSurface< 3 >&, const PolygonEdge& );
        template class FigureWalk< 2 >;
        template class FigureWalk< 3 >;
    } // namespace detail
} // namespace morvel
