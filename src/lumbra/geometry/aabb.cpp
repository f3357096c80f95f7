#include <lumbra/geometry/aabb.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
    using morvel::BoundingBox;
    using morvel::index_t;

    constexpr double INFINITE = std::numeric_limits< double >::infinity();

    // A subtree: the leaves [begin, end) of the sorted element order and,
    // when it holds two leaves or more, its internal node. Internal nodes are
    // numbered in pre-order: a subtree of k leaves owns k - 1 consecutive
    // nodes, its root first, then the left subtree's, then the right one's.
    struct Subtree
    {
        [[nodiscard]] bool is_leaf() const
        {
            return end - begin == 1;
        }

        [[nodiscard]] index_t size() const
        {
            return end - begin;
        }

        [[nodiscard]] index_t middle() const
        {
            return begin + ( end - begin ) / 2;
        }

        [[nodiscard]] Subtree left() const
        {
            return { node + 1, begin, middle() };
        }

        [[nodiscard]] Subtree right() const
        {
            return { node + ( middle() - begin ), middle(), end };
        }

        index_t node;
        index_t begin;
        index_t end;
    };

    // A balanced tree of fewer than 2^32 leaves is at most 32 deep; a
    // depth-first walk that pushes both children holds at most depth + 1
    // entries, and a walk over two trees at most the sum of both depths + 1.
    constexpr std::size_t STACK_SIZE = 72;

    template < typename Entry >
    class FixedStack
    {
    public:
        void push( const Entry& entry )
        {
            entries_[size_++] = entry;
        }

        [[nodiscard]] Entry pop()
        {
            return entries_[--size_];
        }

        [[nodiscard]] bool empty() const
        {
            return size_ == 0;
        }

    private:
        std::array< Entry, STACK_SIZE > entries_;
        std::size_t size_{ 0 };
    };

    // Low and high corners of a box, in double (exact element boxes) or in
    // float (internal boxes, rounded outwards so that they always hold the
    // exact box). An empty box has low > high.
    template < typename Scalar, index_t dimension >
    struct Corners
    {
        [[nodiscard]] bool empty() const
        {
            return low[0] > high[0];
        }

        std::array< Scalar, dimension > low;
        std::array< Scalar, dimension > high;
    };

    template < index_t dimension >
    using FloatBox = Corners< float, dimension >;

    template < index_t dimension >
    Corners< double, dimension > corners( const BoundingBox< dimension >& box )
    {
        return { box.min().values(), box.max().values() };
    }

    // The float next to `value` (not NaN) towards -infinity or +infinity;
    // infinities step to the largest finite float of their sign.
    float next_float( float value, bool upwards )
    {
        if( value == 0.f )
        {
            return upwards ? std::numeric_limits< float >::denorm_min()
                           : -std::numeric_limits< float >::denorm_min();
        }
        const auto bits = std::bit_cast< std::uint32_t >( value );
        const bool away_from_zero = ( value > 0.f ) == upwards;
        return std::bit_cast< float >( away_from_zero ? bits + 1 : bits - 1 );
    }

    // Converting a double beyond the float range is undefined: clamp first.
    float to_float( double value )
    {
        constexpr auto largest =
            static_cast< double >( std::numeric_limits< float >::max() );
        return static_cast< float >( std::clamp( value, -largest, largest ) );
    }

    float float_below( double value )
    {
        const auto result = to_float( value );
        return static_cast< double >( result ) > value
                   ? next_float( result, false )
                   : result;
    }

    float float_above( double value )
    {
        const auto result = to_float( value );
        return static_cast< double >( result ) < value
                   ? next_float( result, true )
                   : result;
    }

    template < index_t dimension >
    FloatBox< dimension > enclosing( const BoundingBox< dimension >& box )
    {
        FloatBox< dimension > result;
        for( index_t c = 0; c < dimension; c++ )
        {
            if( box.empty() )
            {
                result.low[c] = std::numeric_limits< float >::infinity();
                result.high[c] = -std::numeric_limits< float >::infinity();
                continue;
            }
            result.low[c] = float_below( box.min().value( c ) );
            result.high[c] = float_above( box.max().value( c ) );
        }
        return result;
    }

    // The boxes of both children of an internal node, stored with the node
    // so that one read decides which children to visit.
    template < index_t dimension >
    struct ChildBoxes
    {
        std::array< FloatBox< dimension >, 2 > boxes;
    };

    // Inlined: it runs once per visited node.
    template < typename First, typename Second, index_t dimension >
    [[gnu::always_inline]] inline bool overlap(
        const Corners< First, dimension >& first,
        const Corners< Second, dimension >& second )
    {
        if( first.empty() || second.empty() )
        {
            return false;
        }
        for( index_t c = 0; c < dimension; c++ )
        {
            if( static_cast< double >( first.high[c] )
                    < static_cast< double >( second.low[c] )
                || static_cast< double >( first.low[c] )
                       > static_cast< double >( second.high[c] ) )
            {
                return false;
            }
        }
        return true;
    }

    // Slab test of a box against the points origin + t direction, t from
    // t_begin on. Each computed t is within 2 ulps of its exact value, so
    // accepting an empty interval of relative width below 8 ulps keeps every
    // box the line truly meets.
    template < typename Scalar, index_t dimension >
    bool line_meets( const morvel::InfiniteLine< dimension >& line,
        double t_begin, const Corners< Scalar, dimension >& box )
    {
        if( box.empty() )
        {
            return false;
        }
        auto t_min = t_begin;
        auto t_max = INFINITE;
        for( index_t c = 0; c < dimension; c++ )
        {
            const auto origin = line.origin().value( c );
            const auto direction = line.direction().value( c );
            const auto low = static_cast< double >( box.low[c] );
            const auto high = static_cast< double >( box.high[c] );
            if( direction == 0. )
            {
                if( origin < low || origin > high )
                {
                    return false;
                }
                continue;
            }
            auto t_low = ( low - origin ) / direction;
            auto t_high = ( high - origin ) / direction;
            if( t_low > t_high )
            {
                std::swap( t_low, t_high );
            }
            t_min = std::max( t_min, t_low );
            t_max = std::min( t_max, t_high );
        }
        return t_min
               <= t_max + 0x1p-50 * ( std::fabs( t_min ) + std::fabs( t_max ) )
                      + 0x1p-1060;
    }

    // Squared distance from the point to the box, infinite for an empty box.
    template < typename Scalar, index_t dimension >
    double squared_distance( const morvel::Point< dimension >& point,
        const Corners< Scalar, dimension >& box )
    {
        if( box.empty() )
        {
            return INFINITE;
        }
        double result = 0.;
        for( index_t c = 0; c < dimension; c++ )
        {
            const auto value = point.value( c );
            const auto low = static_cast< double >( box.low[c] );
            const auto high = static_cast< double >( box.high[c] );
            const auto gap = value < low    ? low - value
                             : value > high ? value - high
                                            : 0.;
            result += gap * gap;
        }
        return result;
    }

    template < index_t dimension >
    struct BuildItem
    {
        std::array< float, dimension > center;
        index_t element;
    };
} // namespace

