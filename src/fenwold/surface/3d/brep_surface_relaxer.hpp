#pragma once
// The surface relaxer of a BRep (see fenwold/surface/2d/surface_relaxer.hpp).
// It smooths a vertex in a flat picture of its ring built for each attempt:
// the ring is laid on the tangent plane of the vertex (the normalised sum of
// the normals of its triangles), each neighbour at its true distance from
// the vertex in the direction of its projection, the picture turning
// counter-clockwise seen from the normal. A swap across a crease (the
// triangles' normals at a dot product of 0.9 or less) must not fold the
// new triangles onto each other, and may lower their agreement with the
// vertex normals at the edge's ends by at most 0.1; an end that no other
// triangle holds takes the mean normal of the two.
//
// The picture lives in the vertex attribute "2d" (Point2D, default (0, 0)),
// found or created at construction and left on the mesh with its last
// values when the relaxer ends; a later relaxer reuses it.
//
// Built without a metric, the relaxer never collapses edges for their
// length (the driver's swap pass builds it so, with the vertex phase off).

#include <memory>
#include <optional>

#include <lumbra/geometry/vector.hpp>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <fenwold/surface/2d/surface_relaxer.hpp>

namespace morvel
{
    class BRepSurfaceRelaxer
        : public SurfaceRelaxer< BRep, BRepGeometricModifier >
    {
    public:
        /// A normal and the number of triangle normals summed into it.
        struct VertexNormal
        {
            Vector3D normal;
            index_t count{ 0 };
        };

        BRepSurfaceRelaxer( const BRep& model, BRepGeometricModifier& modifier,
            const Surface3D& surface, const Metric< 3 >& metric );
        BRepSurfaceRelaxer( const BRep& model, BRepGeometricModifier& modifier,
            const Surface3D& surface );
        ~BRepSurfaceRelaxer() override;

        /// Writes the picture of the vertex (at (0, 0)) and of its ring
        /// neighbours into "2d"; false when the vertex has no normal. The
        /// ring is the vertex's fan as polygons_around_vertex gives it: the
        /// normal is summed over the ring's triangles in its order.
        /// LumbraException when a neighbour projects onto the vertex.
        bool compute_parameterization(
            index_t vertex, const Ring& ring ) override;
        /// The vertex's "2d" value.
        [[nodiscard]] const Point2D& point2d( index_t vertex ) const override;
        /// Refuses a swap that folds the surface (does_swap_fold), then
        /// plane_normal_check.
        [[nodiscard]] bool custom_swaping_check(
            const SwapingData& data ) const override;

        [[nodiscard]] bool plane_normal_check( const SwapingData& data ) const;
        /// The normalised sum of the normals of the triangles around the
        /// vertex other than the two given; count 0 (zero vector) when none
        /// has a normal; nothing when the sum vanishes.
        [[nodiscard]] std::optional< VertexNormal > vertex_normal(
            index_t vertex, index_t skipped0, index_t skipped1 ) const;

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace morvel
