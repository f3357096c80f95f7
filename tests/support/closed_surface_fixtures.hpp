#pragma once
// Closed surfaces (without border) that carry lines and corners inside
// them: a closed triangle mesh (an octahedron, a sphere in longitudes and
// latitude bands, a torus) and lines laid along its edges, as models.
//
// Meshes turn their triangles counter-clockwise seen from outside unless
// stated otherwise. Models are tied by position (see
// tie_vertices_by_position).

#include <span>
#include <vector>

#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/geometry/sphere.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <support/fixtures.hpp>

namespace morvel::test
{
    /// A triangle mesh: its points and its triangles (indices into the
    /// points).
    struct MeshTriangles
    {
        std::vector< Point3D > points;
        std::vector< std::array< index_t, 3 > > triangles;
    };

    /// The octahedron of points (0, 0, -1), (0, 0, 1), (1, 0, 0), (0, 1, 0),
    /// (-1, 0, 0) and (0, -1, 0), in this order, and its 8 triangles.
    [[nodiscard]] MeshTriangles octahedron_mesh();

    /// A sphere cut by nb_longitudes meridians and nb_bands - 1 circles of
    /// latitude: point 0 is the south pole, point 1 the north pole, and
    /// point i (at longitude 2 pi i / nb_longitudes) of circle r (from 1
    /// nearest the south pole to nb_bands - 1) is sphere_point(r, i); each
    /// cell between two circles is cut into two triangles. With `outward`
    /// false, the triangles turn the other way (their normals point into
    /// the ball). LumbraException when nb_longitudes < 3 or nb_bands < 2.
    class UVSphere
    {
    public:
        UVSphere( const Sphere3D& sphere, index_t nb_longitudes,
            index_t nb_bands, bool outward );

        [[nodiscard]] const MeshTriangles& mesh() const
        {
            return mesh_;
        }
        /// Point i (modulo nb_longitudes) of circle r; r = 0 is the south
        /// pole and r = nb_bands the north pole, whatever i.
        [[nodiscard]] index_t point( index_t circle, index_t i ) const;
        /// The points of meridian i from circle `from` to circle `to`
        /// (either way round), both included.
        [[nodiscard]] std::vector< index_t > meridian(
            index_t i, index_t from, index_t to ) const;
        /// The points of circle r, from longitude 0 eastwards.
        [[nodiscard]] std::vector< index_t > circle( index_t r ) const;

    private:
        index_t nb_longitudes_;
        index_t nb_bands_;
        MeshTriangles mesh_;
    };

    /// A torus around the z axis, of radii `major` (to the tube's centre)
    /// and `minor` (the tube's), in nb_around cells around z and nb_tube
    /// around the tube: point i + nb_around * j lies at angle 2 pi i /
    /// nb_around around z and 2 pi j / nb_tube around the tube, j = 0 on
    /// the outer equator.
    [[nodiscard]] MeshTriangles torus_mesh(
        double major, double minor, index_t nb_around, index_t nb_tube );

    /// A line laid along edges of a closed mesh.
    struct MeshLine
    {
        /// Mesh points along the line: consecutive ones share a mesh edge.
        std::vector< index_t > points;
        /// The line runs back from its last point to its first.
        bool closed{ false };
        /// A corner bounds each end of the line (its first point only when
        /// closed); otherwise no corner bounds it.
        bool corners{ true };
    };

    /// Adds one surface meshed by `mesh` (closed or not) that holds each
    /// line as an internal line and a corner at each of `corner_points` as
    /// an internal corner; returns the surface. Nothing is tied.
    uuid add_surface_with_lines( BRepBuilder& builder,
        const MeshTriangles& mesh, std::span< const MeshLine > lines,
        std::span< const index_t > corner_points );

    /// A model of that one surface, bounding one block when `block`.
    [[nodiscard]] BRep make_closed_surface_brep( const MeshTriangles& mesh,
        std::span< const MeshLine > lines,
        std::span< const index_t > corner_points, bool block );

    /// The unit sphere around the origin as a UVSphere of 8 * resolution
    /// longitudes and 4 * resolution bands, with a seam from pole to pole
    /// along longitude 0 between corners at the poles, bounding one block:
    /// 2 corners, 1 line, 1 surface, 1 block.
    [[nodiscard]] BRep make_seamed_sphere_brep( index_t resolution );

    /// The unit cube of make_cube_brep (without tetrahedra) holding, at its
    /// centre, the seamed sphere of make_seamed_sphere_brep scaled to radius
    /// 0.25, its normals pointing into the ball. The cube's block comes
    /// first, bounded by its 6 faces and the sphere; with
    /// SphereInside::block, a second block is bounded by the sphere.
    [[nodiscard]] BRep make_cube_with_seamed_sphere_brep(
        index_t resolution, SphereInside inside );
} // namespace morvel::test
