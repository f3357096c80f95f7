#pragma once
// The value of "edge info" on one background triangle: three lists of macro
// edge ids, list k for local edge k, each in the order its ids were
// recorded, duplicates kept.
//
// Twelve bytes, an id's worth per edge: "edge info" holds one value per
// background triangle, active or not, so this size weighs on the peak
// memory of a run. While every list holds at most one id (the usual case)
// the ids sit in the value itself and no list allocates; the first list to
// need a second id (or one of the two ids the value keeps for itself, NO_ID
// and NO_ID - 1) moves all three lists to one heap block owned by the
// value, where they stay. Copies are deep, moves leave three empty lists
// behind, so the value follows every renumbering of the triangles as a
// plain value does.
//
// A list read from a value (operator[] const, or the begin/end of a
// handle) is valid until the next change of that value or of the
// attribute holding it. Not thread-safe for writes to one value.

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <lumbra/basic/types.hpp>

namespace morvel
{
    namespace detail
    {
        class MacroEdgeIdLists
        {
            struct Spill
            {
                std::array< std::vector< index_t >, 3 > lists;
            };

        public:
            /// Writes to one list, in the manner of a vector of ids;
            /// iterators are pointers, invalidated by any write.
            class List
            {
            public:
                List( MacroEdgeIdLists& lists, local_index_t edge )
                    : lists_( lists ), edge_( edge )
                {
                }

                [[nodiscard]] std::span< const index_t > ids() const
                {
                    return std::as_const( lists_ )[edge_];
                }
                operator std::span< const index_t >() const
                {
                    return ids();
                }
                [[nodiscard]] const index_t* begin() const
                {
                    return ids().data();
                }
                [[nodiscard]] const index_t* end() const
                {
                    return begin() + size();
                }
                [[nodiscard]] std::size_t size() const
                {
                    return ids().size();
                }
                [[nodiscard]] bool empty() const
                {
                    return ids().empty();
                }
                [[nodiscard]] index_t operator[]( std::size_t i ) const
                {
                    return ids()[i];
                }

                void push_back( index_t id )
                {
                    if( lists_.holds_inline( edge_, 1, id ) )
                    {
                        lists_.words_[edge_] = id;
                        return;
                    }
                    lists_.spilled_list( edge_ ).push_back( id );
                }

                template < typename Iterator >
                void insert(
                    const index_t* position, Iterator first, Iterator last )
                {
                    if( first == last )
                    {
                        return;
                    }
                    const auto offset = position - begin();
                    const auto count = std::distance( first, last );
                    if( lists_.holds_inline( edge_, count, *first ) )
                    {
                        lists_.words_[edge_] = *first;
                        return;
                    }
                    auto& list = lists_.spilled_list( edge_ );
                    list.insert( list.begin() + offset, first, last );
                }

                /// Returns the position after the removed id.
                const index_t* erase( const index_t* position )
                {
                    const auto offset = position - begin();
                    if( !lists_.is_spilled() )
                    {
                        lists_.words_[edge_] = NO_ID;
                        return begin();
                    }
                    auto& list = lists_.spill()->lists[edge_];
                    list.erase( list.begin() + offset );
                    return begin() + offset;
                }

                template < typename Iterator >
                void assign( Iterator first, Iterator last )
                {
                    clear();
                    insert( begin(), first, last );
                }

                void clear()
                {
                    if( lists_.is_spilled() )
                    {
                        lists_.spill()->lists[edge_].clear();
                        return;
                    }
                    lists_.words_[edge_] = NO_ID;
                }

            private:
                MacroEdgeIdLists& lists_;
                local_index_t edge_;
            };

