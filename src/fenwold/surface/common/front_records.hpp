#pragma once
// The records the advancing front passes around: a step along a macro edge
// (OrientedPolygonEdge), a front element (MacroEdge) and the apex found for
// one (Apex).
//
// A macro edge is oriented: the region still to be filled lies on its left,
// and the triangle built on it is (vertex0, vertex1, apex). Its vertex ids
// are background ids as they were when the record was made or last updated;
// update() renumbers them after background edits. Nothing here checks ids.

#include <cstdint>
#include <optional>

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        class FrontalRemesher;

        /// One step of a walk along a macro edge: the background half-edge,
        /// and whether the walk runs from its start vertex to its end vertex
        /// (`opposite` set) or from its end vertex to its start vertex.
        struct OrientedPolygonEdge
        {
            PolygonEdge edge;
            bool opposite{ false };

            [[nodiscard]] bool operator==(
                const OrientedPolygonEdge& ) const = default;
        };

        template < index_t dimension >
        struct MacroEdge
        {
            enum struct BorderType : std::uint8_t
            {
                /// Follows the border of the surface (the initial front).
                border = 0,
                /// Every other macro edge.
                inner = 1
            };

            /// Reads the positions of both vertices on the remesher's
            /// background and its metric at their midpoint; the id is the
            /// remesher's current number of macro edges, so the record is
            /// built before the macro edge is registered.
            MacroEdge( const FrontalRemesher< dimension >& remesher,
                index_t vertex0_in, index_t vertex1_in, BorderType type_in );

            /// Heap order: every border macro edge ranks above every inner
            /// one; within one type the shorter ranks higher. A NaN length
            /// counts as the longest, so that the order stays strict.
            [[nodiscard]] bool operator<( const MacroEdge& other ) const;

            /// Renumbers vertex0, vertex1 and (when set) apex through
            /// `updated_vertex`.
            template < typename VertexRenumbering >
            void update( VertexRenumbering& modifier )
            {
                vertex0 = modifier.updated_vertex( vertex0 );
                vertex1 = modifier.updated_vertex( vertex1 );
                if( apex != NO_ID )
                {
                    apex = modifier.updated_vertex( apex );
                }
            }

            index_t vertex0{ NO_ID };
            index_t vertex1{ NO_ID };
            Point< dimension > point0;
            Point< dimension > point1;
            double length{ 0 };
            /// Metric at the midpoint of point0 and point1.
            double target{ 0 };
            /// How far from the edge the apex is searched.
            double height{ 0 };
            BorderType type{ BorderType::inner };
            index_t id{ NO_ID };
            /// Background vertex of the apex, NO_ID until one is chosen.
            index_t apex{ NO_ID };
        };

        /// Height of the isosceles triangle whose base is a macro edge of
        /// `length` and whose sides follow the metric `target`, bounded to
        /// keep the triangle reasonable when the two disagree.
        [[nodiscard]] double macro_edge_height( double length, double target );

        template < index_t dimension >
        struct Apex
        {
            Apex( const Point< dimension >& point_in, index_t triangle_in,
                double distance_in, double foot_distance_in,
                const Point< dimension >& foot_in )
                : point( point_in ),
                  triangle( triangle_in ),
                  distance( distance_in ),
                  foot_distance( foot_distance_in ),
                  foot( foot_in )
            {
            }

            Apex( const Point< dimension >& point_in, index_t triangle_in,
                index_t macro_edge_in, double distance_in,
                double foot_distance_in, const Point< dimension >& foot_in )
                : point( point_in ),
                  triangle( triangle_in ),
                  macro_edge( macro_edge_in ),
                  distance( distance_in ),
                  foot_distance( foot_distance_in ),
                  foot( foot_in )
            {
            }

            Point< dimension > point;
            /// The background triangle that holds `point`.
            index_t triangle{ NO_ID };
            /// The macro edge on which the apex lies or by which the search
            /// was stopped.
            std::optional< index_t > macro_edge;
            /// From the search origin to `point`.
            double distance{ 0 };
            /// From the search origin to `foot`.
            double foot_distance{ 0 };
            /// Where the search line leaves the macro edge it started from.
            Point< dimension > foot;
        };
    } // namespace detail
} // namespace morvel
