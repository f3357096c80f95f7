#pragma once
// Small real models for tests, each built at a chosen resolution (edges per
// unit length unless stated otherwise).
//
// Every model is tied through unique vertices: all component mesh vertices
// at one position share one unique vertex (see tie_vertices_by_position),
// so a corner is tied to the ends of its lines, line vertices to the
// surface vertices on them, and surface vertices to the block vertices on
// them. Corner k, in model order, is tied to unique vertex k. Surfaces are
// oriented consistently: outward for the blocks they close (a surface
// between two blocks points out of the first), counter-clockwise (positive
// area, or normal along +z in a BRep lying in the z = 0 plane) otherwise.
//
// The numbers of components given below are promised; the mesh content
// (vertex and element numbering) is not, beyond what is stated.
//
// A resolution of 0 fails with LumbraException.

#include <span>

#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/geometry/sphere.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

namespace morvel::test
{
    /// The unit cube [0, 1]^3: 8 corners, 12 lines, 6 triangulated surfaces
    /// (resolution x resolution squares, two triangles each) and one block
    /// bounded by the 6 surfaces. With tetrahedra, the block mesh is the
    /// structured grid of resolution^3 cubes, each cut into 6 tetrahedra of
    /// positive volume around its diagonal from its lowest to its highest
    /// corner; the surface triangles are exactly the block's border facets.
    /// Without, the block mesh is empty.
    [[nodiscard]] BRep make_cube_brep(
        index_t resolution, bool with_tetrahedra );

    /// Two unit cubes side by side, [0, 2] x [0, 1] x [0, 1], cut by the
    /// plane x = 1: 12 corners, 20 lines (the 4 lines of the plane x = 1
    /// each bound three surfaces), 11 surfaces and 2 blocks, the block of
    /// [0, 1] first. The shared surface (x = 1) bounds both blocks and points
    /// along +x. Meshed as make_cube_brep, with tetrahedra or not.
    [[nodiscard]] BRep make_two_blocks_brep(
        index_t resolution, bool with_tetrahedra );

    /// A row of unit cubes along +x, [0, nb_cubes] x [0, 1] x [0, 1], where
    /// two neighbouring cubes share one surface (on the plane x = i, bounding
    /// both): 4 * (nb_cubes + 1) corners, 8 * nb_cubes + 4 lines, 5 *
    /// nb_cubes + 1 surfaces and nb_cubes blocks in order along +x, without
    /// tetrahedra; meshed as make_cube_brep, which is the row of one cube
    /// (make_two_blocks_brep the row of two). LumbraException when nb_cubes
    /// is 0.
    [[nodiscard]] BRep make_cube_row_brep(
        index_t nb_cubes, index_t resolution );

    /// The uuid of the surface that bounds two blocks; LumbraException when
    /// there is none.
    [[nodiscard]] uuid shared_surface( const BRep& model );

    /// One square surface [0, 1]^2 in the plane z = 0, bounded by 4 lines
    /// and 4 corners, holding an internal line from (0.25, 0.5) to
    /// (0.75, 0.5), whose two end corners bound it, and an isolated internal
    /// corner at (0.5, 0.25). The surface is a grid of 4 * resolution cells
    /// per side, so the line runs along surface edges and the internal
    /// corner sits on a surface vertex. 7 corners, 5 lines, 1 surface; the
    /// end corners of the internal line bound it and are not internal to
    /// the surface.
    [[nodiscard]] BRep make_internal_line_brep( index_t resolution );

    /// A cylinder of radius 0.5 around the z axis from z = 0 to z = 1,
    /// closed by two flat caps: 2 corners (at (0.5, 0, 0) and (0.5, 0,
    /// 1)), 2 closed circular lines of 8 * resolution edges (the bottom
    /// circle first), each starting and ending at its corner, 3 surfaces
    /// (the side, bounded by both circles, then the bottom and the top
    /// cap) and one block bounded by the three, without tetrahedra. The
    /// side has 2 * resolution layers of cells along z, each cap
    /// resolution rings around its centre vertex.
    [[nodiscard]] BRep make_cylinder_brep( index_t resolution );

