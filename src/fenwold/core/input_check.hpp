#pragma once
// The check of a background model that the remeshing drivers run before
// they change anything: it refuses the inputs on which the stages would
// fail, loop or report a wrong result as success, and names what is wrong.
//
// A refusal is a LumbraException of one form:
//   "[<caller>] <Component> <uuid>: <what is wrong>, at <place>"
// where <Component> is Corner, Line, Surface or Block and <place> is a mesh
// vertex with its point ("vertex 3 (0.5 0.25)"), a polygon with its
// points ("triangle 7 (0 0, 1 0, 1 1)") or a point ("point (0.5 0 1)").
// When several components are wrong, the first of them in the order
// corners, lines, surfaces, blocks (each in model order) is named; within a
// surface, the first fault in the order of the list below. Surfaces that
// meet each other are looked for last, once every component passed.
//
// What is refused:
// - a non-finite coordinate in any mesh (corner, line, surface, block);
// - a line that bounds or lies inside a surface and whose edges add up to
//   at most DEGENERATE_EDGE_LENGTH: preparing the surface would collapse it
//   to a point, merging its two ends;
// - a polygon that uses one vertex twice;
// - a triangle whose orientation disagrees with its neighbours (two
//   adjacent triangles running along their shared edge in one direction);
// - in a section, a piece of a surface (polygons joined through shared
//   edges) whose signed area is negative: the stages take section surfaces
//   counter-clockwise, and one drawn in (x, depth) turns the other way
//   (named by the first polygon of the piece);
// - two triangles on the same three vertices;
// - a non-manifold vertex (triangles around it forming groups that share
//   no edge) that is tied to no line or corner, or to a line but to no
//   corner (the line stage would move the line off it); the same for
//   pieces of the surface that meet at one line vertex through vertices of
//   their own (the first of them is named);
// - a closed border loop (edges held by one triangle) none of whose
//   vertices is tied to a line of the surface, boundary or internal;
// - a vertex of such a loop, when others are, that is tied to none;
// - a vertex of a boundary line that is tied to no border vertex of the
//   surface it bounds, when that surface has polygons;
// - in a BRep, two triangles of different surfaces that meet beyond the
//   vertices they share through their ties (crossing, touching away from
//   their ties, overlapping in one plane, or one triangle given in two
//   surfaces): the surface repair takes its points on the input surfaces
//   and cannot part them. The message names the first surface in model
//   order, "triangle 8 meets triangle 39 of Surface <uuid> beyond their
//   tied vertices", and a point of both (internal/surfaces_meeting.hpp).
//
// What is accepted on purpose, since the stages handle it: non-manifold
// vertices tied to a corner (surface preparation splits them),
// edges of at most DEGENERATE_EDGE_LENGTH inside a surface or a line (it
// collapses them), triangles of zero area, with collinear or coincident
// vertices, and fins (a triangle on an edge that two others already share:
// its border does not close into a loop), a surface folded or lying onto
// itself, and any angle between two surfaces along the edges they share.
// Ties between vertices at different positions, internal lines and corners
// off the surface mesh, and block meshes beyond their coordinates are not
// checked; neither are crossings that only zero-area triangles make, nor
// surfaces of a section meeting each other.
//
// The check reads the model through its const queries only and spreads
// the components, and the long polygon and vertex ranges of a surface,
// over the task pool. Its time is linear in the mesh sizes; only when a
// vertex's triangles do not form one fan of adjacent triangles are the
// triangles around every vertex of that surface listed and sorted. The
// search for surfaces that meet reads every triangle once and builds box
// trees only over those whose boxes meet another surface's box.

#include <string_view>

#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

#include <fenwold/core/components_to_remesh.hpp>
#include <lumbra/basic/tolerances.hpp>

namespace morvel
{
    /// Background edges of at most this length are collapsed when a surface
    /// is prepared for remeshing.
    inline constexpr double DEGENERATE_EDGE_LENGTH = POINT_TOLERANCE;

    /// Checks every component; `caller` names the refusing function in the
    /// message ("remesh").
    void check_remeshing_input( const BRep& model, std::string_view caller );
    void check_remeshing_input( const Section& model, std::string_view caller );

    /// Checks the listed "Block", "Surface" and "Line" components (absent
    /// keys list nothing), the boundary and internal lines and corners of
    /// the listed surfaces, and the corners of the lines checked.
    void check_remeshing_input( const BRep& model,
        const ComponentsToRemesh& components, std::string_view caller );
} // namespace morvel
