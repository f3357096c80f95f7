/*
 * Implements both finder bases behind private Impl objects. SurfacePathFinder's Impl holds only a
 * reference to the surface, and every query reads the mesh through surface().
 * SurfaceSegmentFinder's Impl stores the two end vertex ids and the segment between their points,
 * computed once at construction, so later edits to the surface do not change segment(). The
 * derived constructor builds its base from the same surface, so both Impls refer to one mesh.
 */
#include <calvex/cutter_surface/surface_path_finder.hpp>

#include <optional>

namespace morvel
{
    template < index_t dimension >
    class SurfacePathFinder< dimension >::Impl
    {
    public:
        explicit Impl( const TriangulatedSurface< dimension >& surface )
            : surface_( surface )
        {
        }

        const TriangulatedSurface< dimension >& surface_;
    };

    template < index_t dimension >
    SurfacePathFinder< dimension >::SurfacePathFinder(
        const TriangulatedSurface< dimension >& surface )
        : impl_( std::make_unique< Impl >( surface ) )
    {
    }

    template < index_t dimension >
    SurfacePathFinder< dimension >::~SurfacePathFinder() = default;

    template < index_t dimension >
    const TriangulatedSurface< dimension >&
    SurfacePathFinder< dimension >::surface() const
    {
        return impl_->surface_;
    }

    template < index_t dimension >
    Segment< dimension > SurfacePathFinder< dimension >::edge_segment(
        const PolygonEdge& edge ) const
    {
        return surface().segment( edge );
    }

    template < index_t dimension >
    PolygonVertex SurfacePathFinder< dimension >::adjacent_opposite_vertex(
        const PolygonEdge& edge ) const
    {
        // value() on purpose: the border is reported by the optional's own
        // exception.
        const auto twin = surface().polygon_adjacent_edge( edge ).value();
        // In a triangle, the corner before the edge's first corner is the one off that edge. For a
        // twin on local edge 1 (corners 1 to 2), this gives corner 0, the vertex opposite the
        // shared edge.
        return surface().previous_polygon_vertex( PolygonVertex{ twin } );
    }

    template < index_t dimension >
    class SurfaceSegmentFinder< dimension >::Impl
    {
    public:
        // The two points are read here, once, and copied into the segment.
        Impl( const TriangulatedSurface< dimension >& surface, index_t from,
            index_t to )
            : from_( from ),
              to_( to ),
              segment_( surface.point( from ), surface.point( to ) )
        {
        }

        index_t from_;
        index_t to_;
        Segment< dimension > segment_;
    };

    template < index_t dimension >
    SurfaceSegmentFinder< dimension >::SurfaceSegmentFinder(
        const TriangulatedSurface< dimension >& surface, index_t from,
        index_t to )
        : SurfacePathFinder< dimension >( surface ),
          impl_( std::make_unique< Impl >( surface, from, to ) )
    {
    }

    template < index_t dimension >
    SurfaceSegmentFinder< dimension >::~SurfaceSegmentFinder() = default;

    template < index_t dimension >
    index_t SurfaceSegmentFinder< dimension >::from() const
    {
        return impl_->from_;
    }

    template < index_t dimension >
    index_t SurfaceSegmentFinder< dimension >::to() const
    {
        return impl_->to_;
    }

    template < index_t dimension >
    const Segment< dimension >&
    SurfaceSegmentFinder< dimension >::segment() const
    {
        return impl_->segment_;
    }

    // The templates are defined in this file, so only these 2D and 3D instantiations exist for
    // other files to link against.
    template class SurfacePathFinder< 2 >;
    template class SurfacePathFinder< 3 >;
    template class SurfaceSegmentFinder< 2 >;
    template class SurfaceSegmentFinder< 3 >;
} // namespace morvel