namespace morvel
{
    template < index_t dimension >
    class AABBTree< dimension >::Impl
    {
    public:
        explicit Impl( std::span< const BoundingBox< dimension > > boxes )
        {
            if( boxes.size() >= NO_ID )
            {
                throw lumbra_exception( "[AABBTree] Cannot build a tree over ",
                    boxes.size(), " boxes: at most ", NO_ID - 1,
                    " are allowed" );
            }
            nb_elements_ = static_cast< index_t >( boxes.size() );
            if( nb_elements_ == 0 )
            {
                return;
            }
            // Centres only guide the splits, so float precision is enough.
            std::vector< BuildItem< dimension > > items( nb_elements_ );
            for( index_t e = 0; e < nb_elements_; e++ )
            {
                items[e].element = e;
                const auto center = boxes[e].center();
                for( index_t c = 0; c < dimension; c++ )
                {
                    // Boxes with infinite corners have NaN centres, which
                    // would break the ordering used to split.
                    const auto value = to_float( center.value( c ) );
                    items[e].center[c] = std::isnan( value ) ? 0.f : value;
                }
            }
            partition( root(), items );
            // Gathering the boxes in one tight loop, rather than during the
            // partition, lets the scattered reads overlap.
            elements_.resize( nb_elements_ );
            leaf_boxes_.reserve( nb_elements_ );
            for( index_t position = 0; position < nb_elements_; position++ )
            {
                elements_[position] = items[position].element;
                leaf_boxes_.push_back( boxes[items[position].element] );
            }
            children_ =
                std::make_unique_for_overwrite< ChildBoxes< dimension >[] >(
                    nb_elements_ - 1 );
            root_box_ = compute_boxes( root() );
        }

