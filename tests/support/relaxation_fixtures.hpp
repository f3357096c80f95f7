#pragma once
// Fixtures and figures for surface relaxation: a curved surface bounded by
// one line, the jittering of free surface vertices, small models made of a
// given triangle list, and the two figures that tell how good a
// triangulation is for a metric.

#include <array>
#include <span>
#include <vector>

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

#include <fenwold/metric/metric.hpp>

namespace morvel::test
{
    /// The cap of the unit sphere centred at the origin above the polar
    /// angle 60 degrees (its base is the circle z = 0.5 of radius
    /// sqrt(3) / 2): one corner at (sqrt(3) / 2, 0, 0.5), one closed line of
    /// 6 * resolution edges around the base starting and ending at the
    /// corner, which bounds it, and one surface bounded by the line, meshed
    /// in resolution rings around the pole (ring k holds 6 k vertices) with
    /// normals pointing away from the centre. LumbraException for a
    /// resolution of 0.
    [[nodiscard]] BRep make_sphere_cap_brep( index_t resolution );

    /// Moves every surface vertex tied to no corner and no line (and its
    /// unique vertex's other vertices) by up to `ratio` times `length` along
    /// each coordinate of the plane z = const (x and y), deterministically
    /// from `seed`.
    void jitter_free_vertices(
        BRep& model, double length, double ratio, unsigned seed );

    /// One surface meshed by the triangles (vertex indices into points),
    /// adjacencies computed. With `border_lines`, every border edge becomes
    /// a line of one edge bounding the surface, between corners at its
    /// ends; vertices are then tied by position.
    [[nodiscard]] Section triangles_section( std::span< const Point2D > points,
        std::span< const std::array< index_t, 3 > > triangles,
        bool border_lines );
    [[nodiscard]] BRep triangles_brep( std::span< const Point3D > points,
        std::span< const std::array< index_t, 3 > > triangles,
        bool border_lines );

    struct TriangulationFigures
    {
        /// Smallest angle of an active triangle, in degrees.
        double min_angle{ 0. };
        /// Share of the active surface edges (each counted once) whose
        /// length is within [1 / sqrt 2, sqrt 2] times the metric at their
        /// middle.
        double edges_in_band{ 0. };
        index_t nb_triangles{ 0 };
    };

    [[nodiscard]] TriangulationFigures triangulation_figures(
        const BRep& model, const Metric< 3 >& metric );
    [[nodiscard]] TriangulationFigures triangulation_figures(
        const Section& model, const Metric< 2 >& metric );
} // namespace morvel::test
