#pragma once
// Remeshing of chosen blocks of a BRep, with the surfaces and lines that
// belong to them alone.
//
// The result is a full copy of the model (components, relationships,
// meshes, unique vertices) and the mapping from each input uuid to its
// twin's, in which these components got new meshes:
// - the chosen blocks, meshed with tetrahedra;
// - the surfaces internal to a chosen block, and the surfaces whose
//   incident blocks are all chosen (a surface bounding no block is never
//   taken); remeshed, swapped as the full run does and relaxed;
// - the lines internal to a chosen block, and the lines whose incident
//   surfaces are all taken (a line bounding no surface is never taken);
//   remeshed and relaxed.
// Corners and every other component keep the copies of their meshes. A
// block listed twice is remeshed once, and so is a surface or a line taken
// by two rules. With no block the result is the plain copy.
//
// The model is the background of the run and is edited in place: the
// taken surfaces are split where too long for the metric, the taken
// lines' new points are inserted into it and the surface stage cuts the
// taken surfaces. It is the run's working state and need not stay a valid
// model, as remesh.hpp says; a caller that needs it keeps a copy. The
// splits do not stay in the taken surfaces: a split of an edge on a line
// that a surface not taken shares splits that surface too, and its new
// triangles are refined the same way, so surfaces that are not taken can be
// refined all over in the model (in the two-block test model with 8
// triangles per face, choosing one block at size 0.2 takes every face of
// the other block from 8 to 40 triangles). Their output copies keep the
// meshes they had on entry.
//
// A block that is not a block of the model fails with the platform's
// LumbraException before anything is copied or edited. With at least one
// block, the taken components, the lines and corners of the taken surfaces
// and the corners of the taken lines are then checked as remesh checks a
// whole model, refusing with "[local_remesh] ..." before any edit; other
// components are not looked at. Sizes are checked as remesh.hpp says, over
// the taken lines and surfaces, with "[local_remesh]" for "[remesh]".
// Otherwise, as remesh.hpp says: nothing is caught, and a failure leaves
// the model with the edits made so far.
//
// Runs in the caller's thread; the stages use the task layer's pool inside.

#include <functional>
#include <tuple>
#include <vector>

#include <lumbra/basic/model_mapping.hpp>
#include <lumbra/model/brep.hpp>

#include <fenwold/metric/metric.hpp>

namespace morvel
{
    [[nodiscard]] std::tuple< BRep, ModelMapping > local_remesh( BRep& model,
        const Metric< 3 >& metric,
        std::vector< std::reference_wrapper< const Block3D > > blocks );
} // namespace morvel
