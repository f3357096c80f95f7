#pragma once
// Refinement of background surfaces before remeshing: every triangle whose
// longest edge is longer than twice the metric at that edge's midpoint is
// split there, longest first, and the triangles the splits create are
// examined the same way until none is too long. Used by RemeshingData's
// constructors; stages do not use it.
//
// The metric must answer a finite value larger than METRIC_EPSILON at every
// midpoint it is asked about. A value that is not positive or not finite
// ends the refinement with LumbraException "[Splitter] The metric must be a
// positive finite number, got <value> at <point>"; a positive value up to
// the floor with "[Splitter] Metric value <value> at point (<point>) on
// Surface <uuid> is not a finite number larger than 1e-06". The scan asks
// at every triangle before any split, so a constant metric is refused with
// the model untouched. An edge of infinite length, one that can no longer
// be halved in floating point (a metric too small for the coordinates) and
// more splits than 32-bit indices can number new vertices for end it with
// LumbraException too. Nothing is undone after an exception: splits made
// so far stay in the model. Splits go through the splitter's own
// modifier and reach every component that shares the split edge, also
// surfaces that were not listed.
//
// Instantiated for (BRep, BRepGeometricModifier) and (Section,
// SectionGeometricModifier).

#include <span>
#include <vector>

#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <calvex/modifier_model/section_geometric_modifier.hpp>
#include <fenwold/metric/metric.hpp>
#include <lumbra/model/model_traits.hpp>

namespace morvel::detail
{
    template < typename Model, typename Modifier >
    class Splitter
    {
    public:
        static constexpr index_t dimension = ModelTraits< Model >::dimension;

        /// One candidate split: the longest edge of one triangle.
        struct TriangleToSplit
        {
            /// The longest edge of the triangle (the lowest local index among
            /// equally long ones). A triangle whose three vertices coincide
            /// keeps triangle NO_ID, edge NO_LID, length 0 and the midpoint
            /// at the origin, and is never queued.
            TriangleToSplit( const uuid& surface_id,
                const TriangulatedSurface< dimension >& mesh,
                index_t triangle_id );

            [[nodiscard]] PolygonEdge polygon_edge() const
            {
                return { triangle, edge };
            }

            /// Orders by length only.
            [[nodiscard]] friend bool operator<(
                const TriangleToSplit& lhs, const TriangleToSplit& rhs )
            {
                return lhs.length < rhs.length;
            }

            uuid surface;
            index_t triangle{ NO_ID };
            local_index_t edge{ NO_LID };
            double length{ 0 };
            Point< dimension > midpoint;
        };

        /// Sets up and scans every surface of the model, in model order.
        Splitter( Model& model, const Metric< dimension >& metric );
        /// Sets up and scans the listed surfaces.
        Splitter( Model& model, const Metric< dimension >& metric,
            std::span< const uuid > surfaces );
        ~Splitter();
        Splitter( const Splitter& ) = delete;
        Splitter& operator=( const Splitter& ) = delete;

        /// Queues every too long triangle of the listed surfaces (one pool
        /// task per surface), after what is already queued. A surface whose
        /// mesh is not triangulated gives std::bad_cast once every scan has
        /// ended; the surfaces listed before it stay queued.
        void initialize_queue( std::span< const uuid > surfaces );

        /// Queues the record if its edge is too long for the metric.
        void add_to_queue( const TriangleToSplit& record );

        /// Splits until the queue is empty.
        void split_surface();

        /// split_surface, then removes the deactivated edges of lines and
        /// polygons of surfaces.
        void split();

    private:
        [[nodiscard]] std::vector< TriangleToSplit > scan_surface(
            const uuid& surface_id ) const;
        [[nodiscard]] bool is_too_long( const TriangleToSplit& record ) const;
        void split_record( const TriangleToSplit& record );

    private:
        Model& model_;
        Modifier modifier_;
        const Metric< dimension >& metric_;
        std::vector< TriangleToSplit > queue_;
        ProgressLogger progress_;
    };
} // namespace morvel::detail
