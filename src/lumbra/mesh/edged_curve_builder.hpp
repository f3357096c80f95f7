#pragma once
// Edits of an EdgedCurve. A builder holds a reference to its mesh, which
// must outlive it.
//
// Edits that replace edges deactivate the old ones and append new ones;
// delete_inactive_elements() then removes what was deactivated.

#include <memory>
#include <vector>

#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/vertex_set_builder.hpp>

namespace morvel
{
    template < index_t dimension >
    class EdgedCurveBuilder : public VertexSetBuilder< dimension >
    {
    public:
        explicit EdgedCurveBuilder( EdgedCurve< dimension >& mesh );
        ~EdgedCurveBuilder() override;

        [[nodiscard]] static std::unique_ptr< EdgedCurveBuilder > create(
            EdgedCurve< dimension >& mesh );

        /// The new edge runs from v0 (local 0) to v1 (local 1).
        index_t create_edge( index_t v0, index_t v1 );
        /// n new edges whose ends are not set (NO_ID) until set_edge_vertex;
        /// returns the first index.
        index_t create_edges( index_t nb );
        /// Moves one end of the edge to another vertex.
        void set_edge_vertex( const EdgeVertex& edge_vertex, index_t vertex );

        /// The edge keeps its vertices and values but leaves
        /// edges_around_vertex.
        void deactivate_edge( index_t edge );

        /// Removes the flagged edges (one flag per edge), renumbers the
        /// others in order with their attribute values; returns old-to-new,
        /// NO_ID for the removed. Vertices are kept.
        std::vector< index_t > delete_edges(
            const std::vector< bool >& to_delete );
        /// delete_edges of the inactive edges.
        std::vector< index_t > delete_inactive_elements();
        /// Removes the flagged vertices; a flagged vertex still used by an
        /// edge (active or not) fails with LumbraException before anything
        /// changes. Returns old-to-new for vertices.
        std::vector< index_t > delete_vertices(
            const std::vector< bool >& to_delete );
        /// Removes the vertices used by no edge; returns old-to-new.
        std::vector< index_t > delete_isolated_vertices();

    private:
        void create_vertex_data( index_t nb ) override;

    private:
        EdgedCurve< dimension >& mesh_;
    };

    using EdgedCurveBuilder2D = EdgedCurveBuilder< 2 >;
    using EdgedCurveBuilder3D = EdgedCurveBuilder< 3 >;
} // namespace morvel
