#pragma once
// Per-element values of one type, held by an AttributeManager and shared
// through std::shared_ptr handles.
//
// Values are read and written by element index. Writing distinct elements
// from several threads is safe (booleans are stored one per byte); adding
// or removing elements while another thread reads is not. A handle stays
// valid after its manager (or mesh) is gone or after the attribute was
// deleted by name: it keeps its values but is no longer resized.
//
// An index at or past nb_elements() fails with LumbraException.
//
// A reference returned by value() (or default_value()) is valid only until
// the next edit of the mesh that owns the attribute: creating elements may
// move every value. Read by value, or read again, across an edit.

#include <algorithm>
#include <concepts>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/mesh/attribute_properties.hpp>

namespace morvel
{
    class AttributeManager;

    namespace detail
    {
        /// Values that can be blended by weights: floating scalars and
        /// coordinate types, never integral ones.
        template < typename T >
        concept InterpolableValue =
            !std::is_integral_v<
                T > && requires( const T& value, double weight )
        {
            {
                value* weight
                } -> std::convertible_to< T >;
            {
                value + value
                } -> std::convertible_to< T >;
        };

        [[noreturn]] void throw_attribute_index_error(
            index_t element, index_t nb_elements );

        /// Makes room for `size` elements before a resize that outgrows the
        /// capacity. Meshes are usually built in one bulk creation and then
        /// grow one element at a time (splits): the slack keeps those first
        /// growths from copying the whole array, and the unused tail of a
        /// fresh block costs no memory until it is written.
        template < typename Vector >
        void reserve_for_growth( Vector& values, std::size_t size )
        {
            const auto capacity = values.capacity();
            if( size > capacity )
            {
                values.reserve( std::max( size + size / 2, 2 * capacity ) );
            }
        }
    } // namespace detail

    /// What an AttributeManager needs of any attribute, whatever its type.
    class AttributeBase
    {
        friend class AttributeManager;

    public:
        virtual ~AttributeBase() = default;
        AttributeBase( const AttributeBase& ) = delete;
        AttributeBase& operator=( const AttributeBase& ) = delete;

        [[nodiscard]] const AttributeProperties& properties() const
        {
            return properties_;
        }

        [[nodiscard]] virtual index_t nb_elements() const = 0;

    protected:
        explicit AttributeBase( AttributeProperties properties )
            : properties_( properties )
        {
        }

    private:
        /// New elements get the default value.
        virtual void resize( index_t nb_elements ) = 0;
        /// Room for that many elements without reallocation.
        virtual void reserve( index_t nb_elements ) = 0;
        /// Honours `assignable`.
        virtual void assign_value( index_t from, index_t to ) = 0;
        /// Honours `interpolable`; never done for integral types.
        virtual void interpolate_value( index_t to,
            std::span< const index_t > from,
            std::span< const double > weights ) = 0;
        /// Element e goes to old2new[e]; NO_ID drops it. The manager has
        /// checked the mapping.
        virtual void permute(
            std::span< const index_t > old2new, index_t new_size ) = 0;
        [[nodiscard]] virtual std::shared_ptr< AttributeBase >
        clone() const = 0;

    private:
        AttributeProperties properties_;
    };

    template < typename T >
    class VariableAttribute final : public AttributeBase
    {
        // One value per slot: keeps std::vector<bool> packing away.
        struct Slot
        {
            T value;
        };

    public:
        VariableAttribute(
            T default_value, AttributeProperties properties, index_t size )
            : AttributeBase( properties ),
              default_value_( std::move( default_value ) )
        {
            // An attribute made on existing elements grows with them.
            detail::reserve_for_growth( values_, size );
            values_.resize( size, Slot{ default_value_ } );
        }

        [[nodiscard]] const T& value( index_t element ) const
        {
            check( element );
            return values_[element].value;
        }

        void set_value( index_t element, T value )
        {
            check( element );
            values_[element].value = std::move( value );
        }

        /// Calls modifier(T&) on the stored value.
        template < typename Modifier >
        void modify_value( index_t element, Modifier&& modifier )
        {
            check( element );
            modifier( values_[element].value );
        }

        [[nodiscard]] const T& default_value() const
        {
            return default_value_;
        }

        [[nodiscard]] index_t nb_elements() const override
        {
            return static_cast< index_t >( values_.size() );
        }

    private:
        void check( index_t element ) const
        {
            if( element >= values_.size() )
            {
                detail::throw_attribute_index_error( element, nb_elements() );
            }
        }

        void resize( index_t nb_elements ) override
        {
            detail::reserve_for_growth( values_, nb_elements );
            values_.resize( nb_elements, Slot{ default_value_ } );
        }

        void reserve( index_t nb_elements ) override
        {
            values_.reserve( nb_elements );
        }

        void assign_value( index_t from, index_t to ) override
        {
            if( properties().assignable )
            {
                check( from );
                check( to );
                values_[to].value = T{ values_[from].value };
            }
        }

        void interpolate_value( index_t to, std::span< const index_t > from,
            std::span< const double > weights ) override
        {
            if constexpr( detail::InterpolableValue< T > )
            {
                if( !properties().interpolable || from.empty() )
                {
                    return;
                }
                check( to );
                check( from[0] );
                T result = values_[from[0]].value * weights[0];
                for( std::size_t i = 1; i < from.size(); i++ )
                {
                    check( from[i] );
                    result = result + values_[from[i]].value * weights[i];
                }
                values_[to].value = std::move( result );
            }
        }

        void permute(
            std::span< const index_t > old2new, index_t new_size ) override
        {
            std::vector< Slot > moved( new_size, Slot{ default_value_ } );
            const auto nb =
                std::min< std::size_t >( old2new.size(), values_.size() );
            for( std::size_t e = 0; e < nb; e++ )
            {
                if( old2new[e] != NO_ID )
                {
                    moved[old2new[e]].value = std::move( values_[e].value );
                }
            }
            values_ = std::move( moved );
        }

        [[nodiscard]] std::shared_ptr< AttributeBase > clone() const override
        {
            auto copy = std::make_shared< VariableAttribute >(
                default_value_, properties(), 0 );
            copy->values_ = values_;
            return copy;
        }

    private:
        T default_value_;
        std::vector< Slot > values_;
    };
} // namespace morvel
