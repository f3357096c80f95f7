#pragma once
// What surfaces and solids share about their elements: the active flags
// and the seed corner each vertex keeps (the start of its fan).
//
// The mesh storage derives from SeededElements<Storage, Corner> and
// provides size(element), vertex(element, local) and
// fan_from(corner) (the corners around the corner's vertex reachable from
// it).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <lumbra/mesh/internal/element_storage.hpp>
#include <lumbra/mesh/mesh_element.hpp>

namespace morvel::detail
{
    [[nodiscard]] inline index_t& element_of( PolygonVertex& corner )
    {
        return corner.polygon;
    }
    [[nodiscard]] inline index_t element_of( const PolygonVertex& corner )
    {
        return corner.polygon;
    }
    [[nodiscard]] inline index_t& element_of( PolyhedronVertex& corner )
    {
        return corner.polyhedron;
    }
    [[nodiscard]] inline index_t element_of( const PolyhedronVertex& corner )
    {
        return corner.polyhedron;
    }

    template < typename Storage, typename Corner >
    struct SeededElements
    {
        [[nodiscard]] index_t nb_elements() const
        {
            return static_cast< index_t >( inactive.size() );
        }

        [[nodiscard]] bool active( index_t element ) const
        {
            return inactive[element] == 0;
        }

        /// LumbraException unless the element exists and has that local
        /// index.
        void check_local( index_t element, index_t local,
            std::string_view where, std::string_view what ) const
        {
            check_index( element, nb_elements(), where, "element" );
            check_index( local, storage().size( element ), where, what );
        }

        /// The corner is an active element's corner holding the vertex.
        [[nodiscard]] bool is_valid_seed(
            const Corner& corner, index_t vertex ) const
        {
            const auto element = element_of( corner );
            return element < nb_elements() && active( element )
                   && corner.vertex < storage().size( element )
                   && storage().vertex( element, corner.vertex ) == vertex;
        }

        /// Gives the vertex a seed at the corner unless it has a valid one.
        void offer_seed( index_t element, local_index_t local )
        {
            const auto vertex = storage().vertex( element, local );
            auto& seed = seeds[vertex];
            if( !is_valid_seed( seed, vertex ) )
            {
                seed = Corner{ element, local };
            }
        }

        /// Moves the vertex's seed away from the corner, to another active
        /// element around the vertex, or clears it.
        void release_seed( index_t element, local_index_t local )
        {
            const auto vertex = storage().vertex( element, local );
            auto& seed = seeds[vertex];
            if( seed != Corner{ element, local } )
            {
                return;
            }
            seed = Corner{};
            for( const auto& other : storage().fan_from( { element, local } ) )
            {
                if( element_of( other ) != element
                    && active( element_of( other ) ) )
                {
                    seed = other;
                    return;
                }
            }
        }

        /// Seeds for the vertices whose seed is no longer valid, taken from
        /// the first active corner using them.
        void repair_seeds()
        {
            for( index_t e = 0; e < nb_elements(); e++ )
            {
                if( !active( e ) )
                {
                    continue;
                }
                for( local_index_t k = 0; k < storage().size( e ); k++ )
                {
                    offer_seed( e, k );
                }
            }
        }

        /// After elements were renumbered; seeds in removed elements are
        /// left invalid for repair_seeds.
        void renumber_seeds( std::span< const index_t > old2new )
        {
            for( auto& seed : seeds )
            {
                auto& element = element_of( seed );
                if( element != NO_ID )
                {
                    element = old2new[element];
                }
            }
        }

        std::vector< std::uint8_t > inactive;
        // One per vertex.
        std::vector< Corner > seeds;

    private:
        [[nodiscard]] const Storage& storage() const
        {
            return static_cast< const Storage& >( *this );
        }
    };
} // namespace morvel::detail
