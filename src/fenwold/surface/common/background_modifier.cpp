/*
 * Puts a pimpl wrapper around a TriangulatedSurfaceEpsilonModifier so that BackgroundModifier's
 * header does not expose that modifier type. The queries pass straight through to the modifier.
 * The two insertions turn the modifier's results into an Insertion: the new vertex plus lists of
 * edge pairs, each built by copying a mapping's first and second. Only dimensions 2 and 3 are
 * instantiated, at the end of the file.
 */
#include <fenwold/surface/common/internal/background_modifier.hpp>

#include <calvex/modifier_surface/triangulated_surface_epsilon_modifier.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            // Works for any range whose elements have first and second members, and keeps the
            // range's order; an empty range gives an empty vector.
            template < typename Mappings >
            std::vector< std::pair< PolygonEdge, PolygonEdge > > pairs_of(
                const Mappings& mappings )
            {
                std::vector< std::pair< PolygonEdge, PolygonEdge > > result;
                result.reserve( mappings.size() );
                for( const auto& mapping : mappings )
                {
                    result.emplace_back( mapping.first, mapping.second );
                }
                return result;
            }
        } // namespace

        template < index_t dimension >
        struct BackgroundModifier< dimension >::Impl
        {
            // Builds the modifier on the background and builder it is given, so it lives exactly
            // as long as its BackgroundModifier.
            Impl( const TriangulatedSurface< dimension >& background,
                TriangulatedSurfaceBuilder< dimension >& builder )
                : modifier( background, builder )
            {
            }

            TriangulatedSurfaceEpsilonModifier< dimension > modifier;
        };

        template < index_t dimension >
        BackgroundModifier< dimension >::BackgroundModifier(
            const TriangulatedSurface< dimension >& background,
            TriangulatedSurfaceBuilder< dimension >& builder )
            : impl_( std::make_unique< Impl >( background, builder ) )
        {
        }

        // Defaulted here, where Impl is a complete type, so that unique_ptr can destroy it.
        template < index_t dimension >
        BackgroundModifier< dimension >::~BackgroundModifier() = default;

        template < index_t dimension >
        bool BackgroundModifier< dimension >::is_triangle_active(
            index_t triangle ) const
        {
            return impl_->modifier.is_triangle_active( triangle );
        }

        template < index_t dimension >
        index_t BackgroundModifier< dimension >::updated_vertex(
            index_t vertex ) const
        {
            return impl_->modifier.updated_vertex( vertex );
        }

        template < index_t dimension >
        auto BackgroundModifier< dimension >::insert_point_in_triangle(
            index_t triangle, const Point< dimension >& point ) -> Insertion
        {
            const auto inserted =
                impl_->modifier.insert_point_in_triangle( triangle, point );
            // The list order is fixed: index 0 holds the split edges and index 1 the other edges.
            // Anyone reading the lists by position depends on that order.
            Insertion result;
            result.vertex = inserted.vertex;
            result.lists.push_back( pairs_of( inserted.split_edges ) );
            result.lists.push_back( pairs_of( inserted.edges ) );
            return result;
        }

        template < index_t dimension >
        auto BackgroundModifier< dimension >::insert_point_on_edge(
            const PolygonEdge& edge, const Point< dimension >& point ) -> Insertion
        {
            const auto inserted = impl_->modifier.insert_point_on_edge( edge, point );
            Insertion result;
            result.vertex = inserted.vertex;
            // Each side adds two lists, its halves and then its others, so an edge with two sides
            // gives four lists in side order.
            for( const auto& side : inserted.sides )
            {
                result.lists.push_back( pairs_of( side.halves ) );
                result.lists.push_back( pairs_of( side.others ) );
            }
            return result;
        }

        // These are the only dimensions the members above are compiled for.
        template class BackgroundModifier< 2 >;
        template class BackgroundModifier< 3 >;
    } // namespace detail
} // namespace morvel