        [[nodiscard]] index_t nb_elements() const
        {
            return nb_elements_;
        }

        [[nodiscard]] const BoundingBox< dimension >& bounding_box() const
        {
            return root_box_;
        }

        [[nodiscard]] Subtree root() const
        {
            return { 0, 0, nb_elements_ };
        }

        [[nodiscard]] const ChildBoxes< dimension >& children(
            const Subtree& subtree ) const
        {
            return children_[subtree.node];
        }

        [[nodiscard]] Corners< double, dimension > leaf_box(
            index_t position ) const
        {
            return corners( leaf_boxes_[position] );
        }

        [[nodiscard]] index_t element( index_t position ) const
        {
            return elements_[position];
        }

        /// Visits, depth first and left first, the leaves whose exact box
        /// satisfies `meets`, until `visit` returns true; `meets` must also
        /// hold for the enclosing boxes of their ancestors. Returns whether
        /// it was stopped.
        template < typename Meets, typename Visit >
        bool walk( const Meets& meets, const Visit& visit ) const
        {
            if( nb_elements_ == 0 || !meets( corners( root_box_ ) ) )
            {
                return false;
            }
            FixedStack< Subtree > stack;
            stack.push( root() );
            while( !stack.empty() )
            {
                const auto subtree = stack.pop();
                if( subtree.is_leaf() )
                {
                    if( meets( leaf_box( subtree.begin ) )
                        && visit( subtree.begin ) )
                    {
                        return true;
                    }
                    continue;
                }
                const auto& boxes = children( subtree ).boxes;
                if( meets( boxes[1] ) )
                {
                    stack.push( subtree.right() );
                }
                if( meets( boxes[0] ) )
                {
                    stack.push( subtree.left() );
                }
            }
            return false;
        }

        /// Leaf positions in the sorted order, by element.
        [[nodiscard]] std::vector< index_t > leaf_positions() const
        {
            std::vector< index_t > positions( nb_elements_ );
            for( index_t leaf = 0; leaf < nb_elements_; leaf++ )
            {
                positions[elements_[leaf]] = leaf;
            }
            return positions;
        }

    private:
        // Orders the elements by splitting them at the median of their
        // centres along the axis where the centres spread most. Recursion
        // depth is the tree depth, at most 32.
        void partition( const Subtree& subtree,
            std::vector< BuildItem< dimension > >& items )
        {
            if( subtree.is_leaf() )
            {
                return;
            }
            std::array< float, dimension > low;
            std::array< float, dimension > high;
            low.fill( std::numeric_limits< float >::infinity() );
            high.fill( -std::numeric_limits< float >::infinity() );
            for( auto i = subtree.begin; i < subtree.end; i++ )
            {
                for( index_t c = 0; c < dimension; c++ )
                {
                    low[c] = std::min( low[c], items[i].center[c] );
                    high[c] = std::max( high[c], items[i].center[c] );
                }
            }
            index_t axis = 0;
            for( index_t c = 1; c < dimension; c++ )
            {
                if( high[c] - low[c] > high[axis] - low[axis] )
                {
                    axis = c;
                }
            }
            std::nth_element( items.begin() + subtree.begin,
                items.begin() + subtree.middle(), items.begin() + subtree.end,
                [axis]( const BuildItem< dimension >& a,
                    const BuildItem< dimension >& b ) {
                    return a.center[axis] < b.center[axis];
                } );
            partition( subtree.left(), items );
            partition( subtree.right(), items );
        }

