#pragma once
// A set of edges between vertices (a polyline, a graph of segments), built
// through EdgedCurveBuilder.
//
// Edges stay in place when edits deactivate them; they keep their vertices
// and stay readable until the builder deletes inactive elements. Edge and
// vertex indices given to queries must exist.

#include <array>
#include <memory>

#include <absl/container/inlined_vector.h>

#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/geometry/segment.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/vertex_set.hpp>

namespace morvel
{
    template < index_t dimension >
    class EdgedCurveBuilder;

    using EdgesAroundVertex = absl::InlinedVector< EdgeVertex, 2 >;

    template < index_t dimension >
    class EdgedCurve : public VertexSet
    {
        friend class EdgedCurveBuilder< dimension >;

    public:
        EdgedCurve();
        ~EdgedCurve() override;

        [[nodiscard]] static std::unique_ptr< EdgedCurve > create();
        /// A deep copy, attributes and inactive edges included.
        [[nodiscard]] std::unique_ptr< EdgedCurve > clone() const;

        [[nodiscard]] index_t nb_vertices() const override;
        [[nodiscard]] AttributeManager&
        vertex_attribute_manager() const override;
        [[nodiscard]] const Point< dimension >& point( index_t vertex ) const;
        [[nodiscard]] BoundingBox< dimension > bounding_box() const;

        /// Counts inactive edges too.
        [[nodiscard]] index_t nb_edges() const;
        [[nodiscard]] AttributeManager& edge_attribute_manager() const;
        /// NO_ID for an end not set yet (see EdgedCurveBuilder::create_edges).
        [[nodiscard]] index_t edge_vertex(
            const EdgeVertex& edge_vertex ) const;
        [[nodiscard]] std::array< index_t, 2 > edge_vertices(
            index_t edge ) const;
        /// The ends of active edges at the vertex, in the order they were
        /// attached to it (creation or set_edge_vertex); a cleaning keeps
        /// that order.
        [[nodiscard]] EdgesAroundVertex edges_around_vertex(
            index_t vertex ) const;
        [[nodiscard]] Segment< dimension > segment( index_t edge ) const;
        [[nodiscard]] double edge_length( index_t edge ) const;
        [[nodiscard]] Point< dimension > edge_barycenter( index_t edge ) const;
        [[nodiscard]] bool is_edge_active( index_t edge ) const;

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };

    using EdgedCurve2D = EdgedCurve< 2 >;
    using EdgedCurve3D = EdgedCurve< 3 >;
} // namespace morvel
