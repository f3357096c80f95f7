#pragma once
// Axis-aligned bounding box tree over a list of element boxes (element i is
// box i of the list given at construction), and the traversals that find
// elements by their boxes: boxes meeting a box, pairs of boxes meeting each
// other within one tree or across two trees, boxes met by a ray or a line,
// and the element closest to a point under a caller's distance.
//
// Boxes are closed: boxes that only touch intersect. An empty box (see
// BoundingBox) meets nothing. A tree over an empty list is valid and every
// query on it finds nothing; so does a moved-from tree.
//
// The tree is built once in O(n log n) and never changes; it keeps its own
// copy of the boxes, so the list may go away after construction. Queries are
// const, allocate nothing while they walk the tree, and may run concurrently
// on one tree from several threads (each with its own action).
//
// Actions return bool: true stops the traversal at once, false goes on. The
// order in which a box, ray or tree-against-tree query reports elements is
// set by the tree's layout: it is deterministic for a given list of boxes but
// otherwise unspecified. The self-intersection query reports in index order
// (see there).

#include <memory>
#include <span>
#include <tuple>

#include <absl/functional/function_ref.h>

#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/infinite_line.hpp>

namespace morvel
{
    template < index_t dimension >
    class AABBTree
    {
    public:
        /// Fails with LumbraException when the list holds NO_ID boxes or
        /// more.
        explicit AABBTree( std::span< const BoundingBox< dimension > > boxes );
        AABBTree( AABBTree&& other ) noexcept;
        AABBTree& operator=( AABBTree&& other ) noexcept;
        AABBTree( const AABBTree& ) = delete;
        AABBTree& operator=( const AABBTree& ) = delete;
        ~AABBTree();

        [[nodiscard]] index_t nb_bboxes() const;

        /// The union of all element boxes (an empty box when there is none).
        [[nodiscard]] BoundingBox< dimension > bounding_box() const;

        /// Calls action( element ) for every element whose box intersects
        /// `box`.
        template < typename Action >
        void compute_bbox_element_bbox_intersections(
            const BoundingBox< dimension >& box, Action&& action ) const
        {
            box_query( box, ElementAction{ returning_bool( action ) } );
        }

        /// Calls action( i, j ) once for every unordered pair of different
        /// elements whose boxes intersect, never for ( i, i ). Pairs come
        /// with i < j, sorted by i, then by j.
        template < typename Action >
        void compute_self_element_bbox_intersections( Action&& action ) const
        {
            self_query( PairAction{ returning_bool( action ) } );
        }

        /// Calls action( this_element, other_element ) for every element of
        /// this tree and element of `other` whose boxes intersect. `other`
        /// may be this tree: then every pair is met in both orders and
        /// every element is paired with itself.
        template < typename Action >
        void compute_other_element_bbox_intersections(
            const AABBTree& other, Action&& action ) const
        {
            other_query( other, PairAction{ returning_bool( action ) } );
        }

        /// Calls action( element ) for every element whose box the ray meets:
        /// the half-line from the origin along the direction, origin
        /// included. The test is conservative: a box that the ray misses by
        /// a rounding error may be reported, a box it meets is never missed.
        template < typename Action >
        void compute_ray_element_bbox_intersections(
            const Ray< dimension >& ray, Action&& action ) const
        {
            line_query( ray, true, ElementAction{ returning_bool( action ) } );
        }

        /// The same for the whole line, on both sides of its origin.
        template < typename Action >
        void compute_line_element_bbox_intersections(
            const InfiniteLine< dimension >& line, Action&& action ) const
        {
            line_query(
                line, false, ElementAction{ returning_bool( action ) } );
        }

        /// The element closest to the point under `distance`: a callable
        /// distance( point, element ) returning std::tuple< double, Point >,
        /// the Euclidean distance (not squared) from the point to the element
        /// and the point of the element where it is reached. Returns the
        /// element, that closest point and the distance. Equal distances are
        /// resolved by the smaller element index. Boxes farther than the best
        /// distance found are skipped, so the distance must never be smaller
        /// (beyond rounding) than the distance from the point to the
        /// element's box.
        /// Elements with an empty box are never considered. When no element
        /// is (an empty tree, or every distance NaN), returns ( NO_ID, the
        /// point itself, infinity ).
        template < typename Distance >
        [[nodiscard]] std::tuple< index_t, Point< dimension >, double >
        closest_element_box(
            const Point< dimension >& point, Distance&& distance ) const
        {
            const auto call = [&distance]( const Point< dimension >& query,
                                  index_t element ) {
                return std::tuple< double, Point< dimension > >{ distance(
                    query, element ) };
            };
            return closest_query( point, DistanceFunction{ call } );
        }

    private:
        // Callers' actions may be mutable and may return anything that
        // converts to bool; the traversals take a const callable returning
        // bool, used only during the call.
        template < typename Action >
        static auto returning_bool( Action& action )
        {
            return [&action]( auto... indices ) {
                return static_cast< bool >( action( indices... ) );
            };
        }

        using ElementAction = absl::FunctionRef< bool( index_t ) >;
        using PairAction = absl::FunctionRef< bool( index_t, index_t ) >;
        using DistanceFunction =
            absl::FunctionRef< std::tuple< double, Point< dimension > >(
                const Point< dimension >&, index_t ) >;

        void box_query(
            const BoundingBox< dimension >& box, ElementAction action ) const;
        void self_query( PairAction action ) const;
        void other_query( const AABBTree& other, PairAction action ) const;
        void line_query( const InfiniteLine< dimension >& line, bool half_line,
            ElementAction action ) const;
        [[nodiscard]] std::tuple< index_t, Point< dimension >, double >
        closest_query(
            const Point< dimension >& point, DistanceFunction distance ) const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };

    extern template class AABBTree< 2 >;
    extern template class AABBTree< 3 >;

    using AABBTree2D = AABBTree< 2 >;
    using AABBTree3D = AABBTree< 3 >;
} // namespace morvel