        // Stores the enclosing boxes of both children of every internal
        // node and returns the exact union of the subtree's boxes.
        BoundingBox< dimension > compute_boxes( const Subtree& subtree )
        {
            if( subtree.is_leaf() )
            {
                return leaf_boxes_[subtree.begin];
            }
            auto box = compute_boxes( subtree.left() );
            const auto right = compute_boxes( subtree.right() );
            auto& node = children_[subtree.node];
            node.boxes[0] = enclosing( box );
            node.boxes[1] = enclosing( right );
            box.add_box( right );
            return box;
        }

    private:
        index_t nb_elements_{ 0 };
        BoundingBox< dimension > root_box_;
        std::unique_ptr< ChildBoxes< dimension >[] > children_;
        std::vector< BoundingBox< dimension > > leaf_boxes_;
        std::vector< index_t > elements_;
    };

    template < index_t dimension >
    AABBTree< dimension >::AABBTree(
        std::span< const BoundingBox< dimension > > boxes )
        : impl_{ std::make_unique< Impl >( boxes ) }
    {
    }

    template < index_t dimension >
    AABBTree< dimension >::AABBTree( AABBTree&& ) noexcept = default;

    template < index_t dimension >
    AABBTree< dimension >& AABBTree< dimension >::operator=(
        AABBTree&& ) noexcept = default;

    template < index_t dimension >
    AABBTree< dimension >::~AABBTree() = default;

    template < index_t dimension >
    index_t AABBTree< dimension >::nb_bboxes() const
    {
        return impl_ ? impl_->nb_elements() : 0;
    }

    template < index_t dimension >
    BoundingBox< dimension > AABBTree< dimension >::bounding_box() const
    {
        return impl_ ? impl_->bounding_box() : BoundingBox< dimension >{};
    }

    template < index_t dimension >
    void AABBTree< dimension >::box_query(
        const BoundingBox< dimension >& box, ElementAction action ) const
    {
        if( !impl_ )
        {
            return;
        }
        const auto query = corners( box );
        impl_->walk(
            [&query]( const auto& node ) { return overlap( node, query ); },
            [this, action]( index_t position ) {
                return action( impl_->element( position ) );
            } );
    }

    template < index_t dimension >
    void AABBTree< dimension >::self_query( PairAction action ) const
    {
        if( !impl_ || impl_->nb_elements() < 2 )
        {
            return;
        }
        // One box query per element, keeping the larger indices and sorting
        // them, gives the pairs in index order with each pair met once.
        const auto& tree = *impl_;
        const auto positions = tree.leaf_positions();
        std::vector< index_t > others;
        for( index_t element = 0; element < tree.nb_elements(); element++ )
        {
            const auto query = tree.leaf_box( positions[element] );
            others.clear();
            tree.walk(
                [&query]( const auto& node ) { return overlap( node, query ); },
                [&tree, element, &others]( index_t position ) {
                    const auto other = tree.element( position );
                    if( other > element )
                    {
                        others.push_back( other );
                    }
                    return false;
                } );
            std::sort( others.begin(), others.end() );
            for( const auto other : others )
            {
                if( action( element, other ) )
                {
                    return;
                }
            }
        }
    }

    template < index_t dimension >
    void AABBTree< dimension >::other_query(
        const AABBTree& other, PairAction action ) const
    {
        if( nb_bboxes() == 0 || other.nb_bboxes() == 0 )
        {
            return;
        }
        const auto& mine = *impl_;
        const auto& theirs = *other.impl_;
        if( !overlap( corners( mine.bounding_box() ),
                corners( theirs.bounding_box() ) ) )
        {
            return;
        }
        // Each entry holds two subtrees whose enclosing boxes overlap.
        struct Entry
        {
            Subtree first;
            Subtree second;
            FloatBox< dimension > first_box;
            FloatBox< dimension > second_box;
        };
        FixedStack< Entry > stack;
        stack.push(
            { mine.root(), theirs.root(), enclosing( mine.bounding_box() ),
                enclosing( theirs.bounding_box() ) } );
        while( !stack.empty() )
        {
            const auto entry = stack.pop();
            const auto& first = entry.first;
            const auto& second = entry.second;
            if( first.is_leaf() && second.is_leaf() )
            {
                if( overlap( mine.leaf_box( first.begin ),
                        theirs.leaf_box( second.begin ) )
                    && action( mine.element( first.begin ),
                        theirs.element( second.begin ) ) )
                {
                    return;
                }
                continue;
            }
            // Descend the larger side, so both depths shrink together.
            if( first.size() >= second.size() )
            {
                const auto& boxes = mine.children( first ).boxes;
                if( overlap( boxes[1], entry.second_box ) )
                {
                    stack.push(
                        { first.right(), second, boxes[1], entry.second_box } );
                }
                if( overlap( boxes[0], entry.second_box ) )
                {
                    stack.push(
                        { first.left(), second, boxes[0], entry.second_box } );
                }
            }
            else
            {
                const auto& boxes = theirs.children( second ).boxes;
                if( overlap( entry.first_box, boxes[1] ) )
                {
                    stack.push(
                        { first, second.right(), entry.first_box, boxes[1] } );
                }
                if( overlap( entry.first_box, boxes[0] ) )
                {
                    stack.push(
                        { first, second.left(), entry.first_box, boxes[0] } );
                }
            }
        }
    }

