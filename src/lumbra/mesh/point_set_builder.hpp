#pragma once
// Edits of a PointSet. A builder holds a reference to its mesh, which must
// outlive it.

#include <memory>
#include <vector>

#include <lumbra/mesh/point_set.hpp>
#include <lumbra/mesh/vertex_set_builder.hpp>

namespace morvel
{
    template < index_t dimension >
    class PointSetBuilder : public VertexSetBuilder< dimension >
    {
    public:
        explicit PointSetBuilder( PointSet< dimension >& mesh );
        ~PointSetBuilder() override;

        [[nodiscard]] static std::unique_ptr< PointSetBuilder > create(
            PointSet< dimension >& mesh );

        /// Removes the flagged vertices (one flag per vertex), renumbers the
        /// others in order with their attribute values; returns old-to-new,
        /// NO_ID for the removed.
        std::vector< index_t > delete_vertices(
            const std::vector< bool >& to_delete );

    private:
        void create_vertex_data( index_t nb ) override;

    private:
        PointSet< dimension >& mesh_;
    };

    using PointSetBuilder2D = PointSetBuilder< 2 >;
    using PointSetBuilder3D = PointSetBuilder< 3 >;
} // namespace morvel
