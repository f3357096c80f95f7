#pragma once
// The result of resampling one background line: which new output line
// vertices lie on which background edge, and where.
//
// For every background edge that received points, a queue of (position,
// output line vertex) pairs kept in increasing distance of the positions
// from the edge's local vertex 0; edges without points have no entry. The
// record is a plain value, filled in one thread and moved to another.

#include <cstddef>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/edged_curve.hpp>

namespace morvel::detail
{
    /// The points of one background edge, in order: a double-ended queue
    /// that keeps its first element in place, as most edges get one point
    /// and one resampling fills thousands of queues.
    template < typename Value >
    class EdgePointQueue
    {
        using Storage = absl::InlinedVector< Value, 1 >;

    public:
        using value_type = Value;
        using iterator = typename Storage::iterator;
        using const_iterator = typename Storage::const_iterator;

        [[nodiscard]] bool empty() const
        {
            return values_.empty();
        }
        [[nodiscard]] std::size_t size() const
        {
            return values_.size();
        }
        [[nodiscard]] iterator begin()
        {
            return values_.begin();
        }
        [[nodiscard]] iterator end()
        {
            return values_.end();
        }
        [[nodiscard]] const_iterator begin() const
        {
            return values_.begin();
        }
        [[nodiscard]] const_iterator end() const
        {
            return values_.end();
        }
        [[nodiscard]] const Value& front() const
        {
            return values_.front();
        }
        [[nodiscard]] const Value& back() const
        {
            return values_.back();
        }
        [[nodiscard]] const Value& operator[]( std::size_t index ) const
        {
            return values_[index];
        }
        [[nodiscard]] const Value& at( std::size_t index ) const
        {
            return values_.at( index );
        }

        template < typename... Args >
        Value& emplace_front( Args&&... args )
        {
            return *values_.emplace(
                values_.begin(), std::forward< Args >( args )... );
        }
        template < typename... Args >
        Value& emplace_back( Args&&... args )
        {
            return values_.emplace_back( std::forward< Args >( args )... );
        }
        template < typename... Args >
        iterator emplace( const_iterator place, Args&&... args )
        {
            return values_.emplace( place, std::forward< Args >( args )... );
        }
        void pop_front()
        {
            values_.erase( values_.begin() );
        }
        void pop_back()
        {
            values_.pop_back();
        }
        void clear()
        {
            values_.clear();
        }

    private:
        Storage values_;
    };

    template < index_t dimension >
    struct LineRemesherOutput
    {
        using PointOnEdge = std::pair< Point< dimension >, index_t >;
        using EdgePoints = EdgePointQueue< PointOnEdge >;

        LineRemesherOutput(
            const uuid& background_line_id, const uuid& output_line_id )
            : background_line( background_line_id ),
              output_line( output_line_id )
        {
        }

        /// Inserts the pair into the queue of `edge` (an edge of `mesh`, the
        /// background line mesh) before the first pair that is at least as
        /// far from the edge's local vertex 0.
        void add_point( const EdgedCurve< dimension >& mesh,
            index_t edge,
            const Point< dimension >& point,
            index_t vertex );

        uuid background_line;
        uuid output_line;
        absl::flat_hash_map< index_t, EdgePoints > points;
    };
} // namespace morvel::detail