    template < index_t dimension >
    void AABBTree< dimension >::line_query(
        const InfiniteLine< dimension >& line, bool half_line,
        ElementAction action ) const
    {
        if( !impl_ )
        {
            return;
        }
        const auto t_begin = half_line ? 0. : -INFINITE;
        impl_->walk(
            [&line, t_begin]( const auto& node ) {
                return line_meets( line, t_begin, node );
            },
            [this, action]( index_t position ) {
                return action( impl_->element( position ) );
            } );
    }

    template < index_t dimension >
    std::tuple< index_t, Point< dimension >, double >
    AABBTree< dimension >::closest_query(
        const Point< dimension >& point, DistanceFunction distance ) const
    {
        auto best_element = NO_ID;
        auto best_point = point;
        auto best_distance = INFINITE;
        if( nb_bboxes() == 0 || impl_->bounding_box().empty() )
        {
            return { best_element, best_point, best_distance };
        }
        const auto& tree = *impl_;
        // A box is skipped only when clearly farther than the best distance:
        // the small margin absorbs rounding between box distances and the
        // caller's distances, so that an element at exactly the best
        // distance is still met and the smaller index can win the tie.
        const auto too_far = [&best_distance]( double squared ) {
            return squared > best_distance * best_distance * ( 1. + 1e-9 );
        };
        struct Entry
        {
            Subtree subtree;
            double squared_distance;
        };
        FixedStack< Entry > stack;
        stack.push( { tree.root(),
            squared_distance( point, corners( tree.bounding_box() ) ) } );
        while( !stack.empty() )
        {
            const auto entry = stack.pop();
            if( too_far( entry.squared_distance ) )
            {
                continue;
            }
            const auto& subtree = entry.subtree;
            if( subtree.is_leaf() )
            {
                if( tree.leaf_box( subtree.begin ).empty() )
                {
                    continue;
                }
                const auto element = tree.element( subtree.begin );
                const auto [element_distance, element_point] =
                    distance( point, element );
                if( element_distance < best_distance
                    || ( element_distance == best_distance
                         && element < best_element ) )
                {
                    best_element = element;
                    best_point = element_point;
                    best_distance = element_distance;
                }
                continue;
            }
            // Nearer child on top, so it is searched first and tightens the
            // bound before the farther one is looked at.
            const auto& boxes = tree.children( subtree ).boxes;
            Entry nearer{ subtree.left(), squared_distance( point, boxes[0] ) };
            Entry farther{ subtree.right(),
                squared_distance( point, boxes[1] ) };
            const auto* nearer_box = &boxes[0];
            const auto* farther_box = &boxes[1];
            // Empty boxes hold no geometry: their elements are never met.
            if( farther.squared_distance < nearer.squared_distance )
            {
                std::swap( nearer, farther );
                std::swap( nearer_box, farther_box );
            }
            if( !farther_box->empty() && !too_far( farther.squared_distance ) )
            {
                stack.push( farther );
            }
            if( !nearer_box->empty() && !too_far( nearer.squared_distance ) )
            {
                stack.push( nearer );
            }
        }
        return { best_element, best_point, best_distance };
    }

    template class AABBTree< 2 >;
    template class AABBTree< 3 >;
} // namespace morvel