            MacroEdgeIdLists() = default;
            MacroEdgeIdLists( const MacroEdgeIdLists& other )
                : words_( other.words_ )
            {
                if( other.is_spilled() )
                {
                    set_spill( new Spill{ *other.spill() } );
                }
            }
            MacroEdgeIdLists( MacroEdgeIdLists&& other ) noexcept
                : words_( other.words_ )
            {
                other.words_ = EMPTY;
            }
            MacroEdgeIdLists& operator=( const MacroEdgeIdLists& other )
            {
                if( this != &other )
                {
                    MacroEdgeIdLists copy{ other };
                    *this = std::move( copy );
                }
                return *this;
            }
            MacroEdgeIdLists& operator=( MacroEdgeIdLists&& other ) noexcept
            {
                if( this != &other )
                {
                    release();
                    words_ = other.words_;
                    other.words_ = EMPTY;
                }
                return *this;
            }
            ~MacroEdgeIdLists()
            {
                release();
            }

            /// The ids of local edge `edge` (0, 1 or 2).
            [[nodiscard]] std::span< const index_t > operator[](
                local_index_t edge ) const
            {
                if( is_spilled() )
                {
                    return spill()->lists[edge];
                }
                return words_[edge] == NO_ID
                           ? std::span< const index_t >{}
                           : std::span< const index_t >{ &words_[edge], 1 };
            }

            [[nodiscard]] List operator[]( local_index_t edge )
            {
                return { *this, edge };
            }

            /// Whether list `edge` holds the id.
            [[nodiscard, gnu::always_inline]] bool contains(
                local_index_t edge, index_t id ) const
            {
                if( is_spilled() )
                {
                    return spilled_contains( edge, id );
                }
                // An inline word never holds NO_ID as an id.
                return id != NO_ID && words_[edge] == id;
            }

            /// Whether all three lists are empty.
            [[nodiscard]] bool empty() const
            {
                if( is_spilled() )
                {
                    const auto& lists = spill()->lists;
                    return lists[0].empty() && lists[1].empty()
                           && lists[2].empty();
                }
                return words_ == EMPTY;
            }

            /// Whether the lists live on the heap.
            [[nodiscard]] bool is_spilled() const
            {
                return words_[TAG] == SPILLED;
            }

        private:
            // Inline: words_[k] is the one id of list k, NO_ID for an empty
            // list. Spilled: words_[0] and words_[1] hold the address of
            // the heap block and words_[2] holds SPILLED, an id that never
            // stays inline.
            static constexpr std::size_t TAG = 2;
            static constexpr index_t SPILLED = NO_ID - 1;
            static constexpr std::array< index_t, 3 > EMPTY{ NO_ID, NO_ID,
                NO_ID };

            [[nodiscard, gnu::noinline]] bool spilled_contains(
                local_index_t edge, index_t id ) const
            {
                const auto& list = spill()->lists[edge];
                return std::find( list.begin(), list.end(), id ) != list.end();
            }

            [[nodiscard]] Spill* spill() const
            {
                Spill* block;
                std::memcpy( &block, words_.data(), sizeof( block ) );
                return block;
            }

            void set_spill( Spill* block )
            {
                std::memcpy( words_.data(), &block, sizeof( block ) );
                words_[TAG] = SPILLED;
            }

            /// Whether list `edge`, inline and empty, can take `count` ids
            /// starting with `first` inline.
            [[nodiscard]] bool holds_inline(
                local_index_t edge, std::ptrdiff_t count, index_t first ) const
            {
                return !is_spilled() && count == 1 && words_[edge] == NO_ID
                       && first != NO_ID && first != SPILLED;
            }

            /// List `edge` on the heap, moving the three lists there first.
            std::vector< index_t >& spilled_list( local_index_t edge )
            {
                if( !is_spilled() )
                {
                    auto block = std::make_unique< Spill >();
                    for( local_index_t k = 0; k < 3; k++ )
                    {
                        if( words_[k] != NO_ID )
                        {
                            block->lists[k].push_back( words_[k] );
                        }
                    }
                    set_spill( block.release() );
                }
                return spill()->lists[edge];
            }

            void release()
            {
                if( is_spilled() )
                {
                    delete spill();
                    words_ = EMPTY;
                }
            }

        private:
            std::array< index_t, 3 > words_{ EMPTY };
        };

        static_assert( sizeof( void* ) <= 2 * sizeof( index_t ) );
        static_assert( sizeof( MacroEdgeIdLists ) == 12 );
    } // namespace detail
} // namespace morvel
