#pragma once
// What the model modifiers report after an edit: the records of a split
// (BRepSplitEdgeInfo, SectionSplitEdgeInfo), of a collapse
// (ModelCollapseEdgeInfo) and of a swap (SwapEdgeInfo, with the split record
// of one surface edge, SplitPolygonEdgeRecord, in
// calvex/modifier_surface/surface_edit_records.hpp).
//
// Every per-component part is a ComponentRecords: components in the order
// the edit reached them, at() throwing std::out_of_range for a component
// the edit did not touch.
//
// Split records list (new, old) pairs in which the first member is always a
// new, active element of the mesh after the split and the second the element
// of the mesh before the split that it replaces (or continues). Each new
// element is the first member of exactly one pair. Old elements are left in
// the mesh, inactive, until the modifier cleans it; indices stay valid until
// then.

#include <array>
#include <utility>
#include <vector>

#include <calvex/modifier_model/component_records.hpp>
#include <calvex/modifier_surface/surface_edit_records.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/mesh/mesh_element.hpp>

namespace morvel
{
    /// One split of one edge of a tetrahedral solid: every tetrahedron
    /// around the edge (a, b) is replaced by the tetrahedron with b replaced
    /// by the new vertex n, then the one with a replaced by n.
    struct SplitPolyhedronEdgeRecord
    {
        /// The new vertex of the solid mesh, at the split point.
        index_t vertex{ NO_ID };
        /// (new tetrahedron, old tetrahedron), two per old tetrahedron.
        std::vector< std::pair< index_t, index_t > > polyhedra;
        /// The four facets of each new tetrahedron, each paired with the
        /// facet of the old tetrahedron it lies in, or PolyhedronFacet{}
        /// for the facet inside the old tetrahedron.
        std::vector< std::pair< PolyhedronFacet, PolyhedronFacet > > facets;
    };

    /// The record of a split of a Section edge.
    struct SectionSplitEdgeInfo
    {
        /// The unique vertex every new vertex of this split is tied to.
        index_t unique_vertex{ NO_ID };
        /// Per line: the vertices the split created in the line mesh, the
        /// new vertex of the split line edge first.
        ComponentRecords< std::vector< index_t > > lines;
        /// Per surface: one record per split surface edge.
        ComponentRecords< std::vector< SplitPolygonEdgeRecord > > surfaces;
    };

    /// The record of a split of a BRep edge: the Section record plus the
    /// blocks.
    struct BRepSplitEdgeInfo
    {
        index_t unique_vertex{ NO_ID };
        ComponentRecords< std::vector< index_t > > lines;
        ComponentRecords< std::vector< SplitPolygonEdgeRecord > > surfaces;
        /// Per block: one record per split solid edge.
        ComponentRecords< std::vector< SplitPolyhedronEdgeRecord > > blocks;
    };

    /// One edge collapse in one component mesh: the vertex that remains (at
    /// the collapse point), then the vertex merged into it, which no active
    /// element uses any more. In the surface whose edge was asked to
    /// collapse, the first record's remaining vertex is a new vertex (the
    /// mesh's last) that takes over the triangles of both ends; the end the
    /// model kept is then, like the merged one, used by no active element.
    using CollapseVertices = std::array< index_t, 2 >;

    /// The record of a collapse (of a line edge or of a surface edge) in a
    /// model.
    template < index_t dimension >
    struct ModelCollapseEdgeInfo
    {
        /// The unique vertex that remains; the other one keeps its number
        /// but is no longer tied to any vertex that an active element uses.
        /// NO_ID when an end of the edge is not tied (then only the mesh of
        /// the edge changes).
        index_t unique_vertex{ NO_ID };
        /// Per component whose mesh was changed: one record per collapsed
        /// mesh edge (usually one; a surface along both sides of a seam line
        /// gets two). A component that held only one of the two unique
        /// vertices (its vertex is moved and re-tied, nothing collapses)
        /// gets the record { vertex, vertex }.
        ComponentRecords< std::vector< CollapseVertices > > components;
    };

    template < index_t dimension >
    using ModelCollapsePolygonEdgeInfo = ModelCollapseEdgeInfo< dimension >;

} // namespace morvel
