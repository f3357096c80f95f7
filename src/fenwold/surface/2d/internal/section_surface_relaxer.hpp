#pragma once
// The surface relaxer of a Section (see
// fenwold/surface/2d/surface_relaxer.hpp): the picture of a ring is the mesh
// itself, and swaps need no check beyond the common ones.

#include <calvex/modifier_model/section_geometric_modifier.hpp>
#include <fenwold/surface/2d/surface_relaxer.hpp>

namespace morvel::detail
{
    class SectionSurfaceRelaxer
        : public SurfaceRelaxer< Section, SectionGeometricModifier >
    {
    public:
        SectionSurfaceRelaxer( const Section& model,
            SectionGeometricModifier& modifier, const Surface2D& surface,
            const Metric< 2 >& metric );

        /// True; writes nothing.
        bool compute_parameterization(
            index_t vertex, const Ring& ring ) override;
        /// The mesh point.
        [[nodiscard]] const Point2D& point2d( index_t vertex ) const override;
        /// True.
        [[nodiscard]] bool custom_swaping_check(
            const SwapingData& data ) const override;
    };
} // namespace morvel::detail
