#pragma once
// A read-only view over components of one class held by a model: the
// components of one type in model order, or those related to a component.
//
// A range is invalidated when a component or a relationship is added to the
// model; the components it shows live as long as the model.

#include <cstddef>
#include <iterator>
#include <span>

#include <lumbra/model/component.hpp>

namespace morvel
{
    template < typename C >
    class ComponentRange
    {
        using Base = Component< C::dim >;

    public:
        class Iterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = C;
            using difference_type = std::ptrdiff_t;
            using pointer = const C*;
            using reference = const C&;

            Iterator() = default;
            explicit Iterator( Base* const* current ) : current_( current ) {}

            [[nodiscard]] reference operator*() const
            {
                return static_cast< reference >( **current_ );
            }

            [[nodiscard]] pointer operator->() const
            {
                return &**this;
            }

            Iterator& operator++()
            {
                ++current_;
                return *this;
            }

            Iterator operator++( int )
            {
                auto previous = *this;
                ++current_;
                return previous;
            }

            [[nodiscard]] bool operator==( const Iterator& ) const = default;

        private:
            Base* const* current_{ nullptr };
        };

        /// Every element must point to a C.
        explicit ComponentRange( std::span< Base* const > components )
            : components_( components )
        {
        }

        [[nodiscard]] Iterator begin() const
        {
            return Iterator{ components_.data() };
        }

        [[nodiscard]] Iterator end() const
        {
            return Iterator{ components_.data() + components_.size() };
        }

        [[nodiscard]] index_t size() const
        {
            return static_cast< index_t >( components_.size() );
        }

        [[nodiscard]] bool empty() const
        {
            return components_.empty();
        }

        /// The component at that position; the index must be below size().
        [[nodiscard]] const C& operator[]( index_t index ) const
        {
            return static_cast< const C& >( *components_[index] );
        }

    private:
        std::span< Base* const > components_;
    };
} // namespace morvel
