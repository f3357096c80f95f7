#pragma once
// Box trees over the triangles of a triangulated surface, the point-to-
// triangle distance that AABBTree::closest_element_box needs, and the first
// triangle a ray meets.
//
// create_aabb_tree gives element t the box of triangle t; an inactive
// triangle (one that an edit replaced and that a cleaning has not removed
// yet) gets an empty box, so no query over the tree ever reports it. This is
// how every geometric query of the surface repair skips the inactive
// triangles left in the input model by the earlier stages, without cleaning
// a model the repair must not change. The tree describes the mesh as it was
// when built: an edit of the mesh calls for a new tree.

#include <optional>
#include <tuple>

#include <lumbra/geometry/aabb.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/infinite_line.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/surface.hpp>

namespace morvel::detail
{
    /// The surface's mesh as a triangulated surface; std::bad_cast when it
    /// is not one.
    [[nodiscard]] inline const TriangulatedSurface3D& triangulated_mesh(
        const Surface3D& surface )
    {
        return dynamic_cast< const TriangulatedSurface3D& >( surface.mesh() );
    }

    class DistanceToTriangle
    {
    public:
        explicit DistanceToTriangle( const TriangulatedSurface3D& mesh )
            : mesh_( mesh )
        {
        }

        /// The distance from the point to the triangle and the closest point
        /// of the triangle.
        [[nodiscard]] std::tuple< double, Point3D > operator()(
            const Point3D& point, index_t triangle ) const
        {
            return point_triangle_distance( point, mesh_.triangle( triangle ) );
        }

    private:
        const TriangulatedSurface3D& mesh_;
    };

    [[nodiscard]] AABBTree3D create_aabb_tree(
        const TriangulatedSurface3D& mesh );

    /// The triangle of the tree's mesh closest to the point and the point of
    /// it where that distance is reached; empty when the mesh has no active
    /// triangle.
    struct ClosestTriangle
    {
        index_t triangle{ NO_ID };
        Point3D point;
    };
    [[nodiscard]] std::optional< ClosestTriangle > closest_triangle(
        const AABBTree3D& tree, const TriangulatedSurface3D& mesh,
        const Point3D& point );

    /// The first triangle the ray meets and where, with its distance from
    /// the ray's origin: among the triangles whose boxes the ray meets, the
    /// one whose crossing with the ray's line (line_triangle_intersection)
    /// lies on the ray and nearest to its origin; equal distances go to the
    /// smaller triangle index. Empty when the ray meets none (a triangle
    /// parallel to the ray is never met).
    struct RayHit
    {
        index_t triangle{ NO_ID };
        Point3D point;
        double distance{ 0. };
    };
    [[nodiscard]] std::optional< RayHit > first_ray_hit( const AABBTree3D& tree,
        const TriangulatedSurface3D& mesh, const Ray< 3 >& ray );
} // namespace morvel::detail
