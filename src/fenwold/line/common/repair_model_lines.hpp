#pragma once
// The line repair of the line remeshing engine: after the line stage, output
// lines that pass closer to another output line than the metric allows (or
// cross it) are split at points of their own background lines, so that they
// follow their background curves more closely where they meet.
//
// repair_lines builds one RepairModelLines over the context and runs it:
// - first, output lines made of one edge that twin another such line
//   between the same two unique vertices are split once each, at the vertex
//   of their background line farthest from the edge;
// - then rounds over the background lines, in model order: each line still
//   flagged is examined against the lines whose boxes (each background
//   vertex grown by the metric there) meet its own, in passes that detect
//   close output edges and split them, until a pass splits nothing;
// - the rounds end after the first round that splits nothing, and both
//   models are cleaned.
// Every split of an output line edge inserts the same point into the
// background line (or finds a background vertex there) and records the new
// output unique vertex in remeshed_line_attribute.
//
// Limits: a pair of lines still split by its 99th pass fails, at the end of
// its 100th pass, with LumbraException "[RepairModelLines::repair_line] Too
// many line repair occurs"; a repair still splitting in its tenth round
// fails, at the end of round 11, with "[RepairModelLines::repair] Too many
// line repair occurs". Splits made before an exception stay in both
// models, which are then not cleaned. Nothing else is rolled back.
//
// Runs in the caller's thread, but for the construction of RepairModelLines,
// which computes the line boxes in pool tasks while the calling thread
// builds the output line trees. Nothing else may use the context meanwhile.
//
// Templates over (Model, Modifier), instantiated for (BRep,
// BRepGeometricModifier) and (Section, SectionGeometricModifier).

#include <memory>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <lumbra/model/line.hpp>

#include <fenwold/core/remeshing_data.hpp>

namespace morvel::detail
{
    /// An output line edge found too close to another output line.
    struct DetectedEdge
    {
        /// Edge index in the output line's edged curve.
        index_t edge{ NO_ID };
        /// The smallest segment distance of the detection that found it.
        double distance{ 0. };

        [[nodiscard]] friend bool operator==(
            const DetectedEdge&, const DetectedEdge& ) = default;

        /// The edge alone: a set may hold one edge with several distances.
        template < typename H >
        friend H AbslHashValue( H hash, const DetectedEdge& detected )
        {
            return H::combine( std::move( hash ), detected.edge );
        }
    };

    /// The edges of both lines of a pair found by one detection: those of
    /// the examined line in increasing edge order, those of the other line
    /// as a set.
    struct DetectedEdges
    {
        std::vector< DetectedEdge > line_edges;
        absl::flat_hash_set< DetectedEdge > other_edges;
    };

    template < typename Model, typename Modifier >
    class RepairModelLines
    {
    public:
        using Data = RemeshingData< Model, Modifier >;
        static constexpr index_t dimension = Data::dimension;

        /// Prepares the trees of the output lines and the candidate pairs of
        /// background lines; every background line starts flagged. Changes
        /// neither model. The exception of the first failing box task (in
        /// line order) or of the tree building reaches the caller after
        /// both jobs have ended.
        explicit RepairModelLines( Data& data );
        ~RepairModelLines();
        RepairModelLines( const RepairModelLines& ) = delete;
        RepairModelLines& operator=( const RepairModelLines& ) = delete;

        /// The whole repair (see the top of this file).
        void repair_lines();

        /// The split of twin single-edge output lines; splits no background
        /// line and flags nothing.
        void repair_duplicated_lines();

        /// Visits one background line in a round: nothing when it is not
        /// flagged; otherwise unflags it and runs the passes over each of its
        /// candidates. Returns whether a pass split something.
        bool repair_line( const Line< dimension >& background_line );

        /// The edges of `output_line` that come too close to
        /// `other_output_line` and, found with them, the edges of the other
        /// line. Changes nothing but the cached tree of the other line.
        [[nodiscard]] DetectedEdges detect_edges(
            const Line< dimension >& output_line,
            const Line< dimension >& other_output_line );

        /// Splits the detected edge of the output line at the point of its
        /// background line farthest from the edge, when that point is far
        /// enough from it (more than 5% of the detected distance, and more
        /// than the snapping tolerance, so that crossing edges are not split
        /// at points lying on them); returns false, changing nothing,
        /// otherwise or when the edge is no longer active.
        bool repair_edge(
            const Line< dimension >& output_line, const DetectedEdge& edge );

        /// remeshed_line_attribute of the background line's mesh, kept alive
        /// by this object.
        [[nodiscard]] VariableAttribute< index_t >& remeshed_attribute(
            const Line< dimension >& background_line ) const;

        /// Background line uuid -> background lines whose boxes meet its box.
        [[nodiscard]] const absl::flat_hash_map< uuid, std::vector< uuid > >&
        candidates() const;

        /// Whether the background line is flagged for the next visit.
        [[nodiscard]] bool is_line_to_repair(
            const uuid& background_line ) const;

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };

    /// The line repair of the context's output lines.
    template < typename Data >
    void repair_lines( Data& data );
} // namespace morvel::detail