    /// The unit sphere around the origin cut by the equator (z = 0): 1
    /// corner at (1, 0, 0), 1 closed line of 8 * resolution edges starting
    /// and ending at it, 2 surfaces (the northern hemisphere first), each
    /// bounded by the equator and meshed in 2 * resolution rings around
    /// its pole vertex, and one block bounded by both, without tetrahedra.
    [[nodiscard]] BRep make_hemispheres_brep( index_t resolution );

    /// What fills the spheres of make_cube_with_spheres_brep.
    enum class SphereInside
    {
        /// A block of its own, bounded by the sphere's two hemispheres.
        block,
        /// Nothing: a cavity of the cube's block.
        cavity
    };

    /// The unit cube of make_cube_brep (without tetrahedra) holding the
    /// given spheres, which must lie strictly inside it and apart from each
    /// other. Each sphere is meshed as make_hemispheres_brep meshes the unit
    /// sphere (1 corner, 1 equator line in the plane through its centre
    /// normal to z, 2 hemispheres, the northern first), with its normals
    /// pointing into the ball. The cube's block comes first and is bounded
    /// by the 6 faces and every hemisphere; with SphereInside::block, one
    /// more block per sphere, in the given order, is bounded by its two
    /// hemispheres. 8 + s corners, 12 + s lines, 6 + 2 s surfaces (the
    /// cube's faces first, then the hemispheres sphere by sphere) and 1 (or
    /// 1 + s) blocks for s spheres.
    [[nodiscard]] BRep make_cube_with_spheres_brep( index_t resolution,
        std::span< const Sphere3D > spheres, SphereInside inside );

    /// The first line lying inside a surface (internal to it); the first
    /// corner lying inside a surface. LumbraException when there is none.
    [[nodiscard]] uuid internal_line( const BRep& model );
    [[nodiscard]] uuid internal_corner( const BRep& model );

    /// The unit square cut by the line y = 0.5 into two surfaces, each
    /// bounded by 4 lines (the cutting line bounds both): 6 corners, 7
    /// lines, 2 surfaces, the lower surface first.
    [[nodiscard]] Section make_split_square_section( index_t resolution );

    /// The unit square with a circular inclusion: a closed line of
    /// 8 * resolution edges on the circle of centre (0.5, 0.5) and radius
    /// 0.25, starting and ending at its one corner (0.75, 0.5) (the line's
    /// vertex 0, which has two edges); the disk inside it, and the square
    /// outside it with the disk as a hole, bounded by the 4 sides of the
    /// square and by the circle. 5 corners, 5 lines, 2 surfaces, the disk
    /// first. The disk is meshed in rings around a centre vertex of
    /// 8 * resolution triangles.
    [[nodiscard]] Section make_circle_inclusion_section( index_t resolution );

    /// The line that bounds two surfaces: the cutting line, or the circle;
    /// LumbraException when there is none.
    [[nodiscard]] uuid shared_line( const Section& model );

    /// How the square of make_square_brep and make_square_section is
    /// triangulated.
    enum class SquarePattern
    {
        /// resolution x resolution squares, two triangles each.
        regular,
        /// resolution x (100 * resolution) cells of 1 x 0.01 (relative),
        /// two long thin triangles each.
        thin,
        /// A single vertex at (0.5, 0.5) joined to each of the 16 *
        /// resolution border edges (4 * resolution per side): one fan.
        fan
    };

    /// The square [0, 1]^2 (in the plane z = 0 for a BRep): 4 corners, 4
    /// lines going around it counter-clockwise from (0, 0), one surface.
    [[nodiscard]] BRep make_square_brep(
        SquarePattern pattern, index_t resolution );
    [[nodiscard]] Section make_square_section(
        SquarePattern pattern, index_t resolution );

    /// The corner whose mesh has a point within 1e-9 of `point`;
    /// LumbraException when there is none.
    [[nodiscard]] uuid corner_at( const BRep& model, const Point3D& point );
    [[nodiscard]] uuid corner_at( const Section& model, const Point2D& point );
} // namespace morvel::test
