#pragma once
// The relaxer of one line of an output model, run by relax_lines.
//
// Seeding marks as fixed every vertex tied to a corner (and every vertex
// tied to no unique vertex, which the modifier cannot move) and queues the
// others in index order. relax() then takes queued vertices first in, first
// out; a vertex with exactly two edges is, in this order:
// - collapsed away when one of its edges is shorter than 0.4 times the
//   metric at the vertex and the model accepts the collapse onto that
//   edge's other end (never on a closed line of three edges, never on a line
//   of two edges where a surface around the vertex has a single polygon
//   there; never without a metric);
// - otherwise moved half of the way toward the point of its longer edge
//   that balances its two edges, when that move is longer than 5 % of the
//   mean length of its edges and the model accepts it; the vertex and its
//   free neighbours are then queued again.
// In a BRep a collapse or a move is also refused when it would fold a surface
// holding the vertex: leave two adjacent triangles of it facing opposite
// sides that did not before (calvex/modifier_common/fold_detection.hpp);
// or when it would sharpen the model (calvex/modifier_model/
// sharp_angle_detection.hpp): turn a triangle onto one of another surface
// along a line, under 30 degrees and sharper than before, or give a
// tetrahedron a dihedral angle out of [10, 170] degrees beyond those around
// the edited vertices before.
// Moves address the vertex's unique vertex through the modifier, so every
// component holding it follows. Collapses leave deactivated edges behind
// until the modifier's next cleaning.
//
// For its whole life the relaxer keeps two vertex attributes on the line
// mesh, "vertex stamp" (unsigned, default 0) and "fixed" (bool, default
// false); they are removed when it ends, and also when its construction
// fails part way. An attribute of one of these names with another type
// makes the construction fail and is left in place.
//
// Class template instantiated for (Section, SectionGeometricModifier) in
// fenwold_line2d and for (BRep, BRepGeometricModifier) in fenwold_line3d.

#include <memory>

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/model/line.hpp>

#include <fenwold/metric/metric.hpp>
#include <lumbra/model/model_traits.hpp>

namespace morvel::detail
{
    template < typename Model, typename Modifier >
    class LineRelaxer
    {
    public:
        static constexpr index_t dimension = ModelTraits< Model >::dimension;

        /// A queue entry: the vertex and its stamp when it was queued; the
        /// entry is stale once the vertex's stamp has changed.
        struct VertexStamp
        {
            index_t vertex{ NO_ID };
            index_t stamp{ 0 };
        };

        /// A null metric never collapses. Seeds nothing.
        LineRelaxer( const Model& model, Modifier& modifier,
            const Line< dimension >& line, const Metric< dimension >* metric );
        virtual ~LineRelaxer();
        LineRelaxer( const LineRelaxer& ) = delete;
        LineRelaxer& operator=( const LineRelaxer& ) = delete;

        /// Fixes the corner vertices and queues every other vertex once.
        void seed();

        /// Processes queued vertices until the queue is empty.
        void relax();

        /// The collapse step at a vertex; true when an edge was collapsed.
        bool metric_process( index_t vertex );

        /// The balanced position of a vertex of two edges: on its longer
        /// edge, at the mean length of its two edges from that edge's other
        /// end (the vertex's own point when both are equally long).
        /// LumbraException when the vertex stands on a neighbour.
        [[nodiscard]] Point< dimension > optimal_point( index_t vertex ) const;

        /// The line's active edges at construction minus the collapses done
        /// since.
        [[nodiscard]] index_t nb_edges() const;

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace morvel::detail
